/*
 * Answers each identity query with a copy of one stored fact, taken under the mutex that set()
 * holds while replacing all of them, though two successive queries may fall either side of a
 * set().
 */
#include "platform/sim/sim_identity.hpp"

namespace platform::sim {

std::optional<std::string> SimIdentity::platform_uuid() const {
  std::lock_guard lock(mutex_);
  return facts_.platform_uuid;
}

std::optional<std::string> SimIdentity::computer_name() const {
  std::lock_guard lock(mutex_);
  return facts_.computer_name;
}

std::optional<std::string> SimIdentity::os_version() const {
  std::lock_guard lock(mutex_);
  return facts_.os_version;
}

std::optional<std::string> SimIdentity::os_locale() const {
  std::lock_guard lock(mutex_);
  return facts_.os_locale;
}

void SimIdentity::set(IdentityFacts facts) {
  std::lock_guard lock(mutex_);
  facts_ = std::move(facts);
}

}  // namespace platform::sim
