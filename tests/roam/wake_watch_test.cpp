// The pet's wake watch rings its listener only when it is raised, and not after the
// listener's subscription is gone.
#include <gtest/gtest.h>

#include <vector>

#include "roam/wake_watch.hpp"

namespace {

TEST(PetWakeWatch, OnlyARaiseRingsTheListener) {
  struct Row {
    const char* name;
    std::vector<bool> stores;
    int rings;
  };
  const std::vector<Row> rows = {
      {"raised", {true}, 1},
      {"kept raised", {true, true, true}, 1},
      {"lowered only", {false, false}, 0},
      {"raised, lowered, raised again", {true, false, true}, 2},
  };
  for (const auto& row : rows) {
    roam::WakeWatch watch;
    int rings = 0;
    auto listening = watch.listen([&] { ++rings; });
    for (bool on : row.stores) watch.store(on);
    EXPECT_EQ(rings, row.rings) << row.name;
    EXPECT_EQ(watch.load(), row.stores.back()) << row.name;
  }
}

TEST(PetWakeWatch, ADroppedListenerIsNotRungAgain) {
  roam::WakeWatch watch;
  int rings = 0;
  {
    auto listening = watch.listen([&] { ++rings; });
    watch.store(true);
  }
  watch.store(false);
  watch.store(true);
  EXPECT_EQ(rings, 1);
  EXPECT_TRUE(watch.load());
}

}  // namespace
