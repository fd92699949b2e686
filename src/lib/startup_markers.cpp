/*
 * Prepares the application data folder for a run and clears what interrupted writes left in it.
 */
#include "lib/startup_markers.hpp"

#include "api/unsettled.hpp"
#include "fsutil/atomic_write.hpp"
#include "fsutil/private_dir.hpp"
#include "logging/log.hpp"
#include "queue/queue.hpp"
#include "roam/extras/leftovers.hpp"

namespace lib {

// The folder is created before the book and the queue are pointed at it. The result is dropped, so
// start-up continues even when creation fails.
void prepare_data_folders(const std::filesystem::path& app_data, queue::Queue& queue, api::unsettled::Book& unsettled) {
  (void)fsutil::create_private_dirs(app_data);
  unsettled.set_folder(app_data);
  queue.init(app_data);
}

void remove_interrupted_writes(const std::optional<std::filesystem::path>& app_data) {
  // Without a known data folder there is nothing to search.
  if (!app_data) return;
  const std::size_t removed =
      fsutil::remove_stale_temporaries(*app_data) + roam::extras::remove_interrupted_downloads(app_data);
  if (removed > 0) LOG_INFO("removed {} temporary files of writes an earlier run did not finish", removed);
}

}  // namespace lib
