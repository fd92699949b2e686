// pet_extra_strip runs inside the bridge's dispatch on the main thread, so one call must
// stay well inside a frame: a 1 MiB strip is read whole and answered as a data URL
// (target: at most 10 ms).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "roam/extras/store.hpp"
#include "support/temp_dir.hpp"

namespace {

void BM_StripAsDataUrl1MiB(benchmark::State& state) {
  test_support::TempDir home;
  const auto folder = home.path() / "pet-extras" / "orange";
  std::filesystem::create_directories(folder);
  std::string bytes = "RIFF\x10\x10\x10\x10WEBP";
  bytes.resize(1024 * 1024, '\x5a');
  std::ofstream(folder / "orange-sit~yawn.webp", std::ios::binary) << bytes;
  roam::extras::ExtrasStore store({.app_data = [&home] { return std::optional(home.path()); },
                                   .emit = [](std::string_view, const std::string&) {}});
  for (auto _ : state) {
    auto url = store.strip("orange", "orange-sit~yawn.webp");
    if (!url) {
      state.SkipWithError(url.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(url);
  }
}
BENCHMARK(BM_StripAsDataUrl1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
