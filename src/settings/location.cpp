#include <string>
#include <string_view>
#include <vector>

#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace settings {
namespace {

// Path components as a path library sees them: empty and "." components dropped.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find('/', start), path.size());
    const std::string_view part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

// The text after the last dot, when there is one and something stands before it.
bool has_app_extension(std::string_view name) {
  if (name == "..") return false;
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return name.substr(dot + 1) == "app";
}

}  // namespace

bool runs_from_app_bundle(std::string_view path) {
  const auto parts = components(path);
  const std::size_t n = parts.size();
  if (n < 4) return false;
  return parts[n - 3] == "Contents" && parts[n - 2] == "MacOS" && has_app_extension(parts[n - 4]);
}

bool runs_from_transient_location(std::string_view path) {
  const std::string text = utils::to_utf8_lossy(path);
  const std::string_view t = text;
  if (t.find("/AppTranslocation/") != std::string_view::npos) return true;
  if (t.find("/Downloads/") != std::string_view::npos) return true;
  if (t.size() > 8 && t.starts_with("/Volumes/")) return true;
  // Linux places a copy may be run from before it is installed.
  return t.starts_with("/media/") || t.starts_with("/run/media/") || t.starts_with("/tmp/");
}

}  // namespace settings
