// One live dictation's way from the key release to the delivery call: the extra recording
// buffer, closing the stream, the speech service's final answer, the polish call, the
// history write and the hand-off to the main thread, against stand-in services that answer
// at once over TLS on loopback.
//
// Specified waits: the extra recording buffer after the release (the setting
// `extra_recording_buffer_ms`, waited out here as the recording manager does) is the only
// one on this road, and the only time subtracted: "p50_us" and "p99_us" are the release to
// delivery time minus that setting (target: p99 under 20000). The 200 ms grace lies before
// the release. "buffer_us" reports the subtracted wait.
//
// The history row is committed to a real SQLite file in a temporary folder before the
// hand-off; on a busy disk that commit's fsync dominates the tail. TMPDIR=/dev/shm measures
// the pipeline without the disk.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "api/api.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/core.hpp"
#include "pipeline/host.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "queue/queue.hpp"
#include "settings/app_settings.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;

// The capture worker's frames: 512 samples of 16 kHz audio every 32 ms.
constexpr std::size_t FRAME_SAMPLES = 512;
constexpr auto FRAME_TIME = 32ms;

// A host that delivers at once and notes when.
class TimingHost final : public pipeline::Host {
 public:
  void emit(std::string_view, std::string) override {}
  void show_notice(const std::string&) override {}
  void set_offline(bool) override {}
  void show_listening_overlay(bool) override {}
  void hide_recording_overlay() override {}
  void set_tray(pipeline::Tray) override {}
  void show_done(const std::string&, bool) override {}
  void show_copy_notice(const std::string&, const std::string&, bool) override {}
  void cancel_current_operation() override {}
  void abort_generations() override {}
  void show_main_window() override {}
  bool accessibility_trusted() override { return true; }
  bool in_app_try() override { return false; }
  bool pet_widget_session() override { return false; }
  void pet_dictation_done() override {}
  bool polish_off() override { return false; }
  bool chord_interrupted() override { return false; }
  std::optional<std::string> update_ready() override { return std::nullopt; }
  void record_event(telemetry::TelemetryEvent) override {}
  bool post_to_main(std::function<void()> fn) override {
    fn();
    return true;
  }
  void force_stop() override {}
  void notify_processing_finished() override {
    std::lock_guard lock(mutex_);
    finished_ = true;
    changed_.notify_all();
  }
  bool focused_is_secure() override { return false; }
  std::optional<std::string> capture_context(const delivery::CapturedDestination&) override { return std::nullopt; }
  std::optional<std::string> selected_text(const delivery::Destination&) override { return std::nullopt; }
  bool destination_ready(const delivery::Destination&) override { return false; }
  // The recording manager's stop: the microphone goes on for the extra buffer, its frames
  // reaching the stream as the capture worker delivers them, then the recording ends.
  std::optional<std::vector<float>> stop_recording(const std::string&, std::uint64_t) override {
    const auto end = std::chrono::steady_clock::now() + buffer;
    const std::vector<float> frame(FRAME_SAMPLES, 0.1F);
    for (auto next = std::chrono::steady_clock::now(); next < end; next += FRAME_TIME) {
      std::this_thread::sleep_until(next);
      router->push(frame);
    }
    std::this_thread::sleep_until(end);
    return std::vector<float>(8'000, 0.1F);
  }
  std::uint64_t cancel_generation() override { return 0; }
  bool is_recording() override { return false; }
  std::optional<std::string> expand_snippet(const std::string&, const std::string&) override { return std::nullopt; }
  pipeline::Delivered deliver(pipeline::DeliverArgs) override {
    delivered_at = std::chrono::steady_clock::now();
    return pipeline::Delivered::Pasted;
  }
  void write_clipboard(const std::string&) override {}
  void record_paste(const std::string&, std::uint64_t, bool) override {}

  void reset() {
    std::lock_guard lock(mutex_);
    finished_ = false;
  }
  void wait_finished() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, 10s, [this] { return finished_; });
  }
  std::chrono::steady_clock::time_point delivered_at{};
  std::chrono::milliseconds buffer{0};
  pipeline::StreamRouter* router = nullptr;

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool finished_ = false;
};

void BM_KeyReleaseToDelivery(benchmark::State& state) {
  test_support::TempDir home;
  platform::sim::SimKeychain keychain;
  platform::sim::SimIdentity identity{{.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666"}};
  SpeechScript script;
  script.on_finalize = {SpeechAction::text(
      R"({"tokens":[{"text":"hello there","is_final":true},{"text":"<fin>","is_final":true}]})")};
  script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
  SpeechStandin speech(script);
  test_support::standins::WebStandin web;
  web.set("POST", "/api/stt/session",
          {.body = R"({"session_id":"s","transport":"stream","api_key":"k","max_seconds":300,"ws_url":")" +
                   speech.url() + "\"}"});
  runtime::Runtime rt;
  api::Api api(api::ApiDeps{.rt = rt,
                            .keychain = keychain,
                            .identity = identity,
                            .private_dir = [&home]() -> std::optional<std::filesystem::path> { return home.path(); },
                            .origin = web.origin(),
                            .trust = {test_support::tls::TestPki::get().ca_file()}});
  queue::Queue queue{utils::real_clock()};
  queue.init(home.path());
  auto history = managers::history::HistoryManager::create(home.path()).value();
  pipeline::StreamRouter router{utils::real_clock()};
  pipeline::LiveState live;
  TimingHost host;
  settings::AppSettings settings = settings::get_default_settings();
  host.buffer = std::chrono::milliseconds(settings.extra_recording_buffer_ms);
  host.router = &router;
  pipeline::Deps deps{rt, utils::real_clock(), [&settings] { return settings; }, api, queue, router,
                      [&history] { return history; }, [] { return std::string("com.example.editor"); }, {}};
  deps.stt.net.ca_file = test_support::tls::TestPki::get().ca_file();
  pipeline::Core core(std::move(deps), &host, live);
  std::vector<double> micros;
  for (auto _ : state) {
    state.PauseTiming();
    host.reset();
    const std::size_t before = speech.received().size();
    pipeline::start(core, nullptr, false);
    const std::vector<float> frame(FRAME_SAMPLES, 0.1F);
    // Speak until the service hears the stream.
    for (int i = 0; i < 400 && speech.received().size() < before + 2; ++i) {
      router.push(frame);
      std::this_thread::sleep_for(FRAME_TIME);
    }
    state.ResumeTiming();
    actions::StopRequest request;
    request.binding_id = "transcribe";
    request.key_up = utils::real_clock().now();
    const auto released = std::chrono::steady_clock::now();
    runtime::block_on(rt, pipeline::finish_recording(core, std::move(request)));
    micros.push_back(std::chrono::duration<double, std::micro>(host.delivered_at - released - host.buffer).count());
    host.wait_finished();
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
    state.counters["p50_us"] = micros[micros.size() / 2];
  }
  state.counters["buffer_us"] = std::chrono::duration<double, std::micro>(host.buffer).count();
}
BENCHMARK(BM_KeyReleaseToDelivery)->Iterations(40)->Unit(benchmark::kMillisecond);

}  // namespace
