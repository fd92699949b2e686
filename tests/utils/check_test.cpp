/*
 * Tests the ways the process ends on a fatal failure: a failed check, a direct fatal call, an
 * uncaught exception and a signal. Each case runs in a child process through EXPECT_EXIT, which
 * compares how the child ended and matches its stderr against a regular expression.
 */
#include "utils/check.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace {

TEST(CheckDeathTest, FailedCheckEndsWith101AndSaysWhere) {
  EXPECT_EXIT(MIRN_CHECK(1 + 1 == 3), testing::ExitedWithCode(101),
              "internal error at tests/utils/check_test.cpp:[0-9]+: check failed: 1 \\+ 1 == 3");
}

TEST(CheckDeathTest, CrashHookRunsBeforeTheFlushesThenTheProcessEnds) {
  // The hook and the flush run in the child, whose memory the parent cannot see, so they append to
  // a file. The order of its lines is the order of the calls.
  auto file = std::filesystem::temp_directory_path() / ("mirn-check-" + std::to_string(::getpid()));
  EXPECT_EXIT(
      {
        utils::set_crash_hook([&](const std::source_location& where) {
          std::ofstream(file, std::ios::app) << "hook " << where.line() << "\n";
        });
        utils::add_fatal_flush([&] { std::ofstream(file, std::ios::app) << "flush\n"; });
        utils::fatal("broken");
      },
      testing::ExitedWithCode(101), "broken");
  std::ifstream in(file);
  std::string hook, flush;
  std::getline(in, hook);
  std::getline(in, flush);
  EXPECT_TRUE(hook.starts_with("hook ")) << hook;
  EXPECT_EQ(flush, "flush");
  std::filesystem::remove(file);
}

TEST(CheckDeathTest, UncaughtExceptionTakesTheFatalPath) {
  EXPECT_EXIT(
      {
        utils::install_failure_handlers();
        // An exception leaving a thread's function goes straight to std::terminate.
        std::thread([] { throw std::runtime_error("nobody caught me"); }).join();
      },
      testing::ExitedWithCode(101), "uncaught exception: nobody caught me");
}

// The process must die of SIGSEGV itself, not exit with 101 as in the other cases, even though the
// handler prints its line first.
TEST(CheckDeathTest, FatalSignalKeepsItsDefaultEnd) {
  EXPECT_EXIT(
      {
        utils::install_failure_handlers();
        std::raise(SIGSEGV);
      },
      testing::KilledBySignal(SIGSEGV), "mirn: fatal signal, ending");
}

}  // namespace
