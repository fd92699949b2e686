/*
 * Adapts the framework's invokes and emits to the bridge's own types. An incoming invoke is moved
 * into a request for the dispatcher, and outgoing events go to the app, whose result is returned
 * unchanged.
 */
#include "bridge/app_bridge.hpp"

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"

namespace bridge {

framework::InvokeHandler invoke_handler(const Dispatcher& dispatcher) {
  return [&dispatcher](framework::Invoke invoke) {
    // The reply moves into the callback, so it lives as long as the request and can answer after
    // this handler has returned.
    dispatcher.handle({std::move(invoke.label), std::move(invoke.name), std::move(invoke.args_json),
                       [reply = std::move(invoke.reply)](bool resolved, const std::string& value_json) {
                         if (resolved) {
                           reply.resolve(value_json);
                         } else {
                           reply.reject(value_json);
                         }
                       }});
  };
}

utils::Result<void> AppEvents::emit(const std::string& name, const std::string& payload_json) {
  return app_.emit(name, payload_json);
}

utils::Result<void> AppEvents::emit_to(const std::string& label, const std::string& name,
                                       const std::string& payload_json) {
  return app_.emit_to(label, name, payload_json);
}

}  // namespace bridge
