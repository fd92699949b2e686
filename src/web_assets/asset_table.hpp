#pragma once
// The built web UI, embedded in the executable: every file Brotli-compressed, looked up
// by its exact path ("/index.html", "/assets/main-<hash>.js").
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace web_assets {

struct AssetRecord {
  const char* path;
  std::size_t offset;  // into the blob
  std::size_t compressed_size;
  std::size_t plain_size;
};

struct Asset {
  std::string_view path;
  std::span<const unsigned char> compressed;
  std::size_t plain_size;
};

// The generated table, sorted by path; empty when the UI was not built.
std::span<const AssetRecord> asset_records();
const unsigned char* asset_blob();

// Exact match, including the leading "/".
std::optional<Asset> find_asset(std::string_view path);

}  // namespace web_assets
