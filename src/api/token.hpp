#pragma once
// The one valid form of a device token: 1 to 4,096 bytes, each between 0x21 and 0x7E.
// Tokens from the service, the keychain and the private files are taken only in this form.
#include <cstddef>
#include <string_view>

namespace api {

inline constexpr std::size_t TOKEN_MAX_BYTES = 4096;

bool is_token(std::string_view text);

}  // namespace api
