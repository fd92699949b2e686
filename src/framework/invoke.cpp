/*
 * Takes the answer to a page's invoke from whichever thread has it to the main loop. Resolving and
 * rejecting both end in one private step, which claims a flag shared by all copies and then posts
 * the send call.
 */
#include "framework/invoke.hpp"

#include <atomic>

#include <nlohmann/json.hpp>

#include "logging/log.hpp"
#include "platform/app_loop.hpp"

namespace framework {

struct Reply::State {
  platform::AppLoop& loop;
  Send send;
  std::atomic<bool> answered{false};
};

Reply::Reply(platform::AppLoop& loop, Send send) : state_(std::make_shared<State>(loop, std::move(send))) {}

void Reply::resolve(std::string value_json) const {
  answer(true, std::move(value_json));
}

void Reply::reject(std::string value_json) const {
  answer(false, std::move(value_json));
}

bool Reply::answered() const {
  return state_->answered.load();
}

void Reply::answer(bool resolved, std::string value_json) const {
  // The exchange lets one caller through when threads race. The flag is set before the post, so an
  // answer the loop refused still counts as given.
  if (state_->answered.exchange(true)) return;
  auto state = state_;
  auto posted = state->loop.post([state, resolved, value = std::move(value_json)] { state->send(resolved, value); });
  if (!posted) LOG_DEBUG("invoke answer dropped: {}", posted.error().detail);
}

std::string json_string(const std::string& text) {
  return nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace framework
