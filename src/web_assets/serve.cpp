/*
 * Turns a request's address or path into a decompressed response. Both public entry points reduce
 * their input to a normalised path and hand it to one shared function, which finds a table entry,
 * decompresses it and derives the content type and policy from the entry found rather than from
 * the path requested. Nothing is cached: each request decompresses its entry again.
 */
#include "web_assets/serve.hpp"

#include <brotli/decode.h>

#include <array>

#include "config/identity.hpp"
#include "config/security_policy.hpp"
#include "logging/log.hpp"
#include "utils/error_codes.hpp"
#include "utils/unicode.hpp"
#include "web_assets/asset_table.hpp"
#include "web_assets/content_type.hpp"
#include "web_assets/error_codes.hpp"

namespace web_assets {

namespace {

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decodes in one pass, so "%2525" becomes "%25" and not "%". A "%" without two hex digits after it
// is copied as it stands. For "%e0" the byte is 14 * 16 + 0 = 224.
std::string percent_decode(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        bytes += static_cast<char>(high * 16 + low);
        // Skips the two digits; the loop's own increment skips the "%".
        i += 2;
        continue;
      }
    }
    bytes += text[i];
  }
  return bytes;
}

utils::Result<std::string> decompress(const Asset& asset) {
  std::string plain(asset.plain_size, '\0');
  // Goes in as the buffer's capacity and comes back as the number of bytes written, so the check
  // below also catches output shorter than the table promised.
  std::size_t size = plain.size();
  auto status = BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &size,
                                        reinterpret_cast<std::uint8_t*>(plain.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || size != asset.plain_size) {
    return utils::fail(CORRUPT, std::string(asset.path));
  }
  return plain;
}

// Tries the candidates in order: "src/overlay" gives "/src/overlay", "/src/overlay.html",
// "/src/overlay/index.html", then the main page. A missing script or image therefore also gets the
// main page's HTML.
std::optional<Asset> lookup(const std::string& path) {
  const std::array<std::string, 4> candidates{"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                              "/index.html"};
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (auto asset = find_asset(candidates[i])) return asset;
    if (i + 1 < candidates.size()) {
      LOG_DEBUG("asset {} not found, trying {}", candidates[i], candidates[i + 1]);
    } else {
      LOG_DEBUG("asset {} not found", candidates[i]);
    }
  }
  return std::nullopt;
}

// Percent-decoded (invalid UTF-8 replaced), one trailing and one leading "/" dropped;
// empty becomes "index.html".
std::string normalise(std::string_view path) {
  // Decoding comes before trimming, so an encoded "%2F" at either end is dropped like a plain
  // slash.
  std::string decoded = utils::to_utf8_lossy(percent_decode(path));
  // For "/" alone this already leaves the string empty, and the next line finds nothing to remove.
  if (decoded.ends_with('/')) decoded.pop_back();
  if (decoded.starts_with('/')) decoded.erase(0, 1);
  return decoded.empty() ? std::string("index.html") : decoded;
}

utils::Result<Response> answer(const std::string& path) {
  auto asset = lookup(path);
  if (!asset) return utils::fail(utils::NOT_FOUND, "the web UI is not built into this executable");
  auto body = decompress(*asset);
  if (!body) return std::unexpected(body.error());
  Response response{std::string(asset->path), std::string(content_type_for(asset->path)), std::move(*body), {}};
  if (asset->path.ends_with(".html")) {
    // The pages carry no inline script, so the policy needs no nonce or hash: it is sent as
    // configured.
    response.security_policy = config::policy_header(config::active_policy());
  }
  return response;
}

}  // namespace

std::string request_path(std::string_view address) {
  address = address.substr(0, address.find_first_of("?#"));
  // The character after the origin must be "/" or absent, so a longer host name that merely begins
  // with the origin does not match. An address outside the origin becomes empty and ends up as the
  // main page.
  if (address.starts_with(config::APP_ORIGIN) &&
      (address.size() == config::APP_ORIGIN.size() || address[config::APP_ORIGIN.size()] == '/')) {
    address.remove_prefix(config::APP_ORIGIN.size());
  } else {
    address = {};
  }
  return normalise(address);
}

utils::Result<Response> serve(std::string_view address) {
  return answer(request_path(address));
}

utils::Result<Response> serve_path(std::string_view path) {
  return answer(normalise(path));
}

}  // namespace web_assets
