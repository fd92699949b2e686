#pragma once
// The application framework: plugins installed in a fixed order, the state container,
// windows with web views, the invoke transport, events to the pages and the run events
// of the main loop.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework/context.hpp"
#include "framework/invoke.hpp"
#include "framework/state_container.hpp"
#include "logging/facility.hpp"
#include "platform/app_loop.hpp"
#include "platform/facilities.hpp"
#include "platform/subscription.hpp"
#include "platform/windows.hpp"
#include "utils/error.hpp"

namespace framework {

class App;
class Plugin;

using SetupHook = std::function<utils::Result<void>(App&)>;
using WindowEventHook = std::function<void(App&, const platform::WindowEvent&)>;
// Runs on the main thread, once per later launch the app takes (none once the quit began).
using SecondInstanceHook =
    std::function<void(App&, const std::vector<std::string>& arguments, const std::string& working_folder)>;
using RunEventHook = std::function<void(App&, platform::RunEvent)>;

struct BuildOptions {
  Context context;
  logging::ConsoleFilter console_filter;
  std::optional<std::string> console_warning;  // logged once the facility exists
  std::vector<std::string> arguments;          // this process's argument list, program path first
  SetupHook setup;
  WindowEventHook on_window_event;
  SecondInstanceHook on_second_instance;
  InvokeHandler invoke_handler;  // nullopt-like when empty: every invoke is refused
  bool single_instance = true;
};

// Error code of build() when another instance runs and took over this launch.
inline constexpr const char* HANDED_OVER = "handed_over";

class App {
 public:
  App(platform::Facilities platform, BuildOptions options);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Installs and initialises the plugins in their fixed order. Main thread.
  [[nodiscard]] utils::Result<void> build();
  // Runs the main loop; returns the exit status. Main thread.
  int run(RunEventHook on_run_event);

  platform::Facilities& platform() { return platform_; }
  const Context& context() const { return options_.context; }
  const BuildOptions& options() const { return options_; }
  const std::vector<std::string>& arguments() const { return options_.arguments; }
  StateContainer& state() { return state_; }

  // Names of the installed plugins, in installation order.
  std::vector<std::string> plugin_names() const;
  template <typename T>
  T* plugin() const {
    for (const auto& p : plugins_) {
      if (auto* typed = dynamic_cast<T*>(p.get())) return typed;
    }
    return nullptr;
  }

  // Any thread: runs the closure on the main thread (at once when already there).
  void run_on_main(std::function<void()> fn);
  // Any thread. Emits to every window / one window; fails on an invalid event name or
  // when the main loop is gone. Delivery happens on the main thread in emit order.
  [[nodiscard]] utils::Result<void> emit(const std::string& name, const std::string& payload_json);
  [[nodiscard]] utils::Result<void> emit_to(const std::string& label, const std::string& name,
                                            const std::string& payload_json);
  // An invoke as if the page of window `message.label` had sent it, through the same path
  // (test builds drive the running shell this way). Main thread.
  void invoke_as_page(platform::PageInvoke message) { on_page_invoke(std::move(message)); }
  // Replaces the invoke handler (the command dispatch plugs in here). Main thread.
  void set_invoke_handler(InvokeHandler handler);
  // Sees every emit as it is made (target nullopt = every window); set before the loop
  // runs. Test builds use it to forward events to the control socket.
  using EventTap = std::function<void(const std::string& name, const std::optional<std::string>& target,
                                      const std::string& payload_json)>;
  void set_event_tap(EventTap tap) { event_tap_ = std::move(tap); }
  // Sees every emit as it is handed to the windows (target nullopt = every window): on the
  // main thread, in the order the pages receive events, whether or not a page is there to
  // take it. What a sync command answers from its notes reaches the page in that order
  // too, since its answer goes out at once. Main thread; observers must not emit.
  void add_emit_observer(EventTap observer) { emit_observers_.push_back(std::move(observer)); }
  // Any thread: ends the loop; Exit is delivered first.
  void exit(int status);
  // Runs on Exit and before a restart, in registration order (flushes pending saves).
  void add_exit_hook(std::function<void()> hook);
  void run_exit_hooks();

 private:
  void wire_windows();
  void on_page_invoke(platform::PageInvoke message);
  void dispatch(Invoke invoke);
  void on_ready(const RunEventHook& hook);

  platform::Facilities platform_;
  BuildOptions options_;
  StateContainer state_;
  std::vector<std::unique_ptr<Plugin>> plugins_;
  std::vector<std::function<void()>> exit_hooks_;
  std::vector<Invoke> early_invokes_;
  EventTap event_tap_;
  std::vector<EventTap> emit_observers_;
  bool setup_done_ = false;
  bool fatal_ = false;
  platform::Subscription window_events_;
};

// Event names pages and native code may use: [A-Za-z0-9\-/:_]+
bool valid_event_name(std::string_view name);

}  // namespace framework
