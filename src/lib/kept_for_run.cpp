#include "lib/kept_for_run.hpp"

#include <mutex>
#include <utility>
#include <vector>

#include "framework/app.hpp"

namespace lib {

namespace {

struct KeptForRun {
  std::mutex mutex;
  std::vector<std::shared_ptr<void>> objects;
};

}  // namespace

void keep_for_run(framework::App& app, std::shared_ptr<void> object) {
  // Two first callers may race; the container keeps the first list for both.
  if (!app.state().try_get<KeptForRun>()) app.state().manage(std::make_shared<KeptForRun>());
  auto kept = app.state().try_get<KeptForRun>();
  std::lock_guard lock(kept->mutex);
  kept->objects.push_back(std::move(object));
}

}  // namespace lib
