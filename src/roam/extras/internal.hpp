#pragma once
// What the store's files share: one GET with the HTTP client's texts for its failures,
// and the test for anything at a path. Internal.
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "roam/extras/store.hpp"

namespace api {
class HttpClient;
}

namespace roam::extras {

// The completion marker in a breed's folder, written last by a complete download.
inline constexpr const char* DONE_MARKER = ".done";

struct FetchError {
  bool too_large = false;  // the answer passed the size limit
  std::string text;        // the HTTP client's text: the address and what went wrong
};

// The body of a 2xx answer, read whole up to `max_bytes`; no authentication header.
std::expected<std::string, FetchError> fetch(const api::HttpClient& client, const std::string& url,
                                             std::size_t max_bytes, const Limits& limits);

// Anything at the path counts, a dangling link included; nothing is followed.
bool something_at(const std::filesystem::path& path);

// The error for a link standing where one of the store's folders belongs, which is never
// followed; nothing when there is none.
std::optional<std::string> link_in_place(const std::filesystem::path& folder);

// A whole WebP image: a RIFF container of form type "WEBP" whose length field counts
// exactly the bytes after it.
bool is_webp(std::string_view bytes);

// The path holds what a download keeps as a strip: a regular file (no link, pipe or
// folder) within MAX_STRIP_BYTES whose head and size make a whole WebP image. Reads only
// the head.
bool holds_strip(const std::filesystem::path& path);

}  // namespace roam::extras
