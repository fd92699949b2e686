#pragma once
// The internal-check path: a broken invariant of our own ends the process with status 101
// after logging where it happened, recording a crash line (once start-up has installed
// the crash hook) and flushing pending saves and the log. Never for conditions a caller
// can handle; those return errors.
#include <functional>
#include <source_location>
#include <string_view>

namespace utils {

// Logs "internal error at <file>:<line>: <message>", runs the crash hook and the flush
// hooks, then exits with status 101. Any thread.
[[noreturn]] void fatal(std::string_view message, std::source_location where = std::source_location::current());

// Called by fatal() with the failure's location before anything is flushed; installed
// once by start-up (the crash-line writer). Must not call fatal().
using CrashHook = std::function<void(const std::source_location& where)>;
// Replaces the hook and answers the previous one, so the new hook can chain to it.
CrashHook set_crash_hook(CrashHook hook);

// Runs on every fatal path after the crash hook (pending key-value saves); in
// registration order.
void add_fatal_flush(std::function<void()> flush);

// Routes uncaught exceptions (std::terminate) into fatal() and gives SIGSEGV, SIGBUS,
// SIGILL, SIGFPE and SIGABRT a handler that writes one line to stderr, restores the
// default action and re-raises: nothing else is safe inside a signal handler, and the
// run marker left behind reports the unclean exit at the next start. Idempotent.
void install_failure_handlers();

}  // namespace utils

// A broken invariant: the process ends through utils::fatal.
#define MIRN_CHECK(cond)                      \
  do {                                        \
    if (!(cond)) [[unlikely]]                 \
      ::utils::fatal("check failed: " #cond); \
  } while (0)
