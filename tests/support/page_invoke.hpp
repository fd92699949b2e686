#pragma once
// One page call through a real dispatch table that `install` fills, run to its answer.
// Header only: tests that use it link the bridge themselves.
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "bridge/dispatcher.hpp"

namespace test_support {

// {resolved, JSON value} of `name` called with `args` from the main window.
inline std::pair<bool, std::string> page_invoke(const std::function<void(bridge::Dispatcher&)>& install,
                                                const std::string& name, const std::string& args = "{}") {
  std::deque<std::function<void()>> queue;
  bridge::Dispatcher dispatcher{[&queue](std::function<void()> work) { queue.push_back(std::move(work)); }};
  install(dispatcher);
  std::optional<std::pair<bool, std::string>> answer;
  dispatcher.handle({"main", name, args, [&answer](bool ok, const std::string& json) { answer.emplace(ok, json); }});
  while (!queue.empty()) {
    auto work = std::move(queue.front());
    queue.pop_front();
    work();
  }
  return answer.value_or(std::make_pair(false, std::string("unanswered")));
}

}  // namespace test_support
