// One dictation as the user meets it: the dictation key's release reaches the event tap,
// and the benchmark waits for the text to appear in the focused field of another
// application. Everything between is the app's own, started as process entry starts it on
// the simulated desktop: the key path, the stop, the recording's extra buffer, the speech
// service's final answer over TLS on loopback, the polish call, the history write, the
// accessibility probes, the hop to the main thread and the paste with its chord. The
// stand-in services answer at once.
//
// Reports over at least 200 dictations "p50_ms" and "p99_ms" (release to text), and
// "waits_ms", the waits the app must keep on this road: the 50 ms for which a release is
// held back (a press soon after it would continue the recording) and the extra recording
// buffer after it (setting extra_recording_buffer_ms). The reliable paste, the default,
// keeps no fixed pause before its chord. "own_p50_ms" and "own_p99_ms" are the same
// figures without the waits. "mic_wait_p50_ms" and "mic_wait_p99_ms" are the time from the
// end of the waits to the microphone's next block: the stop must wait for that block, which
// carries the last of the buffer's audio, and the simulated microphone, like a real one,
// hands over 10 ms at a time. "app_p50_ms" and "app_p99_ms" are the own figures without
// that wait too; a stop that comes late to a block waits for the next, and that period
// counts as the app's. "cpu_p50_ms" and "cpu_p99_ms" are the CPU time the whole
// process (the app and the stand-ins on loopback) used from the release to the text: on a
// loaded machine the wall-clock tail mostly measures the waits for a core, this one what
// the code costs. A second entry counts the memory 500 dictations leave behind.
//
// Each dictation gets a fresh empty field; the next starts once the user's clipboard is
// back, so none overlaps the one before.
#include <malloc.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "api/api.hpp"
#include "api/base.hpp"
#include "commands/pet/install.hpp"
#include "framework/app.hpp"
#include "lib/commands.hpp"
#include "lib/core_init.hpp"
#include "lib/run.hpp"
#include "lib/run_services.hpp"
#include "lib/startup_services.hpp"
#include "olvo_keys/physical_key.hpp"
#include "platform/accessibility.hpp"
#include "platform/paths.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "platform/sim/sim_lid.hpp"
#include "platform/sim/sim_platform.hpp"
#include "platform/sim/sim_reachability.hpp"
#include "platform/sim/sim_time_clock.hpp"
#include "runtime/runtime.hpp"
#include "settings/app_settings.hpp"
#include "support/cpu_time.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"
#include "transcription_coordinator/rules.hpp"
#include "utils/net_config.hpp"

namespace {

using namespace std::chrono_literals;
using test_support::standins::Received;
using test_support::standins::SpeechAction;
using test_support::standins::SpeechScript;
using test_support::standins::SpeechStandin;
using test_support::standins::WebReply;
using test_support::standins::WebStandin;

constexpr int DICTATIONS = 200;
constexpr int MEMORY_DICTATIONS = 500;
constexpr platform::AudioDeviceId MIC = 1;
constexpr auto LIMIT = 20s;
const std::string USER_CLIPBOARD = "the user's clipboard";

std::size_t binary_frames(const std::vector<Received>& got) {
  return static_cast<std::size_t>(
      std::count_if(got.begin(), got.end(), [](const Received& r) { return r.kind == Received::Kind::Binary; }));
}

// A quiet tone at 16 kHz, enough to keep the stream busy until the release.
std::vector<float> tone(double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * 16'000));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = 0.1F * static_cast<float>(std::sin(2 * M_PI * 440 * static_cast<double>(i) / 16'000));
  }
  return samples;
}

// The app as process entry runs it on the simulated platform, on a thread of its own; the
// benchmark plays the user.
class SimRun {
 public:
  SimRun(const std::string& origin) {
    ::setenv("HOME", home_.path().c_str(), 1);
    ::setenv("MIRN_TEST_API_ORIGIN", origin.c_str(), 1);
    ::setenv("MIRN_TEST_CA_FILE", test_support::tls::TestPki::get().ca_file().c_str(), 1);
    platform::sim::SimInputDevice mic;
    mic.info.id = MIC;
    mic.info.name = "Simulated Microphone";
    mic.default_config = platform::StreamConfig{std::nullopt, 48'000, 1, platform::SampleFormat::F32};
    mic.ranges =
        std::vector<platform::StreamConfigRange>{{std::nullopt, 48'000, 48'000, 1, platform::SampleFormat::F32}};
    audio_.add_input(std::move(mic));
    audio_.set_nominal_rate(MIC, 48'000);
    audio_.set_default_input(MIC);
    auto started = ready_.get_future();
    sim.loop.queue([this] { ready_.set_value(); });
    thread_ = std::thread([this] {
      auto services = lib::services_on_process_runtime();
      // The client borrows the run's unsettled book, so it is installed once the run's services exist.
      services->web_service.install(api::ApiDeps{runtime::global(), keychain_, identity_,
                                                 [&paths = sim.paths] { return platform::app_data_dir(paths); },
                                                 api::api_base(), utils::net_config_from_env(),
                                                 std::string(api::APP_VERSION), nullptr, &services->unsettled});
      lib::AppRun run{{"mirn"},
                      sim.facilities(),
                      lib::default_startup_services(lib::CoreDeps{utils::real_clock(), runtime::global(), audio_, lid_,
                                                                   services, nullptr,
                                                                   [services]() -> api::Api& { return services->web_service.get(); }}),
                      framework::Context{},
                      {},
                      lib::make_dispatcher(services->UPDATE_DOWNLOADED),
                      false,
                      [this](framework::App& app) {
                        app_ = &app;
                        app.state().manage(std::shared_ptr<platform::Reachability>(&reachability_,
                                                                                  [](platform::Reachability*) {}));
                        app.state().manage(std::make_shared<commands::pet::PetClock>(commands::pet::PetClock{
                            std::make_shared<platform::sim::SimTimeClock>(utils::real_clock(), sim.clock)}));
                      }};
      status_ = lib::run_app(std::move(run));
      ended_ = true;
      // A start-up that failed never ran the loop's first task.
      try {
        ready_.set_value();
      } catch (const std::future_error&) {
      }
    });
    started.wait();
  }
  ~SimRun() {
    if (!ended_) sim.loop.queue([this] { app_->exit(0); });
    thread_.join();
  }
  // The app stopped before the benchmark ended it (a failed start-up).
  bool ended() const { return ended_; }

  // A page call from the main window, answered as the page would see it.
  bool invoke(const std::string& name, const std::string& args = "{}") {
    std::promise<bool> answered;
    auto answer = answered.get_future();
    sim.loop.queue([&] {
      sim.windows.invoke_as("main", name, args, [&answered](bool ok, const std::string&) { answered.set_value(ok); });
    });
    return answer.wait_for(LIMIT) == std::future_status::ready && answer.get();
  }

  platform::sim::SimAudioHost& audio() { return audio_; }

 private:
  test_support::TempDir home_;

 public:
  platform::sim::SimPlatform sim{home_.path(), std::filesystem::path(MIRN_SOURCE_DIR) / "mirn"};

 private:
  platform::sim::SimAudioHost audio_{sim.recorder};
  platform::sim::SimReachability reachability_;
  platform::sim::SimLid lid_;
  platform::sim::SimKeychain keychain_;
  platform::sim::SimIdentity identity_;
  framework::App* app_ = nullptr;
  std::promise<void> ready_;
  std::atomic<bool> ended_{false};
  int status_ = 0;
  std::thread thread_;
};

double ms_of(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Bytes in use on the heap, every arena, mapped blocks included. glibc's allocator keeps in
// every thread a cache of freed small blocks (up to 7 of each size below about 1 KiB) that it
// counts as in use; over this run's 30 threads they come to 1–2 MiB and fill over hundreds
// of dictations. Run with GLIBC_TUNABLES=glibc.malloc.tcache_count=0 and the figure is what the
// program itself holds.
double heap_kib() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.uordblks + info.hblkhd) / 1024.0;
}
// Bytes the heap has taken from the system, free space between blocks included: where it
// grows while heap_kib does not, the heap is fragmenting.
double heap_held_kib() {
  const struct mallinfo2 info = ::mallinfo2();
  return static_cast<double>(info.arena + info.hblkhd) / 1024.0;
}

// A number from /proc/self/status ("Threads:", "VmRSS:" in KiB); 0 where it cannot be read.
double status_field(const std::string& name) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with(name)) return std::strtod(line.c_str() + name.size(), nullptr);
  }
  return 0;
}
double thread_count() { return status_field("Threads:"); }
bool thread_caches_on() {
  const char* tunables = std::getenv("GLIBC_TUNABLES");
  return tunables == nullptr || std::string(tunables).find("glibc.malloc.tcache_count=0") == std::string::npos;
}
double rss_kib() { return status_field("VmRSS:"); }
// Resident memory that is no file's pages: the program's code and libraries come in as they
// first run, which is no growth.
double rss_anon_kib() { return status_field("RssAnon:"); }

// The app on the simulated desktop with both stand-ins, set up as the main page sets it up
// for hold-to-talk dictation.
class Rig {
 public:
  Rig() : speech_(script()), app_(serve_sessions(web_, speech_)) {
    if (app_.ended()) {
      error_ = "the app did not start";
      return;
    }
    // Hold to talk: the dictation lasts as long as the key is down. Then what the main page
    // does at its start: the keys come alive.
    if (!app_.invoke("change_shortcut_activation_setting", R"({"activation":"push_to_talk"})") ||
        !app_.invoke("initialize_shortcuts")) {
      error_ = "the app did not take the page's set-up calls";
    }
  }
  // Empty when the app is ready for dictations.
  const std::string& error() const { return error_; }

  // The stand-ins and the simulated desktop forget what they logged, so that over many
  // dictations only the app can grow.
  void forget_logs() {
    speech_.forget_received();
    web_.forget_requests();
    app_.sim.forget_logs();
  }

  struct Dictation {
    std::chrono::steady_clock::duration took;      // release to text
    std::chrono::steady_clock::duration mic_wait;  // end of the waits to the microphone's next block
    std::chrono::nanoseconds cpu;                  // the whole process's CPU time meanwhile
    std::string text;
  };

  // One dictation: the key down until the service hears the stream, then up; waits for the
  // text and then for the user's clipboard to come back, so that none overlaps the one
  // before. What was logged before it is forgotten and the field the last one went to
  // closes.
  std::optional<Dictation> dictate(std::chrono::milliseconds waits = {}) {
    forget_logs();
    if (field_) app_.sim.desktop.remove_element(*field_);
    field_ = app_.sim.desktop.focus({"com.example.editor", 4242, "AXTextField", "", "", false});
    app_.sim.pasteboard.user_copy(USER_CLIPBOARD);
    app_.audio().feed(MIC, speech_audio_, 16'000, 1);
    const std::size_t heard = binary_frames(speech_.received());
    (void)app_.sim.event_hub.press_key(key_);
    // Speak until the service hears the stream.
    if (!speech_.wait_until([heard](const auto& got) { return binary_frames(got) > heard + 2; }, LIMIT)) {
      error_ = "the dictation did not start";
      return std::nullopt;
    }
    const auto cpu_before = bench_support::process_cpu();
    const auto released = std::chrono::steady_clock::now();
    (void)app_.sim.event_hub.release_key(key_);
    auto field = app_.sim.desktop.wait_field([](const auto& f) { return !f.value.empty(); }, LIMIT);
    const auto cpu_used = bench_support::process_cpu() - cpu_before;
    if (!field) {
      error_ = "no text reached the field";
      return std::nullopt;
    }
    // The delivery ends by giving the user's clipboard back.
    const auto deadline = std::chrono::steady_clock::now() + LIMIT;
    // peek() asks no owner for its data, so looking never counts as a paste's receipt.
    auto restored = [this] {
      const auto items = app_.sim.pasteboard.peek();
      return !items.empty() && !items[0].entries.empty() && items[0].entries[0].second == USER_CLIPBOARD;
    };
    while (!restored() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(2ms);
    }
    // No block after the waits (the stream had stopped): all of the time counts as the app's.
    const auto waited = released + waits;
    const auto block = app_.audio().fed_block_after(MIC, waited);
    const auto mic_wait =
        block && *block < field->changed_at ? *block - waited : std::chrono::steady_clock::duration{};
    return Dictation{field->changed_at - released, mic_wait, cpu_used, field->value};
  }

 private:
  static SpeechScript script() {
    SpeechScript script;
    script.on_finalize = {SpeechAction::text(
        R"({"tokens":[{"text":"hello there","is_final":true},{"text":"<fin>","is_final":true}]})")};
    script.on_end_of_audio = {SpeechAction::text(R"({"tokens":[],"finished":true})")};
    return script;
  }
  static std::string serve_sessions(WebStandin& web, const SpeechStandin& speech) {
    web.set("POST", "/api/stt/session",
            WebReply{.body = R"({"session_id":"s","transport":"stream","api_key":"k","max_seconds":300,"ws_url":")" +
                             speech.url() + "\"}"});
    return web.origin();
  }

  SpeechStandin speech_;
  WebStandin web_;
  SimRun app_;
  std::optional<platform::AxElement> field_;
  std::string error_;
  const std::uint16_t key_ = olvo_keys::physical_key_from_str("option_right")->key_code;
  const std::vector<float> speech_audio_ = tone(1.0);
};

void BM_KeyReleaseToTextInField(benchmark::State& state) {
  Rig rig;
  if (!rig.error().empty()) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  const settings::AppSettings defaults = settings::get_default_settings();
  const auto waits = std::chrono::duration_cast<std::chrono::milliseconds>(transcription_coordinator::RELEASE_WINDOW) +
                     std::chrono::milliseconds(defaults.extra_recording_buffer_ms);
  std::vector<double> total;
  std::vector<double> own;
  std::vector<double> mic_wait;
  std::vector<double> app;
  std::vector<double> cpu;
  std::string landed;
  for (auto _ : state) {
    auto dictation = rig.dictate(waits);
    if (!dictation) {
      state.SkipWithError(rig.error().c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(dictation->took).count());
    total.push_back(ms_of(dictation->took));
    own.push_back(ms_of(dictation->took - waits));
    mic_wait.push_back(ms_of(dictation->mic_wait));
    app.push_back(ms_of(dictation->took - waits - dictation->mic_wait));
    cpu.push_back(ms_of(dictation->cpu));
    landed = dictation->text;
  }
  bench_support::report_tails(state, "", total, "ms");
  bench_support::report_tails(state, "own_", own, "ms");
  bench_support::report_tails(state, "mic_wait_", mic_wait, "ms");
  bench_support::report_tails(state, "app_", app, "ms");
  bench_support::report_tails(state, "cpu_", cpu, "ms");
  state.counters["waits_ms"] = static_cast<double>(waits.count());
  state.SetLabel("text: " + landed);
}
BENCHMARK(BM_KeyReleaseToTextInField)->Iterations(DICTATIONS)->UseManualTime()->Unit(benchmark::kMillisecond);

// What dictations leave behind: "heap_kib_<n>" (bytes the heap holds in use, every arena),
// "heap_held_kib_<n>" (what the heap has taken from the system), "rss_kib_<n>" (resident
// memory), "rss_anon_kib_<n>" (the part of it no file backs) and "threads_<n>" after the
// 10th, 100th and last dictation, and the same with "_idle" after the app has then sat idle
// for MIRN_BENCH_IDLE_SECONDS (30 unless set; its timers run on real time), and with
// "_trimmed" once the heap has then given its free pages back. Growth after the 10th is what
// the app keeps per dictation. "thread_caches" is 1 when the allocator's per-thread caches
// were on and so inside the heap figure (see heap_kib). Run it under heaptrack to see who
// holds it.
void BM_MemoryOverDictations(benchmark::State& state) {
  Rig rig;
  if (!rig.error().empty()) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  auto sample = [&state, &rig](const std::string& suffix) {
    rig.forget_logs();
    state.counters["heap_kib_" + suffix] = heap_kib();
    state.counters["heap_held_kib_" + suffix] = heap_held_kib();
    state.counters["rss_kib_" + suffix] = rss_kib();
    state.counters["rss_anon_kib_" + suffix] = rss_anon_kib();
    state.counters["threads_" + suffix] = thread_count();
  };
  state.counters["thread_caches"] = thread_caches_on() ? 1 : 0;
  const int count = static_cast<int>(state.max_iterations);
  int done = 0;
  for (auto _ : state) {
    if (!rig.dictate()) {
      state.SkipWithError(rig.error().c_str());
      return;
    }
    ++done;
    if (done == 10 || done == 100 || done == count) sample(std::to_string(done));
  }
  const char* idle = std::getenv("MIRN_BENCH_IDLE_SECONDS");
  std::this_thread::sleep_for(std::chrono::seconds(idle != nullptr ? std::atoi(idle) : 30));
  sample(std::to_string(done) + "_idle");
  // Free pages the heap still holds go back to the system: what stays resident then is held
  // by live blocks or by the fragments around them.
  ::malloc_trim(0);
  sample(std::to_string(done) + "_trimmed");
}
BENCHMARK(BM_MemoryOverDictations)->Iterations(MEMORY_DICTATIONS)->Unit(benchmark::kMillisecond);

}  // namespace
