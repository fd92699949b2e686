// The history file on disk: folders and modes, the hardened open, schema steps from every
// older version, the conversion of older bookkeeping, and the one-time privacy purge.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <fstream>

#include "logging/facility.hpp"
#include "managers/history/database.hpp"
#include "managers/history/history_fixture.hpp"

namespace {

using history_test::Env;
using history_test::mode_of;
using managers::history::open_db;

// The table as each older schema version left it, with one row.
const char* const OLDER_SCHEMAS[] = {
    "",
    "CREATE TABLE transcription_history (id INTEGER PRIMARY KEY AUTOINCREMENT, file_name TEXT NOT NULL, "
    "timestamp INTEGER NOT NULL, saved BOOLEAN NOT NULL DEFAULT 0, title TEXT NOT NULL, transcription_text TEXT "
    "NOT NULL); INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text) VALUES "
    "('mirn-1.wav', 1, 1, 'old', 'สวัสดีครับ');",
    "ALTER TABLE transcription_history ADD COLUMN post_processed_text TEXT;",
    "ALTER TABLE transcription_history ADD COLUMN post_process_prompt TEXT;",
};

// Joins steps 1 to version and then stamps user_version, so version 2 gives the table, its row and
// post_processed_text, marked as 2. Version 0 gives only the stamp, because entry 0 is empty. The
// list of steps ends at 3, so a larger version would read past it.
std::string older_schema(int version) {
  std::string sql;
  for (int v = 1; v <= version; ++v) sql += OLDER_SCHEMAS[v];
  return sql + "PRAGMA user_version = " + std::to_string(version) + ";";
}

TEST(HistoryDatabase, FreshInstallMakesPrivateFoldersFileAndMarker) {
  Env env;
  logging::CaptureSink logs;
  ::umask(022);
  // With the umask at 022, a folder made with the default 0777 would come out as 0755 and a file
  // made with 0666 as 0644, so the modes checked below are not the umask's doing.
  ASSERT_TRUE(env.start());
  // Every folder created on the way is private, not only the last one.
  for (auto p : {env.dir.path() / "Library", env.dir.path() / "Library/Application Support", env.app_data,
                 env.app_data / "recordings"}) {
    EXPECT_EQ(mode_of(p), 0700u) << p;
  }
  EXPECT_EQ(mode_of(env.db_path()), 0600u);
  EXPECT_EQ(mode_of(env.app_data / "history.privacy-v1"), 0600u);
  EXPECT_EQ(std::filesystem::file_size(env.app_data / "history.privacy-v1"), 0u);
  EXPECT_EQ(env.query("PRAGMA user_version"), 4);
  EXPECT_TRUE(logs.contains("Database migrated from version 0 to 4"));
  // Six columns come from the first step, two from the next two steps and one,
  // post_process_requested, from the fourth: 6 + 2 + 1 = 9.
  EXPECT_EQ(env.query("SELECT COUNT(*) FROM pragma_table_info('transcription_history')"), 9);

  // A second start finds nothing to do and does not rewrite the file again.
  logs.clear();
  // The test holds no manager from the first start, so this one works from what is on disk. The
  // log had to be cleared first, since the earlier migration line would fail the check for
  // "migrated".
  ASSERT_TRUE(env.start());
  EXPECT_TRUE(logs.contains("Database already at latest version 4"));
  EXPECT_FALSE(logs.contains("migrated"));
}

TEST(HistoryDatabase, ExistingWideFoldersAndFileAreNarrowed) {
  Env env;
  std::filesystem::create_directories(env.app_data / "recordings");
  ::chmod(env.app_data.c_str(), 0755);
  ::chmod((env.app_data / "recordings").c_str(), 0777);
  // SQLite reads a file of zero bytes as an empty database with user_version 0, so this file can
  // be migrated like a new one.
  std::ofstream(env.db_path()).close();
  ::chmod(env.db_path().c_str(), 0644);
  ASSERT_TRUE(env.start());
  EXPECT_EQ(mode_of(env.app_data), 0700u);
  EXPECT_EQ(mode_of(env.app_data / "recordings"), 0700u);
  EXPECT_EQ(mode_of(env.db_path()), 0600u);
}

TEST(HistoryDatabase, OpenRefusesWhatIsNotAPlainFileWithoutWaiting) {
  struct Row {
    const char* name;
    std::function<void(const std::filesystem::path& db, const std::filesystem::path& other)> make;
    const char* code;
  } rows[] = {
      {"link to a valid database",
       [](auto& db, auto& other) {
         // The link leads to a database that opens, so the refusal must come from the link and not
         // from the contents behind it.
         ASSERT_TRUE(open_db(other));
         std::filesystem::create_symlink(other, db);
       },
       "io"},
      {"named pipe without a reader", [](auto& db, auto&) { ASSERT_EQ(::mkfifo(db.c_str(), 0600), 0); }, "io"},
      {"folder", [](auto& db, auto&) { std::filesystem::create_directory(db); }, "io"},
  };
  for (const auto& row : rows) {
    test_support::TempDir dir;
    auto db = dir.path() / "history.db";
    auto other = dir.path() / "elsewhere.db";
    // A failed ASSERT inside make leaves only the lambda, and the loop would still go on to
    // open_db.
    row.make(db, other);
    // A plain read-only open of a named pipe blocks until a writer appears. Waiting would
    // therefore hang the test here instead of failing an assertion.
    auto opened = open_db(db);
    ASSERT_FALSE(opened) << row.name;
    EXPECT_FALSE(opened.error().detail.empty()) << row.name;
    // Nothing was created or changed at the refused path.
    EXPECT_NE(std::filesystem::symlink_status(db).type(), std::filesystem::file_type::regular) << row.name;
  }
  // The first path has no folder part and the second no file name, and both are turned down with
  // the same fixed text.
  EXPECT_EQ(open_db("history.db").error().detail, "Invalid History path");
  EXPECT_EQ(open_db("/").error().detail, "Invalid History path");
}

TEST(HistoryDatabase, ALinkedDatabaseIsSetAsideAndALinkedFolderWorks) {
  Env env;
  ASSERT_TRUE(env.start());
  auto real = env.dir.path() / "real.db";
  std::filesystem::rename(env.db_path(), real);
  std::filesystem::create_symlink(real, env.db_path());
  std::vector<std::filesystem::path> told;
  auto deps = env.deps();
  deps.set_aside = [&told](const std::filesystem::path& kept) { told.push_back(kept); };
  ASSERT_TRUE(managers::history::HistoryManager::create(env.app_data, deps));
  // The link itself moved under the dated name; what it leads to is left alone.
  const auto kept = env.app_data / ("history.corrupt-" + std::to_string(history_test::MARCH_5_1507) + ".db");
  // Comparing the whole list also proves that there was exactly one call. The name carries the
  // fake clock's seconds, here history.corrupt-1772698020.db.
  EXPECT_EQ(told, std::vector<std::filesystem::path>{kept});
  EXPECT_EQ(std::filesystem::read_symlink(kept), real);
  // symlink_status does not follow links, so this holds only if a real new file took the link's
  // place.
  EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(env.db_path())));
  // The first database returns to its usual path so that the second half runs on a plain file
  // again.
  std::filesystem::remove(env.db_path());
  std::filesystem::rename(real, env.db_path());

  // Only the last component must not be a link: a data folder reached through one works.
  auto via = env.dir.path() / "via";
  std::filesystem::create_directory_symlink(env.app_data, via);
  auto linked = managers::history::HistoryManager::create(via, env.deps());
  ASSERT_TRUE(linked);
  EXPECT_TRUE((*linked)->save_entry("mirn-1.wav", "ผ่านลิงก์", true, std::nullopt, std::nullopt));
  // Read through the direct path, the one row shows that both paths reach the same file.
  EXPECT_EQ(env.ids().size(), 1u);
}

// Damage reported while in use is checked against the whole file at the next start: a
// file that reads whole keeps every row and stays where it is.
TEST(HistoryDatabase, ReportedDamageTheFileDoesNotShowKeepsTheHistory) {
  Env env;
  ASSERT_TRUE(env.start());
  env.insert(0, "ยังอ่านได้");
  // The report shows on disk as a marker file beside the database. The next create acts on it and,
  // with the file whole, removes it without calling set_aside.
  managers::history::note_damage(env.db_path());
  const auto marker = env.app_data / "history.damaged";
  ASSERT_TRUE(std::filesystem::is_regular_file(marker));
  std::vector<std::filesystem::path> told;
  auto deps = env.deps();
  deps.set_aside = [&told](const std::filesystem::path& kept) { told.push_back(kept); };
  ASSERT_TRUE(managers::history::HistoryManager::create(env.app_data, deps));
  EXPECT_TRUE(told.empty());
  EXPECT_EQ(env.ids().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(HistoryDatabase, EveryOlderVersionMigratesAndKeepsItsRows) {
  for (int version = 0; version <= 3; ++version) {
    Env env;
    std::filesystem::create_directories(env.app_data);
    // exec can create the file, but SQLite makes no folders, which is why create_directories comes
    // first.
    env.exec(older_schema(version));
    ASSERT_TRUE(env.start()) << version;
    EXPECT_EQ(env.query("PRAGMA user_version"), 4) << version;
    // Reading through a second manager shows that the migrated file also opens as a finished one,
    // not only in the start that changed it.
    auto manager = env.start();
    auto page = manager->get_entries_page(std::nullopt, std::nullopt);
    ASSERT_TRUE(page) << version;
    // Version 0 has no table and so no row to carry over; the checks below would index an empty
    // list.
    if (version == 0) {
      EXPECT_TRUE(page->entries.empty());
      continue;
    }
    ASSERT_EQ(page->entries.size(), 1u) << version;
    const auto& row = page->entries[0];
    EXPECT_EQ(row.transcription_text, "สวัสดีครับ");
    EXPECT_TRUE(row.saved);
    EXPECT_FALSE(row.post_processed_text);
    EXPECT_FALSE(row.post_process_requested) << "rows from before the flag read as not requested";
  }
}

TEST(HistoryDatabase, OlderBookkeepingIsConverted) {
  // The old table counts only while user_version is 0: with 3 stamped and two legacy rows, the
  // start goes on from 3. The count comes from the version values of successful rows, not from the
  // number of rows. In the last case 4294967300 is 2^32 + 4, which cut to 32 bits would be 4 and
  // pass for an up-to-date file; held at INT_MAX, 2147483647, it is refused instead.
  struct Row {
    const char* name;
    int schema;          // steps already in the file
    const char* legacy;  // rows of the old bookkeeping table: (version, success)
    int user_version;
    bool starts;
    const char* log;
  } rows[] = {
      {"all four recorded", 4, "(1,1),(2,1),(3,1),(4,1)", 0, true,
       "Migration tracking converted: user_version set to 4"},
      {"two recorded, two to run", 2, "(1,1),(2,1)", 0, true, "Database migrated from version 2 to 4"},
      {"a failed step is not counted", 2, "(1,1),(2,1),(3,0)", 0, true, "user_version set to 2"},
      {"already converted", 3, "(1,1),(2,1)", 3, true, "Database migrated from version 3 to 4"},
      {"empty bookkeeping runs every step", 0, "", 0, true, "Database migrated from version 0 to 4"},
      {"a newer file stops the start", 4, "", 5, false, nullptr},
      {"a negative version is damage", 4, "", -5, false, nullptr},
      {"the lowest version is damage", 4, "", INT_MIN, false, nullptr},
      {"a negative version is not converted", 2, "(1,1),(2,1)", -1, false, nullptr},
      {"a legacy count past 32 bits does not wrap", 4, "(4294967300,1)", 0, false, nullptr},
  };
  for (const auto& row : rows) {
    Env env;
    std::filesystem::create_directories(env.app_data);
    // OLDER_SCHEMAS ends at 3, so a schema of 4 is built from three steps plus its last column,
    // added by hand just below.
    std::string sql = older_schema(row.schema < 4 ? row.schema : 3);
    if (row.schema == 4)
      sql += "ALTER TABLE transcription_history ADD COLUMN post_process_requested BOOLEAN NOT NULL DEFAULT 0;";
    sql += "CREATE TABLE \"" + std::string(managers::history::LEGACY_MIGRATIONS_TABLE) +
           "\" (version INTEGER, success BOOLEAN);";
    // An empty list would leave VALUES with nothing after it, which is a syntax error, so the
    // table then stays without rows.
    if (*row.legacy)
      sql += "INSERT INTO \"" + std::string(managers::history::LEGACY_MIGRATIONS_TABLE) +
             "\" (version, success) VALUES " + row.legacy + ";";
    sql += "PRAGMA user_version = " + std::to_string(row.user_version) + ";";
    env.exec(sql);
    logging::CaptureSink logs;
    auto made = managers::history::HistoryManager::create(env.app_data, env.deps());
    EXPECT_EQ(bool(made), row.starts) << row.name;
    if (!row.starts) {
      EXPECT_FALSE(made.error().detail.empty()) << row.name;
      // A refused file keeps its own count; an oversized legacy one saturates, never wraps.
      EXPECT_EQ(env.query("PRAGMA user_version"), row.user_version != 0 ? row.user_version : INT_MAX) << row.name;
      // Refused rows have a null log, so they must not reach the contains call below.
      continue;
    }
    EXPECT_EQ(env.query("PRAGMA user_version"), 4) << row.name;
    // A count taken too low would add a column twice, which SQLite refuses, and one taken too high
    // would leave a column out, so nine columns prove the right starting step.
    EXPECT_EQ(env.query("SELECT COUNT(*) FROM pragma_table_info('transcription_history')"), 9) << row.name;
    EXPECT_TRUE(logs.contains(row.log)) << row.name;
  }
}

TEST(HistoryDatabase, PurgeWaitsForABusyFileAndRunsAgainNextStart) {
  Env env;
  std::filesystem::create_directories(env.app_data);
  // A file left in write-ahead-log mode with another reader holding a snapshot: the
  // checkpoint cannot finish.
  env.exec(older_schema(3) + "PRAGMA journal_mode = WAL;");
  auto reader = env.raw();
  // BEGIN alone takes no snapshot in SQLite; the first read does, so the SELECT has to follow it.
  ASSERT_TRUE(reader.exec("BEGIN; SELECT COUNT(*) FROM transcription_history;"));
  auto holder = reader.prepare("SELECT * FROM transcription_history");
  ASSERT_TRUE(holder && holder->step());
  logging::CaptureSink logs;
  // The start succeeds although the cleanup could not finish: write-ahead logging lets the
  // migration commit beside the reader. The absent marker shows that the work is still due.
  ASSERT_TRUE(env.start());
  const auto marker = env.app_data / "history.privacy-v1";
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_TRUE(logs.contains("History legacy-page cleanup deferred; will retry next launch"));
  // The statement is reset before COMMIT because SQLite keeps a read transaction open while a read
  // statement is pending.
  holder->reset();
  ASSERT_TRUE(reader.exec("COMMIT"));
  ASSERT_TRUE(env.start());
  EXPECT_TRUE(std::filesystem::exists(marker));
}

// create succeeds without a folder, so the lack of one shows as an error from the operations
// called here and not as a failed start.
TEST(HistoryDatabase, NoDataFolderGivesAManagerWhoseOperationsFail) {
  auto made = managers::history::HistoryManager::create(std::nullopt);
  ASSERT_TRUE(made);
  EXPECT_FALSE((*made)->get_entries_page(std::nullopt, 10));
  EXPECT_FALSE((*made)->cleanup_old_entries());
}

}  // namespace
