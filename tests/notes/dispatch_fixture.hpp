#pragma once
// Invokes commands through the real dispatch as a page would and collects the answer.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "bridge/dispatcher.hpp"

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
inline Answer err(const std::string& code) { return {false, "\"" + code + "\""}; }

class Pages {
 public:
  Answer invoke(const std::string& name, const std::string& args = "{}") {
    auto slot = std::make_shared<std::optional<Answer>>();
    dispatcher.handle({"main", name, args, [slot](bool ok, const std::string& json) { *slot = Answer{ok, json}; }});
    while (!queue_.empty()) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
    EXPECT_TRUE(slot->has_value()) << name;
    return slot->value_or(Answer{false, "unanswered"});
  }

 private:
  std::deque<std::function<void()>> queue_;

 public:
  bridge::Dispatcher dispatcher{[this](std::function<void()> work) { queue_.push_back(std::move(work)); }};
};

}  // namespace store_test
