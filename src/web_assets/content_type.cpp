/*
 * Picks a MIME type by comparing a path's extension with a small constant table, falling back to a
 * generic binary type.
 */
#include "web_assets/content_type.hpp"

#include <array>
#include <utility>

namespace web_assets {

// The returned view points at a string literal, so it may outlive `path`.
std::string_view content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> TYPES{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".json", "application/json; charset=utf-8"},
      {".svg", "image/svg+xml; charset=utf-8"},
      {".txt", "text/plain; charset=utf-8"},
      {".webp", "image/webp"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".woff2", "font/woff2"},
  }};
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  // A dot counts only in the last segment: "/v1.2/app" gets the fallback, while "app.js", with no
  // slash at all, still matches.
  if (dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash)) {
    auto ext = path.substr(dot);
    for (const auto& [known, type] : TYPES) {
      // The comparison is exact and case-sensitive, so ".HTML" does not match.
      if (ext == known) return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace web_assets
