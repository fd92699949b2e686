#include "lib/commands.hpp"

#include "bridge/builtin_handlers.hpp"
#include "bridge/dispatcher.hpp"
#include "runtime/runtime.hpp"

namespace lib {

std::atomic<bool> UPDATE_DOWNLOADED{false};

std::shared_ptr<bridge::Dispatcher> make_dispatcher() {
  return make_dispatcher(runtime::global());
}

std::shared_ptr<bridge::Dispatcher> make_dispatcher(runtime::Runtime& rt) {
  // Asynchronous commands run on the runtime; one that awaits further work spawns its own
  // coroutine there.
  auto dispatcher =
      std::make_shared<bridge::Dispatcher>([&rt](std::function<void()> work) { rt.post(std::move(work)); });
  bridge::install_builtin_handlers(*dispatcher, UPDATE_DOWNLOADED);
  return dispatcher;
}

}  // namespace lib
