#include "lib/commands.hpp"

#include <thread>

#include "bridge/builtin_handlers.hpp"
#include "bridge/dispatcher.hpp"

namespace lib {

std::atomic<bool> UPDATE_DOWNLOADED{false};

std::unique_ptr<bridge::Dispatcher> make_dispatcher() {
  // Asynchronous commands need only to run off the main thread; each gets its own
  // thread until the shared runtime is there to take them.
  auto dispatcher =
      std::make_unique<bridge::Dispatcher>([](std::function<void()> work) { std::thread(std::move(work)).detach(); });
  bridge::install_builtin_handlers(*dispatcher, UPDATE_DOWNLOADED);
  return dispatcher;
}

}  // namespace lib
