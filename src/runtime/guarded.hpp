#pragma once
// Internal to the runtime: the catch-all at every job and thread entry.
#include <exception>
#include <string_view>

#include "logging/log.hpp"

namespace runtime::detail {

// Runs fn; an exception is logged as "{what} failed: {message}" and goes no further.
template <typename Fn>
void run_guarded(std::string_view what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LOG_ERROR("{} failed: {}", what, e.what());
  } catch (...) {
    LOG_ERROR("{} failed: unknown exception", what);
  }
}

}  // namespace runtime::detail
