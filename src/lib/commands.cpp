#include "lib/commands.hpp"

#include "bridge/builtin_handlers.hpp"
#include "bridge/dispatcher.hpp"
#include "runtime/runtime.hpp"

namespace lib {

std::atomic<bool> UPDATE_DOWNLOADED{false};

std::unique_ptr<bridge::Dispatcher> make_dispatcher() {
  // Asynchronous commands run on the process's runtime; one that awaits further work
  // spawns its own coroutine there.
  auto dispatcher =
      std::make_unique<bridge::Dispatcher>([](std::function<void()> work) { runtime::global().post(std::move(work)); });
  bridge::install_builtin_handlers(*dispatcher, UPDATE_DOWNLOADED);
  return dispatcher;
}

}  // namespace lib
