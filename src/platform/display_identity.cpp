/*
 * Joins the three numbers as unpadded lower-case hex; zero prints as "0".
 */
#include "platform/display_identity.hpp"

#include <fmt/format.h>

namespace platform {

std::string display_id(unsigned vendor, unsigned model, unsigned serial) {
  return fmt::format("{:x}-{:x}-{:x}", vendor, model, serial);
}

}  // namespace platform
