#include "utils/brief_mutex.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// More threads than this machine may have cores, so some spin out and sleep.
TEST(BriefMutex, KeepsOneHolderAtATimeWhetherWaitersSpinOrSleep) {
  utils::BriefMutex mutex;
  long counter = 0;
  constexpr int THREADS = 6;
  constexpr int EACH = 50'000;
  std::vector<std::thread> threads;
  for (int t = 0; t < THREADS; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < EACH; ++i) {
        std::lock_guard lock(mutex);
        ++counter;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(counter, long{THREADS} * EACH);
}

}  // namespace
