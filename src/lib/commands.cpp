#include "lib/commands.hpp"

#include "bridge/builtin_handlers.hpp"
#include "bridge/dispatcher.hpp"
#include "runtime/runtime.hpp"

namespace lib {

std::shared_ptr<bridge::Dispatcher> make_dispatcher(std::atomic<bool>& update_downloaded) {
  return make_dispatcher(runtime::global(), update_downloaded);
}

std::shared_ptr<bridge::Dispatcher> make_dispatcher(runtime::Runtime& rt, std::atomic<bool>& update_downloaded) {
  // Asynchronous commands run on the runtime; one that awaits further work spawns its own
  // coroutine there.
  auto dispatcher =
      std::make_shared<bridge::Dispatcher>([&rt](std::function<void()> work) { rt.post(std::move(work)); });
  bridge::install_builtin_handlers(*dispatcher, update_downloaded);
  return dispatcher;
}

}  // namespace lib
