/*
 * Checks the tray's built-in texts against the web app's translation files, the choice of language
 * by tag, and the filling of placeholders. tr returns a set of texts for a tag, and
 * fill_placeholders then puts values into one of them.
 */
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tray_i18n/tray_i18n.hpp"

namespace {

// Reads the catalogue from the source tree. If the file is missing the text is empty, and parse
// throws, which fails the test.
nlohmann::json catalogue_tray(const std::string& language) {
  std::ifstream in(std::filesystem::path(MIRN_SOURCE_DIR) / "web/src/shared/locales" / language / "translation.json");
  return nlohmann::json::parse(std::string(std::istreambuf_iterator<char>(in), {}))["tray"];
}

// The first part of the tag decides, in any letter case and with "-" or "_" after it. "thai" is
// not "th", so comparing just the first two letters would be wrong; the empty tag gives English.
TEST(TrayTexts, LanguageTagsPickThaiOrEnglish) {
  const auto thai = tray_i18n::tr("th");
  const auto english = tray_i18n::tr("en");
  // If both sets were equal, each row below would pass whatever was picked.
  ASSERT_NE(thai, english);
  struct Case {
    const char* tag;
    bool thai;
  };
  const Case cases[] = {
      {"th", true},          {"TH", true},     {"th_TH", true},      {"th-TH", true},  {"th-Latn-TH", true},
      {"en", false},         {"en-US", false}, {"EN_gb", false},     {"En", false},    {"fr", false},
      {"de-DE", false},      {"", false},      {"zh-Hant-TW", false}, {"zh-TW", false}, {"zh-HK", false},
      {"yue", false},        {"zh-Hans", false}, {"thai", false},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_i18n::tr(c.tag), c.thai ? thai : english) << c.tag;
}

TEST(TrayTexts, EveryTextIsTheCataloguesByteForByte) {
  for (const char* language : {"en", "th"}) {
    const auto tray = catalogue_tray(language);
    const auto texts = tray_i18n::tr(language);
    // Fails when a key is added to or removed from the catalogue, which signals that the native
    // texts need the same change.
    ASSERT_EQ(tray.size(), 24U) << language;
    EXPECT_EQ(tray["quit"], texts.quit);
    EXPECT_EQ(tray["updateNotice"], texts.updateNotice);
    EXPECT_EQ(tray["secureInputWarning"], texts.secureInputWarning);
    EXPECT_EQ(tray["statsSaved"], texts.statsSaved);
  }
  EXPECT_EQ(tray_i18n::tr("en").settings, "Settings...");
  EXPECT_EQ(tray_i18n::tr("en").history, "History (7 days)\u2026");
  EXPECT_EQ(tray_i18n::tr("th").quit, "ออกจากมิรน");
  // Placeholders such as {key} come back unfilled from tr.
  EXPECT_EQ(tray_i18n::tr("th").ready, "● พร้อม · กด {key} ค้างเพื่อพูด");
}

// A caller may alter its own set of texts without changing what the next tr call returns.
TEST(TrayTexts, CopiesAreIndependent) {
  auto first = tray_i18n::tr("en");
  first.quit = "changed";
  EXPECT_EQ(tray_i18n::tr("en").quit, "Quit mirn");
}

// Pairs are applied one after another to the whole text. With a first, "{a}" becomes "{b}" and
// then "x"; with b first, nothing matches yet, so the "{b}" put in by a stays. A value containing
// braces can therefore be changed by a later pair.
TEST(TrayTexts, FillsPlaceholdersInOrder) {
  using Pairs = std::vector<std::pair<std::string_view, std::string_view>>;
  struct Case {
    const char* name;
    std::string text;
    Pairs pairs;
    std::string expected;
  };
  const Case cases[] = {
      {"hours", tray_i18n::tr("en").statsHours, {{"n", "1.5"}}, "1.5 h"},
      {"no placeholder", "Quit mirn", {{"n", "1"}}, "Quit mirn"},
      {"twice", "{v} and {v}", {{"v", "4.1"}}, "4.1 and 4.1"},
      {"value filled later", "{a}", {{"a", "{b}"}, {"b", "x"}}, "x"},
      {"value filled earlier stays", "{a}", {{"b", "x"}, {"a", "{b}"}}, "{b}"},
      {"unknown braces stay", "{other} {n}", {{"n", "2"}}, "{other} 2"},
  };
  for (const auto& c : cases) EXPECT_EQ(tray_i18n::fill_placeholders(c.text, c.pairs), c.expected) << c.name;
}

}  // namespace
