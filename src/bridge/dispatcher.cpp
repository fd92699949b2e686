/*
 * Takes a request from its name to its handler: find the command, check the window's grant, wrap
 * the request in a call, then run the handler in place or as a spawned task. A request refused
 * before the call exists is answered directly through its respond callback; after that, answers go
 * through the call. The handlers sit in an array indexed by command id, which is read without a
 * lock and so must not change once invokes arrive.
 */
#include "bridge/dispatcher.hpp"

#include <exception>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bridge/texts.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"

namespace bridge {

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

std::string command_not_allowed(std::string_view name) {
  return fmt::format("Command {} not allowed by ACL", name);
}

namespace {

std::string json_text(std::string_view text) {
  return json::dump(json::Value(std::string(text)));
}

// The label's position in the window list picks the bit to test. With `windows` at 5 (binary 101),
// the labels at 0 and 2 are granted and the one at 1 is not. A label outside the list is refused.
bool granted(const CommandSpec& spec, std::string_view label) {
  auto labels = window_labels();
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == label) return (spec.windows >> i) & 1U;
  }
  return false;
}

// The handler gets a copy of the call, so the one held here can still reject after an exception.
// If the handler had already answered, that rejection is dropped. The exception's text goes to the
// log, while the page sees only the fixed word.
void run(const Handler& handler, Call call) {
  try {
    handler(call);
  } catch (const std::exception& e) {
    LOG_ERROR("command {} failed: {}", call.command().name, e.what());
    call.reject_text("internal_error");
  } catch (...) {
    LOG_ERROR("command {} failed with an unknown exception", call.command().name);
    call.reject_text("internal_error");
  }
}

}  // namespace

Dispatcher::Dispatcher(Spawn spawn) : spawn_(std::move(spawn)) {
  // Filling every slot keeps dispatch from calling an empty std::function, which would throw.
  handlers_.fill([](Call call) { call.reject_text(NOT_IMPLEMENTED); });
}

void Dispatcher::set(CommandId id, Handler handler) {
  handlers_[static_cast<std::size_t>(id)] = std::move(handler);
}

bool Dispatcher::invoke_dispatch(Request request) const {
  const CommandSpec* spec = find_command(request.name);
  if (spec == nullptr) return false;
  dispatch(*spec, std::move(request));
  return true;
}

void Dispatcher::handle(Request request) const {
  const CommandSpec* spec = find_command(request.name);
  if (spec == nullptr) {
    if (request.respond) request.respond(false, json_text(command_not_found(request.name)));
    return;
  }
  dispatch(*spec, std::move(request));
}

void Dispatcher::dispatch(const CommandSpec& spec, Request request) const {
  if (!granted(spec, request.label)) {
    LOG_WARN("command {} refused for window {}", spec.name, request.label);
    if (request.respond) request.respond(false, json_text(command_not_allowed(request.name)));
    return;
  }
  const Handler& handler = handlers_[static_cast<std::size_t>(spec.id)];
  // The request is moved only now, because the grant check and its refusal still read the label,
  // name and callback.
  Call call(spec, std::move(request));
  if (!spec.async) {
    run(handler, std::move(call));
    return;
  }
  // The task owns the request from here; the runtime must outlive it.
  spawn_([handler, call = std::move(call)] { run(handler, call); });
}

}  // namespace bridge
