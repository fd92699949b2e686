/*
 * Looks up a format's name by enum value, so the table must keep the enum's order.
 */
#include "platform/audio_host.hpp"

#include <array>

namespace platform {

std::string_view sample_format_name(SampleFormat format) {
  static constexpr std::array<std::string_view, 11> NAMES = {
      "I8", "I16", "I24", "I32", "I64", "U8", "U16", "U32", "U64", "F32", "F64"};
  return NAMES.at(static_cast<std::size_t>(format));
}

}  // namespace platform
