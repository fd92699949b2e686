#pragma once
// One GET of the extras store, and the HTTP client's texts for its failures. Internal.
#include <cstddef>
#include <expected>
#include <string>

#include "roam/extras/store.hpp"

namespace api {
class HttpClient;
}

namespace roam::extras {

struct FetchError {
  bool too_large = false;  // the answer passed the size limit
  std::string text;        // the HTTP client's text: the address and what went wrong
};

// The body of a 2xx answer, read whole up to `max_bytes`; no authentication header.
std::expected<std::string, FetchError> fetch(const api::HttpClient& client, const std::string& url,
                                             std::size_t max_bytes, const Limits& limits);

}  // namespace roam::extras
