/*
 * Reads a whole icon file into memory and accepts it when its first 24 bytes look like a PNG
 * header, from which it takes the size. The image data after the header is not checked.
 */
#include "tray/icon_file.hpp"

#include <fstream>
#include <iterator>
#include <string_view>

#include "tray/error_codes.hpp"
#include "utils/error_codes.hpp"

namespace tray {

namespace {

constexpr std::string_view PNG_SIGNATURE = "\x89PNG\r\n\x1a\n";

// Needs at + 4 <= bytes.size(). The cast to unsigned char stops a byte such as 0x89 from
// sign-extending into the higher bits; 00 00 01 00 gives 256.
std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
  return v;
}

}  // namespace

utils::Result<IconImage> load_icon(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return utils::fail(utils::IO, "cannot read icon " + path.string());
  IconImage image;
  image.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (in.bad()) return utils::fail(utils::IO, "cannot read icon " + path.string());
  // Signature, then the IHDR chunk: length, type, width, height.
  const auto& b = image.bytes;
  // 24 bytes reach exactly to the end of the height field at 20..23, so the size test must come
  // first.
  if (b.size() < 24 || std::string_view(b).substr(0, 8) != PNG_SIGNATURE || std::string_view(b).substr(12, 4) != "IHDR") {
    return utils::fail(FORMAT, "not a PNG image");
  }
  image.width = big_endian(b, 16);
  image.height = big_endian(b, 20);
  if (image.width == 0 || image.height == 0) return utils::fail(FORMAT, "not a PNG image");
  return image;
}

}  // namespace tray
