/*
 * Registers one placeholder test that reports itself as skipped, not passed.
 */
#include <gtest/gtest.h>

TEST(DesktopSmoke, Pending) {
  GTEST_SKIP() << "desktop backend not built yet";
}
