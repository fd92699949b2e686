#pragma once
// One invoke on its way through its command's handler: who sent it, its arguments read
// by camelCase key with the bridge's error texts, and the single answer to the page.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_spec.hpp"
#include "json/read.hpp"
#include "json/value.hpp"
#include "utils/error.hpp"

namespace bridge {

// Error code of an argument that cannot be read; the detail is the full text the page
// receives ("invalid args `key` for command `name`: reason", or "invalid args for command
// `name`: reason" when the argument object itself cannot be read).
inline constexpr std::string_view ARGS_ERROR = "invalid_args";

// Hands the page its answer: resolved or rejected, with a JSON text. Any thread.
using Respond = std::function<void(bool resolved, const std::string& value_json)>;

// An invoke as the transport delivers it.
struct Request {
  std::string label;      // the web view that sent it, as the transport knows it; never the page's word
  std::string name;       // as sent
  std::string args_json;  // the argument object; text that is not JSON counts as a raw-bytes payload
  Respond respond;
};

// Copies share one request and one answer; the first answer wins, later ones are
// dropped. Argument reads are for the one thread running the handler; answers may come
// from any thread. A call dropped without an answer is rejected, so no page waits forever.
class Call {
 public:
  Call(const CommandSpec& spec, Request request);

  const CommandSpec& command() const;
  const std::string& label() const;

  // The argument under `key` converted by `read` (any json reader). A missing key, a
  // raw-bytes payload or a conversion failure gives ARGS_ERROR with the page's text.
  template <typename F, typename T = json::ReadResult<F>>
  [[nodiscard]] utils::Result<T> arg(std::string_view key, F read) const {
    auto value = lookup(key, false);
    if (!value) return std::unexpected(std::move(value.error()));
    auto r = read(**value);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return r;
  }
  // An optional argument: a missing key or null reads as nullopt.
  template <typename F, typename T = json::ReadResult<F>>
  [[nodiscard]] utils::Result<std::optional<T>> optional_arg(std::string_view key, F read) const {
    auto value = lookup(key, true);
    if (!value) return std::unexpected(std::move(value.error()));
    if (*value == nullptr) return std::optional<T>();
    auto r = json::read_optional(**value, read);
    if (!r) return std::unexpected(wrap(key, r.error()));
    return r;
  }

  void resolve_null() const;
  void resolve_json(std::string value_json) const;  // a JSON text the caller built
  void resolve(const json::Value& value) const;
  void resolve(const json::OrderedValue& value) const;
  // Rejects with `text` as a JSON string: a fallible command's error text.
  void reject_text(std::string_view text) const;
  // Rejects with the error's detail as a JSON string, or its code when the detail is
  // empty (argument failures carry the page's text as their detail).
  void reject(const utils::Error& error) const;
  bool answered() const;

 private:
  struct State;
  // The member under `key`; nullptr when an optional key is absent.
  utils::Result<const json::Value*> lookup(std::string_view key, bool optional) const;
  utils::Error wrap(std::string_view key, const utils::Error& reason) const;
  void answer(bool resolved, std::string value_json) const;

  std::shared_ptr<State> state_;
};

}  // namespace bridge
