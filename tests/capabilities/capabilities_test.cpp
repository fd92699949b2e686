/*
 * Pins down which window may call which command, and the wording and code of a refusal. A call is
 * looked up by its key and then weighed against the caller, a window label with a flag that tells
 * the app's own page from an outside one. Calls that are known but not granted get a different
 * error from calls that are not known. The web addresses a page may have opened, and the wildcard
 * matching of names, are checked on their own.
 */
#include "capabilities/capabilities.hpp"

#include <gtest/gtest.h>

#include "utils/error_codes.hpp"

namespace {

using capabilities::Caller;

// The two totals guard the whole table. Granting, removing or moving a command changes at least
// one of them, so such a change has to be made here as well.
TEST(Capabilities, GrantsTheCoreToBothWindowsAndTheRestToTheMainWindowOnly) {
  int both = 0;
  int main_only = 0;
  for (const auto& [key, grants] : capabilities::allowed_commands()) {
    // Stops the test before the first grant is indexed, and keeps one command from having several
    // grants that would be counted as one.
    ASSERT_EQ(grants.size(), 1u) << key;
    (grants[0].windows.size() == 2 ? both : main_only) += 1;
  }
  EXPECT_EQ(both, 93);
  EXPECT_EQ(main_only, 20);
}

TEST(Capabilities, ChecksEachCallAgainstTheCallersWindow) {
  // The callers differ in one respect at a time. The outside page has the main window's label but
  // not its flag, and the unknown window has the flag but an unlisted label; both must be refused
  // what a listed caller gets.
  const Caller main{"main", true};
  const Caller overlay{"recording_overlay", true};
  const Caller outside_page_in_main{"main", false};
  const Caller unknown_window{"devtools", true};
  struct Row {
    const char* key;
    Caller caller;
    std::string refusal;  // empty: allowed
  };
  // The main window is not a superset that may do anything: hiding a window, reading the host name
  // and reading a file are refused to it too. The last row names a plugin that does not exist and
  // gets "not found", where the other refusals say "not allowed by ACL".
  const Row rows[] = {
      {"plugin:updater|check", main, ""},
      {"plugin:process|restart", main, ""},
      {"plugin:updater|check", overlay, "Command plugin:updater|check not allowed by ACL"},
      {"plugin:process|restart", overlay, "Command plugin:process|restart not allowed by ACL"},
      {"plugin:opener|open_url", overlay, "Command plugin:opener|open_url not allowed by ACL"},
      {"plugin:macos-permissions|request_microphone_permission", overlay,
       "Command plugin:macos-permissions|request_microphone_permission not allowed by ACL"},
      {"plugin:window|hide", main, "Command plugin:window|hide not allowed by ACL"},
      {"plugin:window|set_size", overlay, "Command plugin:window|set_size not allowed by ACL"},
      {"plugin:window|inner_size", overlay, ""},
      {"plugin:os|locale", overlay, ""},
      {"plugin:os|locale", main, ""},
      {"plugin:os|hostname", main, "Command plugin:os|hostname not allowed by ACL"},
      {"plugin:event|listen", overlay, ""},
      {"plugin:fs|read_file", main, "Command plugin:fs|read_file not allowed by ACL"},
      {"plugin:updater|check", outside_page_in_main, "Command plugin:updater|check not allowed by ACL"},
      {"plugin:event|listen", unknown_window, "Command plugin:event|listen not allowed by ACL"},
      {"plugin:teleport|go", main, "Command plugin:teleport|go not found"},
  };
  for (const auto& row : rows) {
    auto checked = capabilities::check(row.key, row.caller);
    if (row.refusal.empty()) {
      EXPECT_TRUE(checked) << row.key << " as " << row.caller.window_label;
    } else {
      // An unexpected pass ends the test here, because error() may be read only when the check has
      // failed.
      ASSERT_FALSE(checked) << row.key << " as " << row.caller.window_label;
      EXPECT_EQ(checked.error().detail, row.refusal);
      // The expected code follows from the end of the expected text, so text and code cannot drift
      // apart.
      EXPECT_EQ(checked.error().code, row.refusal.ends_with("not found") ? utils::NOT_FOUND : utils::NOT_ALLOWED);
    }
  }
}

// The scheme decides: web, mail and phone addresses pass. Local files, scripts, system settings,
// ftp and an empty address do not.
TEST(Capabilities, OpenerScopeAdmitsWebMailAndPhoneAddressesOnly) {
  struct Row {
    const char* url;
    bool allowed;
  };
  const Row rows[] = {
      {"https://mirn.app/help", true},
      {"http://example.com", true},
      {"mailto:help@mirn.app", true},
      {"tel:+6621234567", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"x-apple.systempreferences:com.apple.preference", false},
      {"ftp://example.com", false},
      {"", false},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(capabilities::opener_allows(row.url), row.allowed) << row.url;
  }
}

// A pattern has to cover the whole text, so main does not match main2, and a star may stand for
// nothing. In a-b-b-c the first star takes "-" and the second "-b-" before the final c; without
// that c nothing can satisfy the end of the pattern.
TEST(Capabilities, GlobStarMatchesAnyRun) {
  EXPECT_TRUE(capabilities::glob_match("main", "main"));
  EXPECT_FALSE(capabilities::glob_match("main", "main2"));
  EXPECT_TRUE(capabilities::glob_match("*", ""));
  EXPECT_TRUE(capabilities::glob_match("a*b*c", "a-b-b-c"));
  EXPECT_FALSE(capabilities::glob_match("a*b*c", "a-b-b-"));
}

}  // namespace
