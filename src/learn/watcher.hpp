#pragma once
// The after-paste watcher's body, run on the calling thread (after_paste runs it on a
// detached one; tests run it on their own with a fake clock).
#include <cstdint>
#include <memory>
#include <string>

#include "learn/learn.hpp"

namespace learn {

// Finds the paste in the field (4 looks, 300 ms apart), watches it once a second for a
// minute and remembers a correction made inside the pasted text. Returns when done or
// stopped; stops silently as soon as `generation` is no longer current.
void run_watcher(const LearnDeps& deps, std::uint64_t generation, const std::string& pasted,
                 Destination& destination);

}  // namespace learn
