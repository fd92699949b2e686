#pragma once
// The pet's summon generation, echoed by the summon probe and its confirmation. Every
// account change on this Mac (a sign-out, an adopted sign-in) adds 1, so an answer to an
// older summon is recognised as stale.
#include <atomic>
#include <cstdint>

namespace roam::summon {

extern std::atomic<std::uint64_t> GENERATION;

}  // namespace roam::summon
