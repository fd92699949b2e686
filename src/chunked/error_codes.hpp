#pragma once
// The chunk manifest's own codes, beside the JSON reader's.

namespace chunked {

inline constexpr const char* INVALID_MANIFEST = "invalid_manifest";  // a chunk state of an unknown kind

}  // namespace chunked
