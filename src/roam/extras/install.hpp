#pragma once
// The extras commands in the running app.
#include <functional>
#include <memory>

#include "roam/extras/store.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}

namespace roam::extras {

// Runs a job on the blocking pool.
using Blocking = std::function<void(std::function<void()> job)>;

// The six commands over `store`: the index and the download as jobs on `blocking`, the
// others inside the dispatch.
void install_handlers(bridge::Dispatcher& dispatcher, std::shared_ptr<ExtrasStore> store, Blocking blocking);

// Set-up, main thread, once: a store over the app's data folder and the web service,
// sending its events to every page; then install_handlers. Answers the store, which the
// caller keeps for the run.
[[nodiscard]] std::shared_ptr<ExtrasStore> install_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                            Blocking blocking);

}  // namespace roam::extras
