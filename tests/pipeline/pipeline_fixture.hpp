/*
 * Builds a dictation pipeline for a test and records what it does to its host. A test adjusts the
 * scripted answers, settings or service replies, makes a core from the shared dependencies, runs
 * its tasks to completion, and then reads the host's call lines and the history rows. Cores made
 * within one test share the same queue, history, router and live state, so what one leaves behind
 * is visible to the next. The host keeps a single ordered log under a lock, which lets tests check
 * the order of effects as well as their presence.
 */
#pragma once
// A dictation pipeline over real parts: the stand-in web and speech services over TLS on
// loopback, a retry queue and a history database in a temporary folder, a fresh set of
// live-dictation values, and a host that records what the user would see.
#include <filesystem>
#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "delivery/destination.hpp"
#include "logging/facility.hpp"
#include "managers/history/history_manager.hpp"
#include "pipeline/core.hpp"
#include "pipeline/host.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "queue/queue.hpp"
#include "runtime/async.hpp"
#include "support/standins/speech/speech_standin.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace pipeline::testing {

// What the user and the coordinator would see, in order, one line per call.
class RecordingHost final : public Host {
 public:
  // Returns a copy made under the lock, so a test can walk through the lines while the pipeline
  // may still be adding more.
  std::vector<std::string> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Matches a whole line, payload included; use the prefix count below when only the kind of call
  // matters.
  bool saw(const std::string& line) const {
    auto all = calls();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  std::size_t count(const std::string& prefix) const {
    std::size_t n = 0;
    // Each comparison adds 0 or 1. Prefixes can overlap: "done" counts just the done lines, but
    // "offline o" counts both on and off.
    for (const auto& c : calls()) n += c.starts_with(prefix);
    return n;
  }

  // Scripted answers.
  std::optional<std::vector<float>> samples = std::vector<float>(16'000, 0.25F);
  // The atomic values may be changed while the pipeline runs. The plain ones around them have no
  // lock, so set them before the run starts or from a hook on the same thread that reads them.
  std::atomic<std::uint64_t> cancel_gen{0};
  bool main_loop_alive = true;
  Delivered outcome = Delivered::Pasted;
  std::function<void()> on_stop;  // runs inside stop_recording
  std::atomic<bool> recording{false};  // a new dictation records now
  std::atomic<bool> polish_switched_off{false};
  std::atomic<bool> from_pet_widget{false};

  void emit(std::string_view event, std::string payload_json) override {
    log(std::string(event) + " " + payload_json);
  }
  void show_notice(const std::string& text) override { log("notice " + text); }
  void set_offline(bool offline) override { log(offline ? "offline on" : "offline off"); }
  void show_listening_overlay(bool) override { log("listening"); }
  void hide_recording_overlay() override { log("hide"); }
  // The state is logged as its enum number, so reordering the enum changes the lines that tests
  // expect.
  void set_tray(Tray state) override { log("tray " + std::to_string(static_cast<int>(state))); }
  void show_done(const std::string& text, bool chip) override { log("done " + text + (chip ? " +chip" : "")); }
  void show_copy_notice(const std::string& notice, const std::string& text, bool) override {
    log("copy notice " + notice + " | " + text);
  }
  void cancel_current_operation() override { log("cancel operation"); }
  void abort_generations() override { log("abort generations"); }
  void show_main_window() override { log("main window"); }
  bool accessibility_trusted() override { return true; }
  bool in_app_try() override { return false; }
  bool pet_widget_session() override { return from_pet_widget.load(); }
  bool polish_off() override { return polish_switched_off.load(); }
  bool chord_interrupted() override { return false; }
  std::optional<std::string> update_ready() override { return std::nullopt; }
  void record_event(telemetry::TelemetryEvent event) override {
    // Only the dictation timing has its own line; every other telemetry event is logged as
    // "event", without its content.
    log(std::holds_alternative<telemetry::DictationTiming>(event) ? "timing" : "event");
  }
  // Runs the function at once on the calling thread, so its effects are in the log before this
  // returns. The log's lock is not held meanwhile, so the function may call back into the host.
  // When the main loop is scripted as gone, the function is dropped and false is returned.
  bool post_to_main(std::function<void()> fn) override {
    if (!main_loop_alive) return false;
    fn();
    return true;
  }
  void force_stop() override { log("force stop"); }
  void notify_processing_finished() override { log("processing finished"); }
  bool focused_is_secure() override { return false; }
  std::optional<std::string> capture_context(const delivery::CapturedDestination&) override { return std::nullopt; }
  std::optional<std::string> selected_text(const delivery::Destination&) override { return std::nullopt; }
  bool destination_ready(const delivery::Destination&) override { return false; }
  std::optional<std::vector<float>> stop_recording(const std::string&, std::uint64_t) override {
    // The hook runs before the samples are read, so it can still replace them or raise the cancel
    // generation in the middle of a stop. The samples are copied out, so a second stop returns the
    // same audio.
    if (on_stop) on_stop();
    return samples;
  }
  std::uint64_t cancel_generation() override { return cancel_gen.load(); }
  bool is_recording() override { return recording.load(); }
  void write_clipboard(const std::string& text) override { log("clipboard " + text); }
  std::optional<std::string> expand_snippet(const std::string&, const std::string&) override { return std::nullopt; }
  Delivered deliver(DeliverArgs args) override {
    // The attempt is logged whatever the scripted outcome is, so a deliver line alone does not
    // mean that the text was pasted.
    log("deliver " + args.text + " to " + args.destination_bundle_id);
    return outcome;
  }
  void record_paste(const std::string& text, std::uint64_t, bool pasted) override {
    log("stats " + text + (pasted ? " pasted" : " not pasted"));
  }
  void pet_dictation_done() override { log("pet dictation done"); }

 private:
  void log(std::string line) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(line));
  }
  mutable std::mutex mutex_;
  std::vector<std::string> calls_;
};

// Owns all the parts a core needs. Members are destroyed in reverse order of declaration, so the
// client goes before the runtime, book and keychain it was given, and the history goes before the
// folder it lives in. Keep that order when adding members.
class PipelineTest : public ::testing::Test {
 protected:
  PipelineTest() {
    queue_.init(home_.path());
    history_ = managers::history::HistoryManager::create(home_.path()).value();
  }

  Deps deps() {
    Deps d{rt_,
           utils::real_clock(),
           [this] { return settings_; },
           *api_,
           queue_,
           router_,
           [this] { return history_fails_ ? nullptr : history_; },
           [] { return std::string("com.example.editor"); },
           {}};
    d.stt.net.ca_file = test_support::tls::TestPki::get().ca_file();
    return d;
  }
  // The host is passed as a raw pointer and stays owned by the test, so it must outlive the core.
  std::unique_ptr<Core> make_core(Host* host) { return std::make_unique<Core>(deps(), host, state_); }

  std::vector<managers::history::HistoryEntry> rows() {
    // Reads the history directly, past the switch that hides it from the pipeline, so a test can
    // confirm that nothing was written while it was hidden.
    return history_->get_entries_page(std::nullopt, std::nullopt).value().entries;
  }

  template <typename T>
  T run(runtime::Task<T> task) {
    // Blocks the test thread until the task has finished, so checks after the call see its result.
    return runtime::block_on(rt_, std::move(task));
  }

  // A grant that streams to the speech stand-in.
  std::string grant_json(unsigned max_seconds = 300) const {
    // The counter rises before it is used: the first grant is sess-1 and the next is sess-2, so
    // two dictations in one test never share an id.
    return std::string(R"({"session_id":"sess-)") + std::to_string(++grants_) + R"(","transport":"stream","ws_url":")" +
           speech_->url() + R"(","api_key":"k","max_seconds":)" + std::to_string(max_seconds) + "}";
  }

  test_support::TempDir home_;
  platform::sim::SimKeychain keychain_;
  platform::sim::SimIdentity identity_{
      {.platform_uuid = "C0FFEE00-1111-2222-3333-444455556666", .computer_name = "Sim Mac", .os_version = "14.4.1"}};
  logging::CaptureSink logs_;
  test_support::standins::WebStandin web_;
  std::unique_ptr<test_support::standins::SpeechStandin> speech_ =
      std::make_unique<test_support::standins::SpeechStandin>();
  runtime::Runtime rt_;
  // The client's book of unsettled sessions, empty for each test.
  test_support::TempDir book_dir_;
  // Declared ahead of the client, which keeps a pointer to it.
  api::unsettled::Book book_{book_dir_.path()};
  std::unique_ptr<api::Api> api_ = std::make_unique<api::Api>(api::ApiDeps{
      .rt = rt_,
      .keychain = keychain_,
      .identity = identity_,
      .private_dir = [this]() -> std::optional<std::filesystem::path> { return home_.path() / "private"; },
      .origin = web_.origin(),
      .trust = {test_support::tls::TestPki::get().ca_file()},
      .unsettled = &book_,
  });
  queue::Queue queue_{utils::real_clock()};
  std::shared_ptr<managers::history::HistoryManager> history_;
  bool history_fails_ = false;  // the pipeline finds no history: every write fails
  StreamRouter router_{utils::real_clock()};
  LiveState state_;
  settings::AppSettings settings_ = [] {
    settings::AppSettings s = settings::get_default_settings();
    // Switched on explicitly so that tests which look for rows do not depend on the default.
    s.history_enabled = true;
    return s;
  }();
  mutable int grants_ = 0;
};

}  // namespace pipeline::testing
