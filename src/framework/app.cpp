/*
 * Joins the plugins, windows and main loop into one application. Call build before run, since it
 * initialises the plugins and connects the window callbacks. Page calls that arrive before the
 * set-up step has finished are queued, then dispatched in order, to the plugin commands first and
 * the installed handler after. Events go the other way: they are checked, posted to the main loop
 * and sent to the windows from there. Exit hooks run once, either after a failed set-up or on the
 * exit event.
 */
#include "framework/app.hpp"

#include <cstdio>

#include <fmt/format.h>

#include "framework/error_codes.hpp"
#include "framework/plugin_commands.hpp"
#include "framework/plugins.hpp"
#include "logging/log.hpp"
#include "platform/windows.hpp"

namespace framework {

// One character outside the ASCII set rejects the whole name: "tray:open/1" passes, "tray open"
// and the empty name don't.
bool valid_event_name(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
              c == ':' || c == '_';
    if (!ok) return false;
  }
  return true;
}

App::App(platform::Facilities platform, BuildOptions options) : platform_(platform), options_(std::move(options)) {}

App::~App() {
  // The subscription's callback uses this object and its options, so it is dropped before anything
  // is taken apart.
  window_events_.reset();
  // Plugins go in reverse order: the single-instance listener stops before the rest.
  while (!plugins_.empty()) plugins_.pop_back();
}

utils::Result<void> App::build() {
  plugins_ = default_plugins();
  for (auto& plugin : plugins_) {
    // A skipped plugin stays in the list without being initialised, so plugin_names still reports
    // it.
    if (!options_.single_instance && dynamic_cast<SingleInstancePlugin*>(plugin.get())) continue;
    auto done = plugin->init(*this);
    // The first failure ends the build, leaving later plugins uninitialised and the windows
    // unconnected.
    if (!done) return done;
  }
  platform_.windows.set_asset_provider(options_.context.assets);
  wire_windows();
  return {};
}

std::vector<std::string> App::plugin_names() const {
  std::vector<std::string> names;
  for (const auto& p : plugins_) names.push_back(p->name());
  return names;
}

void App::wire_windows() {
  platform_.windows.set_invoke_handler([this](platform::PageInvoke message) { on_page_invoke(std::move(message)); });
  platform_.windows.set_page_event_handler([this](const platform::PageEvent& event) {
    // Page events go to the pages only; native code never listens to them.
    if (!valid_event_name(event.name)) {
      LOG_DEBUG("dropped page event with an invalid name from {}", event.label);
      return;
    }
    (void)emit(event.name, event.payload_json);
  });
  window_events_ = platform_.windows.subscribe([this](const platform::WindowEvent& event) {
    if (options_.on_window_event) options_.on_window_event(*this, event);
  });
}

void App::on_page_invoke(platform::PageInvoke message) {
  LOG_DEBUG("invoke {} from {}", logging::outside(message.name), message.label);
  Invoke invoke{std::move(message.label), std::move(message.name), std::move(message.args_json),
                Reply(platform_.loop, std::move(message.reply))};
  // Commands are served only once the set-up step has returned.
  if (!setup_done_) {
    // The reply is kept with the call, so the page simply waits for its answer until on_ready
    // empties the queue.
    early_invokes_.push_back(std::move(invoke));
    return;
  }
  dispatch(std::move(invoke));
}

void App::dispatch(Invoke invoke) {
  // Plugin commands come first, so the installed handler never sees a call that one of them has
  // taken.
  if (handle_plugin_command(*this, invoke)) return;
  if (!options_.invoke_handler) {
    invoke.reply.reject(json_string(fmt::format("Command {} not found", invoke.name)));
    return;
  }
  options_.invoke_handler(std::move(invoke));
}

void App::set_invoke_handler(InvokeHandler handler) {
  options_.invoke_handler = std::move(handler);
}

void App::run_on_main(std::function<void()> fn) {
  auto posted = platform_.loop.post(std::move(fn));
  // When the loop refuses the work, it is dropped and the caller isn't told.
  if (!posted) LOG_DEBUG("main-loop work dropped: {}", posted.error().detail);
}

utils::Result<void> App::emit(const std::string& name, const std::string& payload_json) {
  if (!valid_event_name(name)) return utils::fail(INVALID_EVENT, name);
  // The tap runs at once on the calling thread, even if the post then fails; the observers run
  // later, on the loop.
  if (event_tap_) event_tap_(name, std::nullopt, payload_json);
  // Name and payload are copied because the caller's strings may be gone when the loop runs this.
  // The labels are read at that moment, so a window opened after the call is still reached.
  // Success means queued, not delivered.
  auto posted = platform_.loop.post([this, name, payload_json] {
    for (const auto& observer : emit_observers_) observer(name, std::nullopt, payload_json);
    for (const auto& label : platform_.windows.labels()) (void)platform_.windows.emit(label, name, payload_json);
  });
  if (!posted) return std::unexpected(posted.error());
  return {};
}

utils::Result<void> App::emit_to(const std::string& label, const std::string& name, const std::string& payload_json) {
  if (!valid_event_name(name)) return utils::fail(INVALID_EVENT, name);
  if (event_tap_) event_tap_(name, label, payload_json);
  auto posted = platform_.loop.post([this, label, name, payload_json] {
    for (const auto& observer : emit_observers_) observer(name, label, payload_json);
    auto sent = platform_.windows.emit(label, name, payload_json);
    // The caller already has its result by now, so a failed delivery can only be logged.
    if (!sent) LOG_DEBUG("event {} to {} not delivered: {}", name, label, sent.error().detail);
  });
  if (!posted) return std::unexpected(posted.error());
  return {};
}

void App::exit(int status) {
  platform_.loop.request_exit(status);
}

void App::add_exit_hook(std::function<void()> hook) {
  exit_hooks_.push_back(std::move(hook));
}

void App::run_exit_hooks() {
  // Hooks run in the order they were added, and the flush comes last so that their log lines are
  // written too.
  for (const auto& hook : exit_hooks_) hook();
  logging::flush();
}

void App::on_ready(const RunEventHook& hook) {
  if (options_.setup) {
    auto done = options_.setup(*this);
    if (!done) {
      auto message =
          fmt::format("Failed to setup app: {}", done.error().detail.empty() ? done.error().code : done.error().detail);
      LOG_ERROR("{}", message);
      std::fprintf(stderr, "%s\n", message.c_str());
      // Set before the exit is requested: the exit event then returns early and doesn't run the
      // hooks a second time.
      fatal_ = true;
      run_exit_hooks();
      platform_.loop.request_exit(101);
      return;
    }
  }
  // The gate opens before the queue is served, so a call that comes in meanwhile is dispatched
  // directly instead of joining a list that isn't read again.
  setup_done_ = true;
  auto waiting = std::move(early_invokes_);
  early_invokes_.clear();
  for (auto& invoke : waiting) dispatch(std::move(invoke));
  // The hook comes last, when the early calls have already been dispatched.
  if (hook) hook(*this, platform::RunEvent::Ready);
}

int App::run(RunEventHook on_run_event) {
  // Blocks until the loop ends and returns its status, which is 101 when a failed set-up requested
  // the exit.
  return platform_.loop.run([this, hook = std::move(on_run_event)](platform::RunEvent event) {
    switch (event) {
      case platform::RunEvent::Ready:
        on_ready(hook);
        return;
      case platform::RunEvent::Exit:
        // First of all: a launch from now on must not be handed to an app that goes.
        if (auto* single = plugin<SingleInstancePlugin>()) single->stop_taking();
        if (fatal_) return;
        if (hook) hook(*this, event);
        run_exit_hooks();
        return;
      case platform::RunEvent::Reopen:
        if (hook && !fatal_) hook(*this, event);
        return;
    }
  });
}

}  // namespace framework
