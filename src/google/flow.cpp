#include "google/flow.hpp"

namespace google {

std::atomic<std::uint64_t> FLOW{0};

}  // namespace google
