/*
 * Carries one invoke through its handler. Copies of a call share one state, which holds the
 * request, the parsed arguments and the answered flag. Argument reads go through a lookup that
 * parses the text on first use and keeps the outcome, good or bad, for later reads. The resolve
 * and reject methods meet in one function that lets only the first answer through.
 */
#include "bridge/call.hpp"

#include <algorithm>
#include <atomic>

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/reader_errors.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"

namespace bridge {

struct Call::State {
  // Borrowed, so the catalogue entry must outlive the last copy of the call.
  const CommandSpec& spec;
  Request request;
  bool parsed = false;
  bool bytes = false;  // the payload was not JSON
  std::string unreadable;  // why JSON-shaped arguments could not be read (too deep, a lone surrogate)
  json::Value args;
  std::atomic<bool> answered{false};

  State(const CommandSpec& s, Request r) : spec(s), request(std::move(r)) {}
  // Runs when the last copy of the call goes, on whichever thread drops it. A handler that returns
  // without answering and keeps no copy ends here.
  ~State() {
    if (answered.load()) return;
    LOG_ERROR("command {} ended without an answer", spec.name);
    if (request.respond) request.respond(false, json::dump(json::Value("command ended without an answer")));
  }
  State(const State&) = delete;
  State& operator=(const State&) = delete;
};

Call::Call(const CommandSpec& spec, Request request) : state_(std::make_shared<State>(spec, std::move(request))) {}

const CommandSpec& Call::command() const {
  return state_->spec;
}

const std::string& Call::label() const {
  return state_->request.label;
}

// The pointer it answers leads into the shared state, so it holds only while some copy of the call
// is alive.
utils::Result<const json::Value*> Call::lookup(std::string_view key, bool optional) const {
  auto& s = *state_;
  const auto name = s.spec.name;
  if (key.empty()) return std::unexpected(wrap(key, {"", json::argument_without_name(name)}));
  // An undeclared key is only logged; the lookup carries on and may still find the member.
  if (std::ranges::none_of(s.spec.args, [key](const ArgSpec& a) { return a.key == key; })) {
    LOG_ERROR("command {} reads argument {}, which commands.json does not declare", name, key);
  }
  if (!s.parsed) {
    // Set before parsing, so text that failed once is not parsed again.
    s.parsed = true;
    // An empty text is the transport's way of sending no object at all.
    if (!s.request.args_json.empty()) {
      auto parsed = json::parse(s.request.args_json);
      const std::string& text = s.request.args_json;
      // When parsing fails, the first character that is not blank decides the error: `{"a":` is
      // reported as an unreadable argument object, `hello` as a raw-bytes payload.
      const auto first = text.find_first_not_of(" \t\r\n");
      if (parsed) {
        s.args = std::move(*parsed);
      } else if (first != std::string::npos && (text[first] == '{' || text[first] == '[')) {
        s.unreadable = parsed.error().detail;
      } else {
        s.bytes = true;
      }
    }
  }
  if (s.bytes) return std::unexpected(wrap(key, {"", json::bytes_payload(name, key)}));
  // The reader stopped somewhere in the object; naming the key asked for first would
  // blame a member that may be sound.
  if (!s.unreadable.empty()) {
    return std::unexpected(utils::Error{std::string(ARGS_ERROR), json::invalid_args_object(name, s.unreadable)});
  }
  // Empty text leaves the arguments null, and text such as `[1]` parses to an array; neither has
  // members, so both fall through to the absent-key answers below.
  if (s.args.is_object()) {
    auto it = s.args.find(key);
    // A member whose value is null is still found; nullptr stands only for an absent key.
    if (it != s.args.end()) return &*it;
  }
  if (optional) return nullptr;
  return std::unexpected(wrap(key, {"", json::missing_required_key(name, key)}));
}

utils::Error Call::wrap(std::string_view key, const utils::Error& reason) const {
  return {std::string(ARGS_ERROR), json::invalid_args(key, state_->spec.name, reason.detail)};
}

void Call::answer(bool resolved, std::string value_json) const {
  // The exchange tests and sets the flag in one step, so of two threads answering at once only one
  // gets past it.
  if (state_->answered.exchange(true)) {
    LOG_WARN("command {} answered twice; the second answer is dropped", state_->spec.name);
    return;
  }
  if (state_->request.respond) state_->request.respond(resolved, value_json);
}

void Call::resolve_null() const {
  answer(true, "null");
}

void Call::resolve_json(std::string value_json) const {
  answer(true, std::move(value_json));
}

void Call::resolve(const json::Value& value) const {
  answer(true, json::dump(value));
}

void Call::resolve(const json::OrderedValue& value) const {
  answer(true, json::dump(value));
}

void Call::reject_text(std::string_view text) const {
  answer(false, json::dump(json::Value(std::string(text))));
}

void Call::reject(const utils::Error& error) const {
  reject_text(error.detail.empty() ? error.code : error.detail);
}

bool Call::answered() const {
  return state_->answered.load();
}

}  // namespace bridge
