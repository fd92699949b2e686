#pragma once
// Waiting for something another thread or process does, which has no event a test can
// block on: look again until it holds. The limit only fails a broken test; it is not a
// measure of how long the thing should take, so it is generous for a loaded machine.
#include <chrono>
#include <functional>

namespace test_support {

// Waits up to `limit` for `done`, running `meanwhile` and pausing `between` between looks.
// A look that is itself slow (a socket round trip, a file read) can pause longer.
bool wait_until(const std::function<bool()>& done, const std::function<void()>& meanwhile = {},
                std::chrono::seconds limit = std::chrono::seconds(10),
                std::chrono::milliseconds between = std::chrono::milliseconds(1));

}  // namespace test_support
