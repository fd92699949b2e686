/*
 * Polls `done` before testing the deadline, so a condition that already holds succeeds even with a
 * zero limit, and one last look follows the final sleep.
 */
#include "support/wait.hpp"

#include <thread>

namespace test_support {

bool wait_until(const std::function<bool()>& done, const std::function<void()>& meanwhile, std::chrono::seconds limit,
                std::chrono::milliseconds between) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(between);
  }
  return true;
}

}  // namespace test_support
