// Token messages folded per second: a typical partial (two finals, a tentative tail) on a
// transcript that keeps growing, as during a long dictation.
#include <string>

#include <benchmark/benchmark.h>

#include "stt/transcript.hpp"

namespace {

const std::string MESSAGE =
    R"({"tokens":[{"text":" สวัสดี","start_ms":1200,"end_ms":1480,"confidence":0.97,"is_final":true},)"
    R"({"text":"ครับ","start_ms":1480,"end_ms":1600,"confidence":0.95,"is_final":true},)"
    R"({"text":" วันนี้","start_ms":1600,"end_ms":1800,"confidence":0.61,"is_final":false}],)"
    R"("final_audio_proc_ms":1600,"total_audio_proc_ms":1800})";

void BM_TranscriptApply(benchmark::State& state) {
  stt::Transcript transcript;
  for (auto _ : state) {
    auto applied = transcript.apply(MESSAGE);
    benchmark::DoNotOptimize(applied);
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(MESSAGE.size()));
}
BENCHMARK(BM_TranscriptApply);

}  // namespace

BENCHMARK_MAIN();
