/*
 * Checks the compiled command catalogue against the JSON manifest in the source tree, and then
 * against the settings record, a few literal wire keys and the typed event list. The manifest is
 * read afresh at run time from a path built on a compile-time macro, so the source tree has to be
 * present where the tests run. Entry i of one side is compared with entry i of the other, so order
 * counts as much as content. The fixed totals also catch a change made to both sides alike, which
 * the comparison alone would let through.
 */
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "bridge/command_spec.hpp"
#include "json/parse.hpp"
#include "settings/app_settings.hpp"

namespace {

// A file that fails to open leaves the text empty, and empty text is not valid JSON, so both
// failures show at the same EXPECT_TRUE. That check does not stop the test; the size assertion in
// the caller does.
json::Value manifest() {
  std::ifstream in(std::string(MIRN_SOURCE_DIR) + "/src/bridge/commands.json");
  std::stringstream text;
  text << in.rdbuf();
  auto parsed = json::parse(text.str());
  EXPECT_TRUE(parsed.has_value());
  return parsed.value_or(json::Value());
}

// An underscore is dropped and upper-cases the character after it: include_history becomes
// includeHistory. The shift is plain ASCII arithmetic, so that character must be a lower-case
// letter.
std::string camel(const std::string& snake) {
  std::string out;
  bool up = false;
  for (char c : snake) {
    if (c == '_') {
      up = true;
      continue;
    }
    out += up ? static_cast<char>(c - 'a' + 'A') : c;
    up = false;
  }
  return out;
}

TEST(Catalogue, HoldsTheCommandsOfTheManifestWithTheirCounts) {
  auto catalogue = bridge::command_catalogue();
  ASSERT_EQ(catalogue.size(), 162u);
  int async = 0, unit = 0, plain = 0, fallible = 0;
  std::set<std::string_view> names;
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const auto& c = catalogue[i];
    // An id doubles as the index of its entry, so inserting a command shifts the ids after it.
    EXPECT_EQ(static_cast<std::size_t>(c.id), i);
    EXPECT_TRUE(names.insert(c.name).second) << c.name;
    // Compares addresses: the lookup has to return the catalogue's own entry, not an equal copy.
    EXPECT_EQ(bridge::find_command(c.name), &c);
    async += c.async;
    unit += c.answer == bridge::AnswerKind::Unit;
    plain += c.answer == bridge::AnswerKind::Plain;
    fallible += c.answer == bridge::AnswerKind::Fallible;
  }
  // The three answer kinds add up to the whole catalogue, 15 + 29 + 118 = 162. Async is a separate
  // property and overlaps with them.
  EXPECT_EQ(async, 38);
  EXPECT_EQ(unit, 15);
  EXPECT_EQ(plain, 29);
  EXPECT_EQ(fallible, 118);
}

TEST(Catalogue, AgreesWithTheManifestEntryForEntry) {
  auto m = manifest();
  const auto& commands = m["commands"];
  // Fatal, because the loop uses the manifest's size to index the catalogue.
  ASSERT_EQ(commands.size(), bridge::command_catalogue().size());
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const auto& entry = commands[i];
    const auto& spec = bridge::command_catalogue()[i];
    SCOPED_TRACE(spec.name);
    EXPECT_EQ(spec.name, entry["name"].get<std::string>());
    EXPECT_EQ(spec.async, entry.value("async", false));
    const std::string kind = entry["kind"];
    // A kind other than "unit" or "plain" is taken as fallible.
    EXPECT_EQ(spec.answer, kind == "unit"    ? bridge::AnswerKind::Unit
                           : kind == "plain" ? bridge::AnswerKind::Plain
                                             : bridge::AnswerKind::Fallible);
    ASSERT_EQ(spec.args.size(), entry["args"].size());
    for (std::size_t a = 0; a < spec.args.size(); ++a) {
      // An argument is a pair of name and type, and a trailing '?' on the type marks it optional.
      // The type must not be empty, as back() needs a character.
      const std::string name = entry["args"][a][0];
      const std::string type = entry["args"][a][1];
      EXPECT_EQ(spec.args[a].name, name);
      EXPECT_EQ(spec.args[a].key, camel(name));
      EXPECT_EQ(spec.args[a].optional, type.back() == '?');
    }
    // Only the capsule page reads what it was sent, and only the overlay shapes its own panel;
    // both windows may invoke every other command.
    const unsigned mask = entry.contains("windows") ? 2u : 3u;
    // The mask has one bit per window, so 3 admits both and 2 a single one. The presence of
    // "windows" alone decides it here; its content is not read.
    EXPECT_EQ(spec.windows, mask);
    if (entry.contains("windows")) {
      EXPECT_TRUE(spec.name == "get_overlay_state" || spec.name == "pet_roam_shape");
    }
  }
}

// The settings store's change table is generated from these names: a setter without one
// would leave its setting unchangeable from the pages.
TEST(Catalogue, EverySetterNamesOneSettingOfTheRecord) {
  // The written form of a default record serves as the list of known settings.
  const auto record = settings::write_app_settings_value(settings::AppSettings{});
  std::set<std::string_view> keys;
  int setters = 0;
  for (const auto& spec : bridge::command_catalogue()) {
    SCOPED_TRACE(spec.name);
    // The rule runs one way: a command with another name may also carry a setting, and is then
    // counted below.
    if (spec.name.starts_with("change_") && spec.name.ends_with("_setting")) {
      EXPECT_FALSE(spec.setting.empty());
    }
    if (spec.setting.empty()) continue;
    ++setters;
    EXPECT_TRUE(record.contains(std::string(spec.setting))) << spec.setting;
    // Two commands may not change the same setting.
    EXPECT_TRUE(keys.insert(spec.setting).second) << spec.setting;
    EXPECT_EQ(spec.args.size(), 1u);
  }
  EXPECT_EQ(setters, 50);
}

// The keys are spelled out here instead of being derived with camel(), so a mistake in that helper
// cannot hide a wrong key.
TEST(Catalogue, WireKeysAreCamelCase) {
  struct Row {
    const char* command;
    std::vector<std::string_view> keys;
  };
  const Row rows[] = {
      {"start_olvo_keys_recording", {"bindingId"}},
      {"save_data_export", {"includeHistory", "expectedFingerprint"}},
      {"google_sign_in", {"linkOnly"}},
      {"set_update_ready", {"version", "firstSighting"}},
      {"send_feedback", {"requestId", "kind", "email", "message"}},
      {"pet_roam_drag", {"phase", "seq", "dx", "dy"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    const auto* spec = bridge::find_command(row.command);
    ASSERT_NE(spec, nullptr);
    std::vector<std::string_view> keys;
    for (const auto& a : spec->args) keys.push_back(a.key);
    EXPECT_EQ(keys, row.keys);
  }
}

TEST(Catalogue, TypedEventNamesAreTheirPayloadTypesInKebabCase) {
  std::vector<std::string> got;
  for (const auto& e : bridge::typed_events()) {
    // An event bound to one window is listed as name@window, and one without a target by its bare
    // name.
    got.push_back(std::string(e.name) + (e.target.empty() ? "" : "@" + std::string(e.target)));
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"ax-state-event", "history-update-payload", "pet-roam-render@recording_overlay",
                                      "pet-roam-status@main", "recording-limit-event", "retry-queue-event",
                                      "stream-phase-event", "stream-text-event"}));
}

}  // namespace
