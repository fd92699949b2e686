/*
 * Looks up an asset by exact path with a binary search, so the records must be sorted by path; the
 * data is handed out still compressed.
 */
#include "web_assets/asset_table.hpp"

#include <algorithm>
#include <cstring>

namespace web_assets {

std::optional<Asset> find_asset(std::string_view path) {
  const auto records = asset_records();
  auto it = std::ranges::lower_bound(records, path, {}, [](const AssetRecord& r) { return std::string_view(r.path); });
  // lower_bound gives the first path not below the one sought, which may be a different one.
  if (it == records.end() || std::string_view(it->path) != path) return std::nullopt;
  return Asset{it->path, {asset_blob() + it->offset, it->compressed_size}, it->plain_size};
}

}  // namespace web_assets
