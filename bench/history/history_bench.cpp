// A history of 100,000 dictations in Thai, English and both (30 to 200 characters, a third
// with a polished copy), searched through the trigram index: rare, absent and common
// phrases in both scripts, a rare phrase by the old scan for comparison, a save, a
// deletion, the purge a deletion leads to, and a page of 50 rows from the middle. Every
// call pays the full hardened open, as every history operation does.
//
// Counters: p50_ms and p99_ms per call, and cpu_p50_ms and cpu_p99_ms, the thread CPU
// time per call; BM_IndexBuild also reports the one-time build of the index over the rows
// and the sizes of the file, the table and the index (MiB). BM_FsyncBeside times one
// rewritten 4 KiB page made durable with fsync in the same folder, the floor of any
// durable save on that disk. Targets: a rare phrase p99 ≤ 5 ms, a save p99 ≤ 2 ms; a page
// under 2 ms.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "managers/history/history_manager.hpp"
#include "sqlite/database.hpp"
#include "support/cpu_time.hpp"
#include "support/temp_dir.hpp"

namespace {

using managers::history::HistoryManager;
using Clock = std::chrono::steady_clock;

constexpr int ROWS = 100'000;
constexpr std::string_view RARE_EN = "zebra crossing permit";
constexpr std::string_view RARE_TH = "ใบอนุญาตทางม้าลาย";
constexpr std::string_view ABSENT_EN = "quantum ledger";
constexpr std::string_view ABSENT_TH = "ดาวเทียมจิ๋ว";
constexpr std::string_view COMMON_EN = "meeting";
constexpr std::string_view COMMON_TH = "ประชุม";

constexpr std::array<std::string_view, 24> EN_WORDS = {
    "the",     "meeting", "budget", "please", "send",    "report", "tomorrow", "customer", "order",  "review",
    "project", "team",    "call",   "after",  "lunch",   "update", "invoice",  "draft",    "sales",  "quarter",
    "check",   "email",   "notes",  "thanks"};
constexpr std::array<std::string_view, 24> TH_WORDS = {
    "ประชุม", "งบประมาณ", "ส่ง",    "รายงาน", "พรุ่งนี้", "ลูกค้า",  "สั่งซื้อ", "ทบทวน", "โครงการ", "ทีม",     "โทร",   "หลัง",
    "อาหาร",  "กลางวัน",  "อัปเดต", "ใบแจ้ง", "หนี้",    "ร่าง",    "ยอดขาย", "ไตรมาส", "ตรวจ",    "อีเมล", "บันทึก", "ขอบคุณ"};

struct Random {
  std::uint64_t state = 0x9E3779B97F4A7C15ULL;
  std::uint64_t next() {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(next() % n); }
};

std::size_t scalars(std::string_view text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// A dictation of 30 to 200 characters: Thai, English, or both; three rows in a hundred
// thousand hold each rare phrase.
std::string dictation(Random& random, int i) {
  const std::size_t target = 30 + random.below(171);
  const auto script = random.below(3);  // 0 Thai, 1 English, 2 both
  std::string text;
  if (i % 33'333 == 1'234) text = fmt::format("{} {} ", RARE_EN, RARE_TH);
  while (scalars(text) < target) {
    const bool thai = script == 0 || (script == 2 && random.below(2) == 0);
    const auto word = thai ? TH_WORDS[random.below(TH_WORDS.size())] : EN_WORDS[random.below(EN_WORDS.size())];
    text += word;
    if (!thai || random.below(3) == 0) text += ' ';
  }
  return text;
}

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

// Wall-clock and thread CPU time per call: the first holds the waits for the disk and, on
// a loaded machine, for a core; the second only what the code itself ran.
struct Latencies {
  struct Mark {
    Clock::time_point wall;
    std::chrono::nanoseconds cpu;
  };
  std::vector<double> ms;
  std::vector<double> cpu_ms;
  static Mark mark() { return {Clock::now(), bench_support::thread_cpu()}; }
  void add(const Mark& started) {
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - started.wall).count());
    cpu_ms.push_back(std::chrono::duration<double, std::milli>(bench_support::thread_cpu() - started.cpu).count());
  }
  void report(benchmark::State& state) {
    if (ms.empty()) return;
    bench_support::report_tails(state, "", ms, "ms");
    bench_support::report_tails(state, "cpu_", cpu_ms, "ms");
  }
};

// Jobs the manager hands to the blocking pool wait here, so a deletion is timed without
// the purge it leads to, and the purge can be timed on its own.
struct HeldJobs {
  std::deque<std::function<void()>> jobs;
  void run_all() {
    while (!jobs.empty()) {
      auto job = std::move(jobs.front());
      jobs.pop_front();
      job();
    }
  }
};

struct Table {
  test_support::TempDir dir;
  HeldJobs held;
  std::shared_ptr<HistoryManager> manager;
  double build_s = 0;

  std::filesystem::path db_path() const { return dir.path() / "data/history.db"; }

  Table() {
    // Rows written by a build without the index: the timed start-up below then builds it
    // as a first start of this build would, only here at once instead of in the background.
    (void)HistoryManager::create(dir.path() / "data").value();
    auto db = sqlite::Database::open(db_path(), {}).value();
    (void)db.exec(
        "DROP TRIGGER history_search_insert; DROP TRIGGER history_search_delete; "
        "DROP TRIGGER history_search_update; DROP TABLE history_search; DROP TABLE history_search_state;");
    fill(db);
    const auto started = Clock::now();
    managers::history::HistoryDeps at_once;
    at_once.spawn_blocking = [](std::function<void()> job) {
      job();
      return true;
    };
    (void)HistoryManager::create(dir.path() / "data", at_once).value();
    build_s = std::chrono::duration<double>(Clock::now() - started).count();
    managers::history::HistoryDeps deps;
    deps.settings = [] {
      settings::AppSettings s;
      s.recording_retention_period = settings::RecordingRetentionPeriod::Never;
      return s;
    };
    deps.spawn_blocking = [this](std::function<void()> job) {
      held.jobs.push_back(std::move(job));
      return true;
    };
    manager = HistoryManager::create(dir.path() / "data", deps).value();
  }

  static void fill(sqlite::Database& db) {
    Random random;
    (void)db.exec("BEGIN");
    auto insert = db.prepare(
                        "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
                        "post_processed_text, post_process_requested) VALUES (?1, ?2, 0, ?3, ?4, ?5, 1)")
                      .value();
    for (int i = 0; i < ROWS; ++i) {
      insert.reset();
      const std::string text = dictation(random, i);
      insert.bind(1, fmt::format("mirn-{}.wav", 1'700'000'000 + i))
          .bind(2, std::int64_t{1'700'000'000} + i)
          .bind(3, std::string_view("November 14, 2023 - 10:13PM"))
          .bind(4, std::string_view(text))
          .bind_optional(5, i % 3 == 0 ? std::optional<std::string>(text + " (แก้แล้ว)") : std::nullopt);
      (void)insert.step();
    }
    (void)db.exec("COMMIT");
  }

  std::int64_t query(const char* sql) const {
    auto db = sqlite::Database::open(db_path(), {}).value();
    return db.query_int(sql).value_or(-1);
  }
};

Table& table() {
  static Table t;
  return t;
}

void search(benchmark::State& state, std::string_view phrase, std::size_t expected) {
  auto& t = table();
  Latencies latencies;
  for (auto _ : state) {
    const auto started = Latencies::mark();
    auto found = t.manager->search_entries(std::string(phrase), 100);
    latencies.add(started);
    if (!found || found->size() != expected) state.SkipWithError("unexpected answer");
    benchmark::DoNotOptimize(found);
  }
  latencies.report(state);
}

void BM_IndexBuild(benchmark::State& state) {
  auto& t = table();
  for (auto _ : state) benchmark::DoNotOptimize(t.build_s);
  state.counters["build_s"] = t.build_s;
  state.counters["file_mib"] = mib(static_cast<std::int64_t>(std::filesystem::file_size(t.db_path())));
  state.counters["table_mib"] =
      mib(t.query("SELECT SUM(pgsize) FROM dbstat WHERE name = 'transcription_history'"));
  state.counters["index_mib"] = mib(t.query("SELECT SUM(pgsize) FROM dbstat WHERE name LIKE 'history_search%'"));
}
BENCHMARK(BM_IndexBuild)->Iterations(1);

void BM_SearchRareEnglish(benchmark::State& state) { search(state, RARE_EN, 3); }
BENCHMARK(BM_SearchRareEnglish)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchRareThai(benchmark::State& state) { search(state, RARE_TH, 3); }
BENCHMARK(BM_SearchRareThai)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchAbsentEnglish(benchmark::State& state) { search(state, ABSENT_EN, 0); }
BENCHMARK(BM_SearchAbsentEnglish)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchAbsentThai(benchmark::State& state) { search(state, ABSENT_TH, 0); }
BENCHMARK(BM_SearchAbsentThai)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchCommonEnglish(benchmark::State& state) { search(state, COMMON_EN, 100); }
BENCHMARK(BM_SearchCommonEnglish)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_SearchCommonThai(benchmark::State& state) { search(state, COMMON_TH, 100); }
BENCHMARK(BM_SearchCommonThai)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same rare Thai phrase read by the scan of every row (as before the index): the
// state row says the index is still being built while this runs.
void BM_SearchRareThaiByScan(benchmark::State& state) {
  auto& t = table();
  auto db = sqlite::Database::open(t.db_path(), {}).value();
  (void)db.exec("UPDATE history_search_state SET backlog = 1");
  search(state, RARE_TH, 3);
  (void)db.exec("UPDATE history_search_state SET backlog = 0");
}
BENCHMARK(BM_SearchRareThaiByScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_Save(benchmark::State& state) {
  auto& t = table();
  Random random;
  Latencies latencies;
  int i = 0;
  for (auto _ : state) {
    const auto text = dictation(random, ++i);
    const auto started = Latencies::mark();
    auto saved = t.manager->save_entry("mirn-1.wav", text, true, std::nullopt, std::nullopt);
    latencies.add(started);
    if (!saved) state.SkipWithError("save failed");
  }
  latencies.report(state);
}
BENCHMARK(BM_Save)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_FsyncBeside(benchmark::State& state) {
  auto& t = table();
  const auto path = t.dir.path() / "fsync-probe";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    state.SkipWithError("cannot create the probe file");
    return;
  }
  const std::string page(4096, 'x');
  Latencies latencies;
  for (auto _ : state) {
    const auto started = Latencies::mark();
    const bool ok = ::pwrite(fd, page.data(), page.size(), 0) == static_cast<ssize_t>(page.size()) && ::fsync(fd) == 0;
    latencies.add(started);
    if (!ok) state.SkipWithError("write or fsync failed");
  }
  ::close(fd);
  latencies.report(state);
}
BENCHMARK(BM_FsyncBeside)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Deletes the oldest rows one by one; the purge each leads to waits (see BM_Purge).
void BM_Delete(benchmark::State& state) {
  auto& t = table();
  Latencies latencies;
  std::int64_t id = 0;
  for (auto _ : state) {
    const auto started = Latencies::mark();
    auto deleted = t.manager->delete_entry(++id);
    latencies.add(started);
    if (!deleted) state.SkipWithError("delete failed");
  }
  latencies.report(state);
  t.held.run_all();
}
BENCHMARK(BM_Delete)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One deletion and the index rewrite that removes what it left (on the blocking pool in
// the app; coalesced, so a burst of deletions costs one).
void BM_Purge(benchmark::State& state) {
  auto& t = table();
  Latencies latencies;
  std::int64_t id = 50'000;
  for (auto _ : state) {
    if (!t.manager->delete_entry(++id)) state.SkipWithError("delete failed");
    const auto started = Latencies::mark();
    t.held.run_all();
    latencies.add(started);
  }
  latencies.report(state);
}
BENCHMARK(BM_Purge)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PageOf50(benchmark::State& state) {
  auto& t = table();
  Latencies latencies;
  for (auto _ : state) {
    const auto started = Latencies::mark();
    auto page = t.manager->get_entries_page(ROWS / 2, 50);
    latencies.add(started);
    if (!page || page->entries.size() != 50) state.SkipWithError("page failed");
    benchmark::DoNotOptimize(page);
  }
  latencies.report(state);
}
BENCHMARK(BM_PageOf50)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
