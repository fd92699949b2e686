/*
 * Turns scripted key and button names into presses and releases on the simulated hub, and reports
 * which of them the application got to see.
 */
#include "sim_desk.hpp"

#include <stdexcept>

#include "olvo_keys/physical_key.hpp"

namespace olvo_keys_test {

bool SimDesk::step(const std::string& action) {
  // Only '+' presses; any other first character counts as a release, and an empty action throws.
  bool press = action.at(0) == '+';
  auto physical = olvo_keys::physical_key_from_str(action.substr(1));
  // A misspelt name stops the test instead of dropping a step.
  if (!physical) throw std::invalid_argument(physical.error().message());
  platform::TapVerdict verdict;
  if (physical->kind == olvo_keys::PhysicalKey::Kind::Button) {
    verdict = press ? hub.press_button(physical->button) : hub.release_button(physical->button);
  } else {
    verdict = press ? hub.press_key(physical->key_code) : hub.release_key(physical->key_code);
  }
  return verdict == platform::TapVerdict::Pass;
}

std::vector<bool> SimDesk::perform(const Steps& steps) {
  std::vector<bool> seen;
  for (const auto& action : steps) seen.push_back(step(action));
  return seen;
}

olvo_keys::Hotkey hotkey(const std::string& text) {
  auto parsed = olvo_keys::Hotkey::from_str(text);
  if (!parsed) throw std::invalid_argument(parsed.error().message());
  return *parsed;
}

}  // namespace olvo_keys_test
