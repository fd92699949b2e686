#pragma once
// Shapes of handler that most commands share, so that registering one stays a line:
//   dispatcher.set(CommandId::change_polish_off_setting,
//                  bridge::with_arg("enabled", json::read_bool, [&c](bool on) { c.change_polish_off_setting(on); }));
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"

namespace bridge {

// One argument read under `key` (a literal), then fn(value); the page gets null, or the
// error text when fn answers a std::expected<void, std::string> holding one.
template <typename Read, typename Fn>
Handler with_arg(std::string_view key, Read read, Fn fn) {
  return [key, read, fn](Call call) {
    auto value = call.arg(key, read);
    if (!value) return call.reject(value.error());
    if constexpr (std::is_void_v<decltype(fn(std::move(*value)))>) {
      fn(std::move(*value));
    } else {
      const std::expected<void, std::string> done = fn(std::move(*value));
      if (!done) return call.reject_text(done.error());
    }
    call.resolve_null();
  };
}

// A fallible command's answer: its value (null for none) or its error text. Where a value is
// answered, the caller includes <nlohmann/json.hpp>.
template <typename T>
void answer(const Call& call, const std::expected<T, std::string>& result) {
  if (!result) return call.reject_text(result.error());
  if constexpr (std::is_void_v<T>) {
    call.resolve_null();
  } else {
    call.resolve(json::Value(*result));
  }
}

// No arguments; fn() answers a std::expected whose value (or error text) the page gets.
template <typename Fn>
Handler answering(Fn fn) {
  return [fn](Call call) { answer(call, fn()); };
}

// One argument read under `key` (a literal), then answering fn(value).
template <typename Read, typename Fn>
Handler answering_arg(std::string_view key, Read read, Fn fn) {
  return [key, read, fn](Call call) {
    auto value = call.arg(key, read);
    if (!value) return call.reject(value.error());
    answer(call, fn(std::move(*value)));
  };
}

// No arguments; fn() answers the JSON text the page gets.
template <typename Fn>
Handler answering_json(Fn fn) {
  return [fn](Call call) { call.resolve_json(fn()); };
}

}  // namespace bridge
