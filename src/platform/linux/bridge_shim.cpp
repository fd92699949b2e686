/*
 * Builds the JavaScript that gives a page its window.__MIRN_IPC__ object, with the platform and
 * system version written in. Inside the script, numeric ids tie things together: the id from
 * transformCallback serves as a listener's handler or a channel's id, and a separate call id finds
 * the promise that __reply settles once. The script leaves at once when the page has no mirn
 * message handler or already has the object, so a second run does not reset pending calls. The __
 * entry points are added before the object is frozen, as a frozen object takes no new properties.
 */
#include "platform/linux/bridge_shim.hpp"

#include <nlohmann/json.hpp>

namespace platform::linux_impl {

namespace {

// Invokes go to the native side and come back through __reply; event listeners live in
// the page (listen/unlisten never leave it); a page's emit goes to the native side, which
// sends it to every app page, the sender included, through __dispatch. Frames of a
// message channel the page passed as an argument arrive through __channel.
constexpr const char* SHIM = R"JS((() => {
  const port = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.mirn;
  if (!port || window.__MIRN_IPC__) return;
  const callbacks = new Map();
  const listeners = new Map();
  const pending = new Map();
  let nextCallback = 1, nextListener = 1, nextCall = 1;
  const send = (message) => port.postMessage(JSON.stringify(message));
  const ipc = {
    os: Object.freeze({ platform: __PLATFORM__, version: __VERSION__ }),
    transformCallback(callback, once = false) {
      const id = nextCallback++;
      callbacks.set(id, (payload) => { if (once) callbacks.delete(id); callback(payload); });
      return id;
    },
    unregisterCallback(id) { callbacks.delete(id); },
    invoke(cmd, args) {
      let wire;
      try { wire = JSON.parse(JSON.stringify(args === undefined ? {} : args)); }
      catch (error) { return Promise.reject(error); }
      if (cmd === "plugin:event|listen") {
        const id = nextListener++;
        listeners.set(id, { event: wire.event, handler: wire.handler });
        return Promise.resolve(id);
      }
      if (cmd === "plugin:event|unlisten") {
        listeners.delete(wire.eventId);
        return Promise.resolve(null);
      }
      if (cmd === "plugin:event|emit") {
        send({ kind: "emit", event: JSON.stringify(String(wire.event)),
               payload: JSON.stringify(wire.payload === undefined ? null : wire.payload) });
        return Promise.resolve(null);
      }
      // Name and arguments travel as JSON texts inside the message, so that whatever
      // they hold (a lone surrogate, deep nesting) the envelope with the call's id always
      // reads, and the native side can answer the call.
      return new Promise((resolve, reject) => {
        const id = nextCall++;
        pending.set(id, { resolve, reject });
        send({ kind: "invoke", id, cmd: JSON.stringify(String(cmd)), args: JSON.stringify(wire) });
      });
    },
  };
  Object.defineProperty(ipc, "__reply", { value(id, ok, value) {
    const call = pending.get(id);
    if (!call) return;
    pending.delete(id);
    if (ok) call.resolve(value); else call.reject(value);
  } });
  Object.defineProperty(ipc, "__dispatch", { value(event, payload) {
    for (const [id, listener] of [...listeners]) {
      if (listener.event !== event) continue;
      const callback = callbacks.get(listener.handler);
      if (callback) callback({ event, id, payload });
    }
  } });
  Object.defineProperty(ipc, "__channel", { value(id, frame) {
    const callback = callbacks.get(id);
    if (callback) callback(frame);
  } });
  Object.freeze(ipc);
  Object.defineProperty(window, "__MIRN_IPC__", { value: ipc, configurable: false, writable: false });
})();)JS";

// Swaps the first occurrence only and leaves the text as it is when the key is absent, so each
// mark must stand in the script once and be spelled the same in bridge_shim.
void replace(std::string& text, const std::string& key, const std::string& value) {
  auto at = text.find(key);
  if (at != std::string::npos) text.replace(at, key.size(), value);
}

}  // namespace

std::string bridge_shim(const std::string& platform, const std::string& os_version) {
  std::string source = SHIM;
  // Yields a whole JSON string with its quotes, so linux becomes "linux" and a quote or backslash
  // inside cannot end the literal early. That is why the marks stand unquoted in the script. The
  // replace handler puts U+FFFD for bytes that are not valid UTF-8, where dump would otherwise
  // throw.
  auto quote = [](const std::string& s) {
    return nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  replace(source, "__PLATFORM__", quote(platform));
  replace(source, "__VERSION__", quote(os_version));
  return source;
}

}  // namespace platform::linux_impl
