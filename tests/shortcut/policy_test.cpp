// The verdict the settings page shows for a proposed key, and the canonical text a saved
// key is stored as.
#include <gtest/gtest.h>

#include "shortcut/policy.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using shortcut::policy::check;

// One judged key. `text` and `cancel` go to the check as they stand; the other three are what it
// must answer. For text that does not parse, `normalized` is the input itself, spaces and capitals
// included.
struct Row {
  const char* text;
  const char* cancel;
  const char* normalized;
  const char* verdict;
  const char* code;  // null for none
};

// The rows pin down which rule wins. Sides are dropped once a sided ctrl, option or command meets
// another such modifier or a main key (`ctrl_left+option_right` becomes `ctrl+option`), but a lone
// modifier, or one joined with fn, keeps its side. Escape is refused even when the cancel binding
// is `ctrl+x`, and a cancel binding is matched as a key, so `option+ctrl+x` collides with
// `ctrl+option+x`. A system shortcut has to match in full: `command+q` is rejected, while
// `ctrl+command+q` merely warns.
TEST(Policy, JudgesEveryKindOfKey) {
  const Row rows[] = {
      {"option_right", "escape", "option_right", "ok", nullptr},
      {"fn", "escape", "fn", "ok", nullptr},
      {"command_right", "escape", "command_right", "ok", nullptr},
      {"option", "escape", "option", "warn", "busy-modifier"},
      {"option_left", "escape", "option_left", "warn", "busy-modifier"},
      {"fn+option_right", "escape", "option_right+fn", "warn", "busy-modifier"},
      {"shift_right", "escape", "shift_right", "warn", "shift"},
      {"ctrl+shift", "escape", "ctrl+shift", "warn", "shift"},
      {"ctrl_left+option_right", "escape", "ctrl+option", "warn", "busy-modifier"},
      {"command_left+space", "escape", "command+space", "reject", "system-shortcut"},
      {"command_right+q", "escape", "command+q", "reject", "system-shortcut"},
      {"ctrl+command+q", "escape", "ctrl+command+q", "warn", "keyed-secure-input"},
      {"ctrl_left+command_left+v", "escape", "ctrl+command+v", "warn", "keyed-secure-input"},
      {"command_left+k", "escape", "command+k", "warn", "keyed-secure-input"},
      {"a", "escape", "a", "reject", "typing-key"},
      {"shift+a", "escape", "shift+a", "reject", "typing-key"},
      {"fn+a", "escape", "fn+a", "reject", "typing-key"},
      {"space", "escape", "space", "reject", "typing-key"},
      {"f22", "escape", "f22", "reject", "typing-key"},
      {"dictation", "escape", "dictation", "warn", "keyed-secure-input"},
      {"f5", "escape", "f5", "warn", "fkey-needs-fn"},
      {"shift+f5", "escape", "shift+f5", "warn", "fkey-needs-fn"},
      {"fn+f5", "escape", "fn+f5", "warn", "keyed-secure-input"},
      {"f13", "escape", "f13", "warn", "keyed-secure-input"},
      {"escape", "escape", "escape", "reject", "cancel-key"},
      {"escape", "ctrl+x", "escape", "reject", "cancel-key"},
      {"option+ctrl+x", "ctrl+option+x", "ctrl+option+x", "reject", "cancel-key"},
      {"capslock", "escape", "capslock", "reject", "caps-lock"},
      {"mouse4", "escape", "mousex1", "reject", "mouse"},
      {"banana", "escape", "banana", "reject", "invalid"},
      {"", "escape", "", "reject", "invalid"},
      {" Ctrl + K + J", "escape", " Ctrl + K + J", "reject", "invalid"},
  };
  for (const auto& row : rows) {
    // Without a third argument the check takes fn as available, which is why plain `fn` is ok
    // here.
    auto c = check(row.text, row.cancel);
    EXPECT_EQ(c.normalized, row.normalized) << row.text;
    EXPECT_EQ(c.verdict, row.verdict) << row.text;
    // A null `code` has to become nullopt before any string is built, since constructing
    // std::string from a null pointer is undefined.
    EXPECT_EQ(c.code, row.code ? std::optional<std::string>(row.code) : std::nullopt) << row.text;
  }
}

// A keyboard that never reports fn (X): a key that needs fn could never be pressed; the
// other keys are judged as anywhere.
TEST(Policy, RefusesKeysThatNeedFnWhereFnIsNeverSeen) {
  // The missing fn outranks the other findings: `fn+option_right` and `fn+f5`, warnings in the
  // table above, turn into rejections. Plain `f5` still warns as before, because the judged text
  // itself does not contain fn.
  const Row rows[] = {
      {"fn", "escape", "fn", "reject", "fn-unavailable"},
      {"fn+option_right", "escape", "option_right+fn", "reject", "fn-unavailable"},
      {"fn+f5", "escape", "fn+f5", "reject", "fn-unavailable"},
      {"option_right", "escape", "option_right", "ok", nullptr},
      {"f5", "escape", "f5", "warn", "fkey-needs-fn"},
      {"a", "escape", "a", "reject", "typing-key"},
  };
  for (const auto& row : rows) {
    // The false says that this keyboard never reports fn.
    auto c = check(row.text, row.cancel, false);
    EXPECT_EQ(c.normalized, row.normalized) << row.text;
    EXPECT_EQ(c.verdict, row.verdict) << row.text;
    EXPECT_EQ(c.code, row.code ? std::optional<std::string>(row.code) : std::nullopt) << row.text;
  }
}

// Whole strings are compared, so the order of the fields, the missing spaces and an explicit null
// for "no code" are all part of what the page relies on.
TEST(Policy, AnswersTheCheckAsThePageReadsIt) {
  EXPECT_EQ(shortcut::policy::check_json(check("option_right", "escape")),
            R"({"normalized":"option_right","verdict":"ok","code":null})");
  EXPECT_EQ(shortcut::policy::check_json(check("a", "escape")),
            R"({"normalized":"a","verdict":"reject","code":"typing-key"})");
}

TEST(Policy, NumbersOnlyTheFunctionKeys) {
  using olvo_keys::Key;
  // Both ends of the numbering, then two keys that must give nullopt rather than a number such as
  // 0.
  EXPECT_EQ(shortcut::policy::fkey_number(Key::F1), 1);
  EXPECT_EQ(shortcut::policy::fkey_number(Key::F24), 24);
  EXPECT_EQ(shortcut::policy::fkey_number(Key::ForwardDelete), std::nullopt);
  EXPECT_EQ(shortcut::policy::fkey_number(Key::A), std::nullopt);
}

}  // namespace

namespace {

// An older record's dictation key is judged by this policy when the store migrates it: a
// rejected key gives way to the default, an accepted one is stored canonical.
TEST(Policy, JudgesTheStoredDictationKeyOfAnOlderRecord) {
  // Pairs of stored key and key after migration. `command_left+k` draws a warning from the check
  // and is kept all the same, so only a rejection brings in the default `option_right`.
  const std::pair<const char*, const char*> rows[] = {
      {"command_left+k", "command+k"},
      {"Option_Right", "option_right"},
      {"a", "option_right"},
      {"escape", "option_right"},
      {"banana", "option_right"},
  };
  for (const auto& [stored_key, migrated] : rows) {
    // A fresh environment for each row, so that no row reads a record already migrated by the one
    // before.
    settings_test::Env env;
    // Declared before the store, which is given its address, so it is also destroyed after it.
    shortcut::policy::Policy policy;
    settings::SettingsStore store(env.registry, &policy);
    // Starting from the full default record leaves the version and the one key as the only
    // differences.
    nlohmann::json stored = settings::write_app_settings_value(settings::get_default_settings());
    stored["settings_schema_version"] = 3;
    stored["bindings"]["transcribe"]["current_binding"] = stored_key;
    // Written after the store is constructed: the record must be picked up by get_settings below,
    // which is where the migration shows.
    env.write_stored(stored);
    EXPECT_EQ(store.get_settings().bindings.at("transcribe").current_binding, migrated) << stored_key;
  }
}

}  // namespace
