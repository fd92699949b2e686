// A history of 100,000 dictations: a search that has to look at every row (the word is
// rare) and a page of 50 rows from the middle. Each call pays the full hardened open, as
// every history operation does. Targets: search under 10 ms, page under 2 ms (median).
#include <benchmark/benchmark.h>

#include <memory>

#include <fmt/format.h>

#include "managers/history/history_manager.hpp"
#include "sqlite/database.hpp"
#include "support/temp_dir.hpp"

namespace {

constexpr int ROWS = 100'000;

struct Table {
  test_support::TempDir dir;
  std::shared_ptr<managers::history::HistoryManager> manager;

  Table() {
    manager = managers::history::HistoryManager::create(dir.path() / "data").value();
    auto db = sqlite::Database::open(dir.path() / "data/history.db", {}).value();
    (void)db.exec("BEGIN");
    auto insert = db.prepare(
                        "INSERT INTO transcription_history (file_name, timestamp, saved, title, transcription_text, "
                        "post_processed_text, post_process_requested) VALUES (?1, ?2, 0, ?3, ?4, ?5, 1)")
                      .value();
    for (int i = 0; i < ROWS; ++i) {
      insert.reset();
      const std::string text = fmt::format("ประชุมทีมวันที่ {} เรื่องงบประมาณ and the quarterly plan number {}", i % 28, i);
      insert.bind(1, fmt::format("mirn-{}.wav", 1'700'000'000 + i))
          .bind(2, std::int64_t{1'700'000'000} + i)
          .bind(3, std::string_view("November 14, 2023 - 10:13PM"))
          .bind(4, std::string_view(text))
          .bind_optional(
              5, std::optional<std::string>(i % 3 == 0 ? std::optional<std::string>(text + ".") : std::nullopt));
      (void)insert.step();
    }
    (void)db.exec("COMMIT");
  }
};

Table& table() {
  static Table t;
  return t;
}

void BM_SearchRareWord(benchmark::State& state) {
  auto& t = table();
  for (auto _ : state) {
    auto found = t.manager->search_entries("number 99999", 100);
    if (!found || found->size() != 1) state.SkipWithError("search failed");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_SearchRareWord)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

void BM_PageOf50(benchmark::State& state) {
  auto& t = table();
  for (auto _ : state) {
    auto page = t.manager->get_entries_page(ROWS / 2, 50);
    if (!page || page->entries.size() != 50) state.SkipWithError("page failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_PageOf50)->Unit(benchmark::kMillisecond)->Repetitions(9)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
