#pragma once
// Answers the web views' requests for the app's own origin from the embedded table.
// Called by the framework's URI scheme handler; thread-safe (the table is constant).
#include <optional>
#include <string>
#include <string_view>

#include "utils/error.hpp"

namespace web_assets {

struct Response {
  std::string path;          // the table entry that answered
  std::string content_type;  // e.g. "text/html; charset=utf-8"
  std::string body;          // decompressed
  // The Content-Security-Policy header; set on HTML pages only.
  std::optional<std::string> security_policy;
};

// `address` is the request's full address ("mirn://localhost/src/overlay/?x"). A path not
// in the table falls back to the main page; errors: "not_found" when even the main page is
// missing (the UI was not built), "corrupt" when an entry does not decompress.
[[nodiscard]] utils::Result<Response> serve(std::string_view address);

// The same for a scheme handler that has only the address's path ("/src/overlay/",
// still percent-encoded, query and fragment already cut off).
[[nodiscard]] utils::Result<Response> serve_path(std::string_view path);

// The lookup path of an address: query and fragment cut, the app origin removed,
// percent-decoded (invalid UTF-8 replaced), one trailing and one leading "/" dropped;
// empty becomes "index.html". Exposed for the scheme handler's logs and for tests.
std::string request_path(std::string_view address);

}  // namespace web_assets
