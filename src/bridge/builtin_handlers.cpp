/*
 * Registers two handlers that need no subsystem: one stores a flag sent by the page, the other
 * answers a constant record.
 */
#include "bridge/builtin_handlers.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"

namespace bridge {

void install_builtin_handlers(Dispatcher& dispatcher, std::atomic<bool>& update_downloaded) {
  dispatcher.set(CommandId::set_update_downloaded, [&update_downloaded](Call call) {
    auto downloaded = call.arg("downloaded", json::read_bool);
    // A missing or unreadable value is rejected here, before the store, so the flag keeps its
    // earlier value.
    if (!downloaded) return call.reject(downloaded.error());
    update_downloaded.store(*downloaded);
    call.resolve_null();
  });
  // Another platform's permission record; here always "not supported".
  dispatcher.set(CommandId::get_windows_microphone_permission_status, [](Call call) {
    // The ordered value writes its keys in the order they are set below.
    json::OrderedValue status = json::OrderedValue::object();
    status["supported"] = false;
    status["overall_access"] = "unknown";
    status["device_access"] = "unknown";
    status["app_access"] = "unknown";
    status["desktop_app_access"] = "unknown";
    call.resolve(status);
  });
}

}  // namespace bridge
