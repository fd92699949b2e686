/*
 * Turns a command call into one comparable Answer, so a test can hold a handler's reply against
 * ok() or err() with a single equality and have a mismatch printed as resolve or reject.
 */
#pragma once
// Invokes commands through the real dispatch as a page would and collects the answer.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "bridge/dispatcher.hpp"
#include "support/page_invoke.hpp"

namespace store_test {

struct Answer {
  bool resolved;
  std::string json;
  bool operator==(const Answer&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Answer& a) {
  return os << (a.resolved ? "resolve " : "reject ") << a.json;
}
inline Answer ok(std::string json) { return {true, std::move(json)}; }
// Adds the quotes of a JSON string but escapes nothing, so the code must not contain quotes or
// backslashes.
inline Answer err(const std::string& code) { return {false, "\"" + code + "\""}; }

class Pages {
 public:
  Answer invoke(const std::string& name, const std::string& args = "{}") {
    auto answer = pages_.invoke(name, args);
    EXPECT_TRUE(answer.has_value()) << name;
    return answer ? Answer{answer->first, answer->second} : Answer{false, "unanswered"};
  }

 private:
  test_support::PageDispatch pages_;

 public:
  // Declared after pages_ because members are initialised in declaration order and this reference
  // binds into it.
  bridge::Dispatcher& dispatcher = pages_.dispatcher;
};

}  // namespace store_test
