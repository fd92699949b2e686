/*
 * Ends the process on an internal failure. Failed checks and std::terminate both go through fatal,
 * which logs, runs the crash hook and the registered flushes, flushes the log and exits. The hook
 * and the flush list share one mutex. Fatal signals take a separate, much shorter path that
 * touches neither.
 */
#include "utils/check.hpp"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "logging/facility.hpp"
#include "logging/log.hpp"

namespace utils {

namespace {

constexpr int FATAL_STATUS = 101;

// Built on first use, like the two below, so that a registration during static initialisation
// finds it ready.
std::mutex& hooks_mutex() {
  static std::mutex mutex;
  return mutex;
}
CrashHook& crash_hook() {
  static CrashHook hook;
  return hook;
}
std::vector<std::function<void()>>& flushes() {
  static std::vector<std::function<void()>> list;
  return list;
}

// A fatal path that re-enters itself (a flush that fails a check) must not loop.
std::atomic<bool> in_fatal{false};

void write_stderr(const char* text) {
  auto ignored = ::write(STDERR_FILENO, text, std::strlen(text));
  (void)ignored;
}

extern "C" void on_fatal_signal(int signal_number) {
  write_stderr("mirn: fatal signal, ending\n");
  std::signal(signal_number, SIG_DFL);
  // The signal is blocked while its handler runs, so this one is delivered, with the default
  // action, when the handler returns.
  std::raise(signal_number);
}

void on_terminate() {
  std::string what = "terminate called without an active exception";
  if (auto current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const std::exception& e) {
      what = std::string("uncaught exception: ") + e.what();
    } catch (...) {
      what = "uncaught exception of unknown type";
    }
  }
  fatal(what);
}

}  // namespace

CrashHook set_crash_hook(CrashHook hook) {
  std::lock_guard lock(hooks_mutex());
  return std::exchange(crash_hook(), std::move(hook));
}

void add_fatal_flush(std::function<void()> flush) {
  std::lock_guard lock(hooks_mutex());
  flushes().push_back(std::move(flush));
}

void fatal(std::string_view message, std::source_location where) {
  // A second entry, from a flush or from another thread, exits at once and runs no hooks.
  if (in_fatal.exchange(true)) std::_Exit(FATAL_STATUS);
  LOG_ERROR("internal error at {}:{}: {}", where.file_name(), where.line(), message);
  // Also when the failure comes before the logging facility exists.
  std::fprintf(stderr, "mirn: internal error at %s:%u: %.*s\n", where.file_name(), static_cast<unsigned>(where.line()),
               static_cast<int>(message.size()), message.data());
  CrashHook hook;
  std::vector<std::function<void()>> to_flush;
  {
    std::lock_guard lock(hooks_mutex());
    // Copied so that the hooks run unlocked; one that calls add_fatal_flush would otherwise
    // deadlock.
    hook = crash_hook();
    to_flush = flushes();
  }
  // A throw skips the hooks still to run, but the log is still flushed and the exit status stays
  // the same.
  try {
    if (hook) hook(where);
    for (auto& flush : to_flush) flush();
  } catch (...) {
    write_stderr("mirn: a fatal-path hook threw\n");
  }
  logging::flush();
  // _Exit runs no static destructors, which could pull objects from under threads still running.
  std::_Exit(FATAL_STATUS);
}

void install_failure_handlers() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::set_terminate(on_terminate);
    struct sigaction action {};
    action.sa_handler = on_fatal_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESETHAND;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) ::sigaction(sig, &action, nullptr);
  });
}

}  // namespace utils
