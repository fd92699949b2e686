#pragma once
// Page calls through a real dispatch table, each run to its answer: the jobs a call queues
// run on the calling thread before the call returns. Header only: tests that use it link
// the bridge themselves.
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "bridge/dispatcher.hpp"

namespace test_support {

// {resolved, JSON value}.
using PageAnswer = std::pair<bool, std::string>;

class PageDispatch {
 public:
  // The answer of `name` called with `args` from `window`; none when nothing answered.
  std::optional<PageAnswer> invoke(const std::string& name, const std::string& args = "{}",
                                   const std::string& window = "main") {
    // Shared: a handler that keeps the call answers into it even after the test moved on.
    auto answer = std::make_shared<std::optional<PageAnswer>>();
    dispatcher.handle({window, name, args, [answer](bool ok, const std::string& json) { answer->emplace(ok, json); }});
    while (!queue_.empty()) {
      auto work = std::move(queue_.front());
      queue_.pop_front();
      work();
    }
    return *answer;
  }
  // The answer, {false, "unanswered"} when none came.
  PageAnswer answer(const std::string& name, const std::string& args = "{}", const std::string& window = "main") {
    return invoke(name, args, window).value_or(PageAnswer(false, "unanswered"));
  }
  // The answer as one line: "resolve <JSON>", "reject <JSON>", or "unanswered".
  std::string answer_line(const std::string& name, const std::string& args = "{}", const std::string& window = "main") {
    auto answer = invoke(name, args, window);
    if (!answer) return "unanswered";
    return (answer->first ? "resolve " : "reject ") + answer->second;
  }
  // Queues work of the command's own (a background job) to run before the call returns.
  void later(std::function<void()> work) { queue_.push_back(std::move(work)); }

 private:
  std::deque<std::function<void()>> queue_;

 public:
  bridge::Dispatcher dispatcher{[this](std::function<void()> work) { queue_.push_back(std::move(work)); }};
};

// {resolved, JSON value} of `name` called with `args` from the main window, through a
// dispatch table that `install` fills.
inline PageAnswer page_invoke(const std::function<void(bridge::Dispatcher&)>& install, const std::string& name,
                              const std::string& args = "{}") {
  PageDispatch pages;
  install(pages.dispatcher);
  return pages.answer(name, args);
}

}  // namespace test_support
