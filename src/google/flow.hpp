#pragma once
// The Google sign-in flow counter. Starting a sign-in, cancelling one and signing the
// device out each add 1; a running sign-in gives up as soon as the counter no longer
// holds the number its own start produced.
#include <atomic>
#include <cstdint>

namespace google {

extern std::atomic<std::uint64_t> FLOW;

}  // namespace google
