// get_settings keeps no parsed copy: every call copies the stored value and reads the
// whole record. This measures that on a full record (every binding, a drawn buddy, a
// year of dictation days), and the text form the pages receive.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include <fmt/format.h>

#include "kv_store/store.hpp"
#include "settings/store.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace {

struct AcceptAll final : settings::HotkeyPolicy {
  settings::HotkeyCheck check(std::string_view proposed, std::string_view) const override {
    return {std::string(proposed), "ok", std::nullopt};
  }
};

settings::AppSettings full_record() {
  settings::AppSettings s = settings::get_default_settings();
  s.custom_words.assign(200, "คำศัพท์เฉพาะ");
  s.mascot_style.pixels.assign(12, "..obshca1234");
  s.mascot_style.accessories = {"hat", "glasses"};
  for (const char* buddy : {"mic", "cat", "ghost", "bot", "custom"}) {
    s.buddy_progress.seen[buddy] = {"wave", "spin", "jump", "sleep", "dance"};
  }
  for (int day = 0; day < 400; ++day) {
    s.dictation_days.words[fmt::format("2025-{:02}-{:02}", 1 + day / 31 % 12, 1 + day % 28)] = 1234;
  }
  s.selected_microphone = "USB Microphone";
  return s;
}

struct Env {
  test_support::TempDir home;
  utils::FakeClock clock;
  kv_store::Registry registry{[this] { return std::optional(home.path()); }, clock};
  AcceptAll policy;
  settings::SettingsStore store{registry, &policy};
};

void BM_GetSettingsFullRecord(benchmark::State& state) {
  Env env;
  if (!env.store.store_settings(full_record())) {
    state.SkipWithError("could not store the record");
    return;
  }
  for (auto _ : state) {
    benchmark::DoNotOptimize(env.store.get_settings());
  }
}
BENCHMARK(BM_GetSettingsFullRecord);

void BM_AppSettingsTextForm(benchmark::State& state) {
  const settings::AppSettings record = full_record();
  for (auto _ : state) {
    benchmark::DoNotOptimize(settings::write_app_settings_text(record));
  }
}
BENCHMARK(BM_AppSettingsTextForm);

}  // namespace
