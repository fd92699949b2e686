#include "lib/startup_markers.hpp"

#include "api/unsettled.hpp"
#include "fsutil/private_dir.hpp"
#include "queue/queue.hpp"

namespace lib {

void prepare_data_folders(const std::filesystem::path& app_data, queue::Queue& queue, api::unsettled::Book& unsettled) {
  (void)fsutil::create_private_dirs(app_data);
  unsettled.set_folder(app_data);
  queue.init(app_data);
}

}  // namespace lib
