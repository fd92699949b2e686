#include "roam/summon.hpp"

namespace roam::summon {

std::atomic<std::uint64_t> GENERATION{0};

}  // namespace roam::summon
