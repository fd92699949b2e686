/*
 * Times one request through the bridge dispatcher up to its reply callback, for a built-in command
 * and for an unregistered name. The executor given to the dispatcher runs work inline, so such
 * work is timed on the benchmark thread.
 */
#include <atomic>
#include <string>

#include <benchmark/benchmark.h>

#include "bridge/builtin_handlers.hpp"
#include "bridge/dispatcher.hpp"

namespace {

void BM_DispatchSetUpdateDownloaded(benchmark::State& state) {
  std::atomic<bool> flag{false};
  bridge::Dispatcher dispatcher([](std::function<void()> work) { work(); });
  bridge::install_builtin_handlers(dispatcher, flag);
  std::size_t bytes = 0;
  for (auto _ : state) {
    dispatcher.handle({"main", "set_update_downloaded", R"({"downloaded":true})",
                       [&bytes](bool, const std::string& json) { bytes += json.size(); }});
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DispatchSetUpdateDownloaded);

// No built-in handlers are installed here, so this measures the cost of the refusal alone.
void BM_DispatchUnknownName(benchmark::State& state) {
  bridge::Dispatcher dispatcher([](std::function<void()> work) { work(); });
  std::size_t bytes = 0;
  for (auto _ : state) {
    dispatcher.handle({"main", "notes_lists", "{}", [&bytes](bool, const std::string& json) { bytes += json.size(); }});
  }
  benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_DispatchUnknownName);

}  // namespace
