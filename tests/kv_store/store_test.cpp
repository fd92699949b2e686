// The key-value store: shared per file name, debounced autosave on the injected clock,
// explicit save, and what it does with a file it cannot use.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "fsutil/error_codes.hpp"
#include "fsutil/private_read.hpp"
#include "kv_store/store.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"
#include "utils/error_codes.hpp"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

// The registry comes last because it uses the folder and the clock, and members are destroyed in
// reverse order. Its callback reads the folder anew, so a test can take the folder away after the
// registry is built.
struct Fixture : ::testing::Test {
  test_support::TempDir dir;
  std::optional<std::filesystem::path> folder = dir.path() / "data";
  utils::FakeClock clock;
  kv_store::Registry registry{[this] { return folder; }, clock};

  // Every store opened here has an autosave delay of 100 ms, the figure the clock steps in the
  // tests are measured against.
  std::shared_ptr<kv_store::Store> open(std::string_view name = "s.json") {
    auto store = registry.open(name, 100ms);
    EXPECT_TRUE(store.has_value());
    return *store;
  }
  std::filesystem::path file() const { return *folder / "s.json"; }
  std::string read() const {
    std::ifstream in(file(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  void write(const std::string& text) const {
    std::filesystem::create_directories(*folder);
    std::ofstream(file(), std::ios::binary) << text;
  }
};

TEST_F(Fixture, OneSharedStorePerName) {
  EXPECT_EQ(open("s.json"), open("s.json"));
  EXPECT_NE(open("s.json"), open("t.json"));
  EXPECT_EQ(open("s.json")->path(), file());
  // Without a folder a name not opened before has no place to live, so open answers UNAVAILABLE.
  folder.reset();
  const auto missing = registry.open("u.json", 100ms);
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code, utils::UNAVAILABLE);
}

TEST_F(Fixture, AutosaveWaitsForTheLastChange) {
  auto store = open();
  store->set("b", 1);
  clock.advance(60ms);
  // This change comes at 60 ms and restarts the delay: the first one alone would have been saved
  // at 100 ms, but at 120 ms there is still no file, and the save comes at 160 ms.
  store->set("a", json::array({"x"}));
  clock.advance(60ms);
  EXPECT_FALSE(std::filesystem::exists(file()));
  clock.advance(40ms);
  EXPECT_EQ(read(), "{\n  \"a\": [\n    \"x\"\n  ],\n  \"b\": 1\n}");
  EXPECT_EQ(clock.pending(), 0U);
  EXPECT_FALSE(store->remove("missing"));
  EXPECT_EQ(clock.pending(), 0U) << "removing nothing schedules nothing";
  EXPECT_TRUE(store->remove("a"));
  clock.advance(100ms);
  EXPECT_EQ(read(), "{\n  \"b\": 1\n}");
}

TEST_F(Fixture, SaveWritesAtOnceAndCancelsThePendingAutosave) {
  auto store = open();
  store->set("k", "v");
  // The explicit save takes the waiting autosave off the clock, so the same content is not written
  // a second time later.
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read(), "{\n  \"k\": \"v\"\n}");
  EXPECT_EQ(clock.pending(), 0U);
}

TEST_F(Fixture, ReadsTheFileOnceWithTheLastOfDuplicateKeys) {
  write(R"({"k": 1, "k": 2})");
  auto store = open();
  EXPECT_EQ(store->get("k"), json(2));
  // The file changes behind the store's back, which must not show through, since the store has
  // already loaded its values.
  write(R"({"k": 3})");
  EXPECT_EQ(store->get("k"), json(2)) << "memory, not the file";
}

TEST_F(Fixture, DamagedFileIsSetAsideAndTheStoreStartsEmpty) {
  for (const std::string text : {"not json", "[1]", ""}) {
    // Clearing the folder also removes the copy set aside in the previous round, so the same file
    // name can be expected each time.
    std::filesystem::remove_all(*folder);
    write(text);
    // A registry of its own makes each round read the file again instead of getting a store that
    // is already open under this name.
    kv_store::Registry fresh{[this] { return folder; }, clock};
    auto store = *fresh.open("s.json", 100ms);
    EXPECT_FALSE(store->get("k").has_value());
    EXPECT_FALSE(std::filesystem::exists(file())) << text;
    EXPECT_TRUE(std::filesystem::exists(*folder / "s.corrupt-1700000000.json")) << text;
    // An explicit save writes even when nothing was changed, which leaves a valid empty object in
    // place of the damaged file.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(read(), "{}");
  }
}

TEST_F(Fixture, AFileTooLargeToReadIsSetAsideAndNoneIsEverWritten) {
  // The value alone is as long as the read limit, so the surrounding JSON pushes the file just
  // past it.
  const std::string huge = R"({"k": ")" + std::string(fsutil::DEFAULT_READ_LIMIT, 'x') + R"("})";
  write(huge);
  auto store = open();
  EXPECT_FALSE(store->get("k").has_value());
  EXPECT_EQ(std::filesystem::file_size(*folder / "s.corrupt-1700000000.json"), huge.size());

  store->set("k", "small");
  ASSERT_TRUE(store->save());
  // The same size is refused on the way out, because a file written this large would be set aside
  // at the next start. The refusal leaves the earlier small file untouched.
  store->set("k", std::string(fsutil::DEFAULT_READ_LIMIT, 'x'));
  const auto saved = store->save();
  ASSERT_FALSE(saved.has_value());
  EXPECT_EQ(saved.error().code, utils::TOO_LARGE);
  EXPECT_EQ(read(), "{\n  \"k\": \"small\"\n}") << "the file keeps what it can read back";
}

TEST_F(Fixture, AnythingButAFileInItsPlaceIsSetAsideWholeAndTheStoreStartsEmpty) {
  // A directory now sits under the store's file name; it has to be moved away with its contents
  // before a save can put a file there.
  std::filesystem::create_directories(file());
  std::ofstream(file() / "inside") << "kept";
  auto store = open();
  store->set("k", 1);
  ASSERT_TRUE(store->save());
  EXPECT_EQ(read(), "{\n  \"k\": 1\n}");
  std::ifstream kept(*folder / "s.corrupt-1700000000.json/inside");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "kept");
}

TEST_F(Fixture, FlushWritesOnlyPendingChanges) {
  auto store = open();
  // Nothing has changed yet, so unlike an explicit save this creates no file.
  registry.flush_all();
  EXPECT_FALSE(std::filesystem::exists(file()));
  store->set("k", true);
  registry.flush_all();
  EXPECT_EQ(read(), "{\n  \"k\": true\n}");
}

// One thread changes the value while this one fires the autosaves. A change that arrives during a
// save must still get a save of its own, or the file would end on an older number.
TEST_F(Fixture, AutosavesRacingChangesEndWithTheLastValue) {
  auto store = open();
  constexpr int N = 200;
  std::thread writer([&] {
    for (int i = 0; i < N; ++i) store->set("n", i);
  });
  // Fires whatever autosave is due, on this thread, until the last value is on disk.
  bool reached = false;
  // The bound turns a lost last change into a failed expectation instead of an endless loop.
  for (int rounds = 0; rounds < 100'000 && !reached; ++rounds) {
    clock.advance(100ms);
    reached = std::filesystem::exists(file()) && json::parse(read())["n"] == N - 1;
  }
  writer.join();
  EXPECT_TRUE(reached) << "the last change never reached the file";
  // One more delay lets a leftover autosave fire, which must not put an older value back.
  clock.advance(100ms);
  EXPECT_EQ(json::parse(read())["n"], N - 1);
}

}  // namespace
