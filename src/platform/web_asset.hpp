#pragma once
// One answer of the app's own URI scheme (mirn://localhost/<path>).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

struct WebAsset {
  std::string bytes;
  std::string mime;                                          // text types carry "; charset=utf-8"
  std::vector<std::pair<std::string, std::string>> headers;  // e.g. the content-security policy
};

// Looks up the request path (the URL's path, query and fragment cut off); nullopt = 404.
// Called on the main thread.
using AssetProvider = std::function<std::optional<WebAsset>(std::string_view path)>;

}  // namespace platform
