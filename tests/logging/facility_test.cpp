/*
 * Checks logging from its filters to its outputs: which targets and levels pass, how the file
 * starts afresh, what reaches the webview sink and a capture, and how text is escaped and cut. The
 * FileOutput tests use that class directly, while the Facility tests send records through the LOG_
 * macros and read them back, calling flush() before they open the file. Levels, sinks and the
 * installed configuration are shared by the whole process, so a test that changes them puts them
 * back at its end.
 */
#include "logging/facility.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>

#include <algorithm>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/hostile_paths.hpp"
#include "support/temp_dir.hpp"

namespace {

using logging::ConsoleFilter;
using logging::Level;

// A value that counts how often it is formatted.
struct Counted {
  // Points to the test's own counter, which must outlive the log call. Copies and const references
  // all count into the same number.
  int* formatted;
};

}  // namespace

// A specialisation cannot be declared inside the unnamed namespace, which is why that is closed
// above and reopened below. The base class supplies parse(), so "{}" works without further code.
template <>
struct fmt::formatter<Counted> : fmt::formatter<std::string_view> {
  format_context::iterator format(const Counted& c, format_context& ctx) const {
    ++*c.formatted;
    return fmt::format_to(ctx.out(), "counted");
  }
};

namespace {

// The near misses set the rule: "curl" and "beast::websocket" are dropped but "curly::x" and
// "beastly" pass, so a plain prefix test would be wrong. Case counts as well, and an empty target
// passes.
TEST(FilterLogTarget, DropsNetworkLibrariesOnly) {
  struct Row {
    const char* target;
    bool passes;
  } rows[] = {
      {"curl", false},          {"beast::websocket", false}, {"asio_ssl::stream", false},
      {"openssl-sys", false},   {"curly::x", true},          {"beastly", true},
      {"mirn_app_lib::tray", true}, {"Curl", true},          {"", true},
  };
  for (const auto& row : rows) EXPECT_EQ(logging::filter_log_target(row.target), row.passes) << row.target;
}

// An absent or blank variable means info, while "," holds no directive and leaves only errors. In
// "info,mirn_app_lib::audio=off" both directives fit the audio target; the longer one decides, and
// its "off" drops even an error.
TEST(ConsoleFilter, ParsesTheVariable) {
  struct Row {
    const char* name;
    std::optional<std::string_view> value;
    Level level;
    const char* target;
    bool passes;
    // Only the unparsable value warns; blank, empty and text-filter values are accepted silently.
    bool warns;
  } rows[] = {
      {"absent is info", std::nullopt, Level::Info, "x", true, false},
      {"absent drops debug", std::nullopt, Level::Debug, "x", false, false},
      {"spaces are info without warning", "   ", Level::Info, "x", true, false},
      {"prefix debug", "mirn_app_lib=debug", Level::Debug, "mirn_app_lib::tray", true, false},
      {"prefix debug hides others", "mirn_app_lib=debug", Level::Error, "other", false, false},
      {"no directive leaves errors", ",", Level::Warn, "x", false, false},
      {"no directive passes errors", ",", Level::Error, "x", true, false},
      {"unparsable falls back to info", "mirn_app_lib=loud", Level::Info, "x", true, true},
      {"longest prefix decides", "info,mirn_app_lib::audio=off", Level::Error, "mirn_app_lib::audio", false, false},
      {"text filter ignored", "debug/foo", Level::Debug, "x", true, false},
  };
  for (const auto& row : rows) {
    auto parsed = logging::parse_console_filter(row.value);
    EXPECT_EQ(parsed.filter.passes(row.level, row.target), row.passes) << row.name;
    EXPECT_EQ(parsed.warning.has_value(), row.warns) << row.name;
  }
  auto bad = logging::parse_console_filter("mirn_app_lib=loud");
  // Only the two ends of the message are fixed; the parser's reason between them may change
  // freely.
  EXPECT_TRUE(bad.warning->starts_with("Invalid MIRN_LOG value 'mirn_app_lib=loud': "));
  EXPECT_TRUE(bad.warning->ends_with(". Falling back to info-level console logging"));
}

// Reads the raw bytes for exact comparison. A file that cannot be opened gives an empty string, so
// finding some text absent does not prove that the file was written.
std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(FileOutput, KeepOneRotation) {
  test_support::TempDir dir;
  // The folder does not exist yet. FileOutput has to create it, with the owner-only mode checked
  // below.
  auto path = dir.path() / "logs" / "mirn.log";
  {
    // The inner scope closes the output before the file is read or opened again.
    logging::FileOutput out(path, 100);
    out.write(std::string(90, 'a'));
    out.write(std::string(20, 'b'));  // 10 short of the limit, 20 pending: start afresh
  }
  EXPECT_EQ(read_file(path), std::string(20, 'b'));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask removes the file-type bits from st_mode and leaves only the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(path.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  {
    logging::FileOutput out(path, 100);
    out.write(std::string(150, 'c'));  // larger than the limit: written whole into a fresh file
  }
  EXPECT_EQ(read_file(path), std::string(150, 'c'));
  {
    logging::FileOutput out(path, 100);  // already past the limit at open: started afresh
    out.write("d");
  }
  EXPECT_EQ(read_file(path), "d");
}

// The log is opened before anything else at start: what stands in its place must not
// stall the start, and is never written through or replaced.
TEST(FileOutput, WhatStandsInPlaceOfTheLogIsLeftAlone) {
  using test_support::Hostile;
  for (Hostile kind : {Hostile::Pipe, Hostile::Link, Hostile::Folder}) {
    test_support::TempDir dir;
    auto path = dir.path() / "mirn.log";
    test_support::make_hostile(path, kind, test_support::Slot::File);
    // Opening a pipe for writing can block until a reader appears, so the attempt runs under a
    // time limit and cannot hang the test.
    ASSERT_TRUE(test_support::returns_in_time(
        [&] {
          logging::FileOutput out(path, 100);
          out.write("line\n");
        },
        {path}))
        << test_support::hostile_name(kind) << ": the start stalled";
    EXPECT_EQ(test_support::hostile_changes(path, kind, test_support::Slot::File), "")
        << test_support::hostile_name(kind);
  }
}

// The log's folder is the app's own as well: a link in its place is never written through.
TEST(FileOutput, ALinkInPlaceOfTheFolderIsNotFollowed) {
  test_support::TempDir dir;
  const auto folder = dir.path() / "logs";
  test_support::make_hostile(folder, test_support::Hostile::Link, test_support::Slot::Folder);
  {
    logging::FileOutput out(folder / "mirn.log", 100);
    out.write("line\n");
    // The output stays closed, and the write before this check has to cope with that.
    EXPECT_FALSE(out.is_open());
  }
  EXPECT_FALSE(std::filesystem::exists(folder.string() + ".target/mirn.log"));
  EXPECT_EQ(test_support::hostile_changes(folder, test_support::Hostile::Link, test_support::Slot::Folder), "");
}

TEST(Facility, FileAndWebviewFollowTheProcessValues) {
  test_support::TempDir dir;
  auto path = dir.path() / "mirn.log";
  // A directive without a target applies to every target, and level 0 lies below all levels, so
  // the console takes nothing here.
  logging::install({ConsoleFilter({{std::nullopt, 0}}), false, path});
  std::vector<std::string> webview;
  logging::set_webview_sink([&](Level, std::string_view, std::string_view line) { webview.emplace_back(line); });

  // Wire numbers run opposite to the stored ones: on the wire 5 is error and 1 is trace, while the
  // stored level grows with detail.
  logging::FILE_LOG_LEVEL = logging::file_level_from_wire(5);  // "error"
  logging::WEBVIEW_LOG_STREAMING = false;
  LOG_WARN("warn-1");
  LOG_ERROR("error-1");
  logging::WEBVIEW_LOG_STREAMING = true;
  LOG_ERROR("error-2");
  logging::FILE_LOG_LEVEL = logging::file_level_from_wire(1);  // "trace"
  LOG_TRACE("trace-1");
  // Calls dispatch directly to give a target of its own choice. Even an error at the most detailed
  // file level is dropped when it comes from a network library.
  logging::dispatch(Level::Error, "curl::easy", "x.cpp", 1, "dropped");
  logging::flush();

  std::string text = read_file(path);
  EXPECT_EQ(text.find("warn-1"), std::string::npos);
  EXPECT_NE(text.find("error-1"), std::string::npos);
  EXPECT_NE(text.find("[mirn_test::logging][TRACE] trace-1"), std::string::npos);
  EXPECT_EQ(text.find("dropped"), std::string::npos);
  // These are "error-2" and "trace-1". The first two records came before streaming was on, and the
  // curl record is dropped for every output.
  ASSERT_EQ(webview.size(), 2u);
  EXPECT_NE(webview[0].find("error-2"), std::string::npos);

  // The sink writes to the local vector by reference, so it must be gone before the vector is.
  logging::set_webview_sink(nullptr);
  logging::WEBVIEW_LOG_STREAMING = false;
  logging::FILE_LOG_LEVEL = 4;
  logging::install({});
}

TEST(Facility, CaptureSeesEveryLevelAndRedactsSecrets) {
  logging::CaptureSink capture;
  std::string token = "secret-device-token";
  // No output is installed and the level is trace, yet the capture still receives the record.
  LOG_TRACE("token {}", logging::redacted(token));
  auto records = capture.records();
  ASSERT_EQ(records.size(), 1u);
  // "secret-device-token" is 19 bytes long; the log shows its length and none of its text.
  EXPECT_EQ(records[0].message, "token <redacted 19 bytes>");
  EXPECT_EQ(records[0].target, "mirn_test::logging");
  EXPECT_EQ(records[0].file, "tests/logging/facility_test.cpp");
}

// Outside text cannot start a line of its own or flood the log: control characters come
// out escaped and long values are cut at a character boundary with their size noted.
TEST(Facility, OutsideTextIsEscapedAndCut) {
  const std::string thai_run(200, 'a');
  struct Row {
    const char* name;
    // A std::string, not a C string, so that the NUL in "DEL and NUL" counts as text and does not
    // end it.
    std::string text;
    std::string shown;
  };
  const Row rows[] = {
      {"plain", "dark", "dark"},
      {"forged line", "x\n[2026-01-01][00:00:00][mirn_app_lib][ERROR] forged",
       "x\\n[2026-01-01][00:00:00][mirn_app_lib][ERROR] forged"},
      {"terminal escape", "\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
      {"carriage return and tab", "a\rb\tc", "a\\rb\\tc"},
      {"DEL and NUL", std::string("a\x7f") + '\0' + "b", "a\\x7f\\x00b"},
      {"C1 control", "a\xc2\x9b" "31m", "a\\u{9b}31m"},
      {"Thai kept", "มิรน", "มิรน"},
      {"1 MB", std::string(1 << 20, 'y'), std::string(256, 'y') + "… (1048576 bytes)"},
      // 85 Thai letters are 255 bytes: the 86th would pass the limit and is left out whole.
      {"cut between characters", [] {
         std::string t;
         for (int i = 0; i < 100; ++i) t += "ก";
         return t;
       }(),
       [] {
         std::string t;
         for (int i = 0; i < 85; ++i) t += "ก";
         // The note gives the size of the whole value, 100 letters of 3 bytes each, and not the
         // size of what was kept or cut.
         return t + "… (300 bytes)";
       }()},
  };
  for (const auto& row : rows) {
    logging::CaptureSink capture;
    LOG_WARN("value '{}'", logging::outside(row.text));
    ASSERT_EQ(capture.records().size(), 1u) << row.name;
    EXPECT_EQ(capture.records()[0].message, "value '" + row.shown + "'") << row.name;
  }
}

// Whatever a message holds, the file gets one line per record.
TEST(Facility, EveryRecordIsOneLineInTheFile) {
  test_support::TempDir dir;
  auto path = dir.path() / "mirn.log";
  logging::install({ConsoleFilter({{std::nullopt, 0}}), false, path});
  // The text does not go through outside() here, so the escaping must be done for the message as a
  // whole.
  LOG_WARN("first\nsecond\r\x1b[2K");
  LOG_WARN("third");
  logging::flush();
  const std::string text = read_file(path);
  // Two records, two line feeds; an unescaped one inside the first message would make three.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2) << text;
  EXPECT_NE(text.find("[WARN] first\\nsecond\\r\\x1b[2K\n"), std::string::npos) << text;
  logging::install({});
}

// A record is formatted only when some output will take it: at the initial file level
// (debug) a run with no log file, no console directive for the level and no live log
// stream formats nothing.
TEST(Facility, RecordsNobodyTakesAreNeverFormatted) {
  struct Row {
    const char* name;
    bool file;
    // Debug is level 4: a maximum of 3 leaves it out and 4 lets it in.
    std::uint8_t console_max;
    bool webview_sink;
    bool streaming;
    bool capture;
    bool formatted;
  } rows[] = {
      {"no output takes debug", false, 3, false, false, false, false},
      {"the log file", true, 3, false, false, false, true},
      {"the console at debug", false, 4, false, false, false, true},
      {"the live log", false, 3, true, true, false, true},
      {"streaming without a view", false, 3, false, true, false, false},
      {"a view without streaming", false, 3, true, false, false, false},
      {"a capture", false, 3, false, false, true, true},
  };
  for (const auto& row : rows) {
    test_support::TempDir dir;
    std::optional<std::filesystem::path> file;
    if (row.file) file = dir.path() / "mirn.log";
    logging::install({ConsoleFilter({{std::nullopt, row.console_max}}), true, file});
    std::vector<std::string> webview;
    if (row.webview_sink) {
      logging::set_webview_sink([&](Level, std::string_view, std::string_view line) { webview.emplace_back(line); });
    }
    logging::WEBVIEW_LOG_STREAMING = row.streaming;
    // Optional because a capture takes records by merely existing, so it may exist only in the row
    // that tests it.
    std::optional<logging::CaptureSink> capture;
    if (row.capture) capture.emplace();
    int formatted = 0;
    LOG_DEBUG("value {}", Counted{&formatted});
    // Exactly one where an output takes the record, so formatting it twice would fail too.
    EXPECT_EQ(formatted, row.formatted ? 1 : 0) << row.name;
    if (row.file) {
      logging::flush();
      std::ifstream in(*file);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_NE(text.find("[DEBUG] value counted"), std::string::npos) << row.name;
    }
    // The sink and the streaming flag are both needed; the two rows with just one of them expect
    // no formatting.
    if (row.webview_sink && row.streaming) {
      EXPECT_EQ(webview.size(), 1u) << row.name;
    }
    if (capture) {
      EXPECT_TRUE(capture->contains("value counted")) << row.name;
    }
    // Put back in every round: the sink refers to this round's vector, and the next row must start
    // with no output left over.
    logging::set_webview_sink(nullptr);
    logging::WEBVIEW_LOG_STREAMING = false;
    logging::install({});
  }
}

}  // namespace
