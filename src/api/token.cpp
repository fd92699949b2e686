/*
 * Checks the length before the bytes; space, DEL and every byte above ASCII fail the range.
 */
#include "api/token.hpp"

#include <algorithm>

namespace api {

bool is_token(std::string_view text) {
  if (text.empty() || text.size() > TOKEN_MAX_BYTES) return false;
  return std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x21 && byte <= 0x7E;
  });
}

}  // namespace api
