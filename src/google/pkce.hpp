#pragma once
// The PKCE pair (RFC 7636, method S256) that proves the browser's answer belongs to the
// sign-in that asked for it. Made fresh for every sign-in.
#include <string>

#include "utils/error.hpp"

namespace google {

struct Pkce {
  // 43 URL-safe base64 characters, no padding: two random version-4 UUIDs, 16 bytes each.
  std::string verifier;
  // URL-safe base64 of the SHA-256 of the verifier's text.
  std::string challenge;
};

// Fails with "random" only when the generator cannot be seeded.
[[nodiscard]] utils::Result<Pkce> pkce();

}  // namespace google
