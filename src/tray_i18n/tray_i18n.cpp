#include "tray_i18n/tray_i18n.hpp"

#include <algorithm>

#include "tray_i18n/tray_table.hpp"
#include "utils/check.hpp"
#include "utils/unicode.hpp"

namespace tray_i18n {

namespace {

using Table = std::vector<std::pair<std::string, TrayStrings>>;

const Table& table() {
  // Built once; a second thread arriving meanwhile waits for it.
  static const Table built = detail::build_table();
  return built;
}

bool ascii_iequal(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

std::vector<std::string_view> subtags(std::string_view tag) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    auto dash = tag.find('-', start);
    parts.push_back(tag.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
    if (dash == std::string_view::npos) return parts;
    start = dash + 1;
  }
}

// The tag to look up when no table tag matches the whole normalised tag; only Chinese
// tags change, towards the simplified or traditional set.
std::string fallback_tag(const std::vector<std::string_view>& parts) {
  auto has = [&parts](std::string_view s) { return std::ranges::find(parts, s) != parts.end(); };
  bool traditional_region = has("tw") || has("hk") || has("mo");
  bool simplified = !has("hant") && (!traditional_region || has("hans"));
  const std::string primary(parts.front());
  if (primary == "zh") return simplified ? "zh" : "zh-TW";
  if (primary == "yue") return has("hans") ? "zh" : "zh-TW";
  return primary;
}

}  // namespace

TrayStrings tr(std::string_view language) {
  std::string tag = utils::to_lower(language);
  std::ranges::replace(tag, '_', '-');
  const auto& entries = table();
  for (const auto& [name, texts] : entries) {
    if (ascii_iequal(name, tag)) return texts;
  }
  const std::string fallback = fallback_tag(subtags(tag));
  for (const auto& [name, texts] : entries) {
    if (name == fallback) return texts;
  }
  for (const auto& [name, texts] : entries) {
    if (name == "en") return texts;
  }
  utils::fatal("English translations must exist");
}

std::string fill_placeholders(std::string text,
                              const std::vector<std::pair<std::string_view, std::string_view>>& pairs) {
  for (const auto& [name, value] : pairs) {
    std::string pattern = "{" + std::string(name) + "}";
    utils::replace_all(text, pattern, value);
  }
  return text;
}

}  // namespace tray_i18n
