// The SQLite binding: a connection opens only the file its caller checked, statements
// are reused, and SQLite's own messages come back as error details.
#include "sqlite/database.hpp"

#include <sys/stat.h>

#include <fstream>

#include <gtest/gtest.h>

#include "sqlite/error_codes.hpp"
#include "support/temp_dir.hpp"

namespace {

// Device and inode number together identify a file whatever its path. The check is non-fatal
// because ASSERT cannot be used in a function that returns a value; after a failed stat the
// identity is made of zeros.
sqlite::FileIdentity identity_of(const std::filesystem::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

TEST(SqliteDatabase, OpensOnlyTheFileTheCallerChecked) {
  test_support::TempDir dir;
  const auto db_path = dir.path() / "a.db";
  const auto other = dir.path() / "b.db";
  // Both files must exist to have an identity. SQLite accepts an empty file as an empty database.
  std::ofstream(db_path).close();
  std::ofstream(other).close();
  // The swap is simulated from the other side: the path stays the same, and the identity expected
  // for it is that of another file.
  struct Row {
    const char* name;
    sqlite::FileIdentity expected;
    bool opens;
  } rows[] = {
      {"the checked file", identity_of(db_path), true},
      {"a file swapped in after the check", identity_of(other), false},
  };
  for (const auto& row : rows) {
    sqlite::OpenOptions options;
    options.expect = row.expected;
    auto db = sqlite::Database::open(db_path, options);
    EXPECT_EQ(bool(db), row.opens) << row.name;
    if (!db) {
      EXPECT_EQ(db.error().code, sqlite::IDENTITY_MISMATCH) << row.name;
    }
  }
  // A second connection while the first is open (SQLite may share its descriptor).
  sqlite::OpenOptions options;
  options.expect = identity_of(db_path);
  auto first = sqlite::Database::open(db_path, options);
  ASSERT_TRUE(first);
  // Leaves a write transaction open, so the next opens happen while this connection is in the
  // middle of its work.
  ASSERT_TRUE(first->exec("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1);"));
  auto second = sqlite::Database::open(db_path, options);
  EXPECT_TRUE(second);
  options.expect = identity_of(other);
  // The identity check must also refuse when the process already has the right file open.
  EXPECT_FALSE(sqlite::Database::open(db_path, options));
  // The earlier transaction must survive both the successful and the refused open.
  ASSERT_TRUE(first->exec("COMMIT"));
}

TEST(SqliteDatabase, LinksAreRefusedAndErrorsCarrySqlitesText) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "real.db").close();
  std::filesystem::create_symlink(dir.path() / "real.db", dir.path() / "link.db");
  // Refused even though the link leads to a usable database and no identity was asked for.
  EXPECT_FALSE(sqlite::Database::open(dir.path() / "link.db", {}));

  auto db = sqlite::Database::open(dir.path() / "real.db", {});
  ASSERT_TRUE(db);
  auto bad = db->prepare("SELEKT 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, sqlite::SQLITE_ERROR_CODE);
  EXPECT_EQ(bad.error().detail, "near \"SELEKT\": syntax error");
  // A query without rows is an error of its own, so it cannot be mistaken for a result of 0.
  EXPECT_EQ(db->query_int("SELECT 1 WHERE 0").error().detail, "Query returned no rows");

  ASSERT_TRUE(db->exec("CREATE TABLE t (x TEXT)"));
  auto insert = db->prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(insert);
  for (std::optional<std::string> v :
       {std::optional<std::string>("ไทย"), std::optional<std::string>(), std::optional<std::string>("")}) {
    // SQLite refuses to bind to a statement that has been stepped and not reset. A reset keeps the
    // earlier values, so the missing value must be bound as NULL explicitly; otherwise the second
    // row would repeat the Thai text.
    insert->reset();
    insert->bind_optional(1, v);
    ASSERT_TRUE(insert->step());
  }
  // One row for each of the three values: NULL and the empty string have to remain distinct.
  EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM t WHERE x IS NULL").value(), 1);
  EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM t WHERE x = 'ไทย'").value(), 1);
  EXPECT_EQ(db->query_int("SELECT COUNT(*) FROM t WHERE x = ''").value(), 1);
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(SqliteErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(sqlite::IDENTITY_MISMATCH, "identity_mismatch");
}
