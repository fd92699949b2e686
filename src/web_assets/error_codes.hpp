#pragma once
// The built-in pages' own codes.

namespace web_assets {

inline constexpr const char* CORRUPT = "corrupt";  // a table entry that does not decompress

}  // namespace web_assets
