/*
 * Simulates a window system as a label-keyed map of states behind one mutex. Operations that
 * return a PResult go to the recorder first, and an error it returns ends the call before any
 * state is read or changed; then the label is looked up under the lock. Handlers and observers are
 * copied out under that lock and run after it is released, because the mutex is not recursive and
 * a callback may call back into this object. Window events leave through a separate subscriber
 * list, and the page-side entry points feed the installed handlers directly on the calling thread.
 */
#include "platform/sim/sim_windows.hpp"

#include "utils/error_codes.hpp"

namespace platform::sim {

namespace {
PlatformError missing(const std::string& label) {
  return PlatformError{utils::NOT_FOUND, "no window " + label};
}
}  // namespace

void SimWindows::set_asset_provider(AssetProvider provider) {
  std::lock_guard lock(mutex_);
  assets_ = std::move(provider);
}

void SimWindows::set_invoke_handler(InvokeHandler handler) {
  std::lock_guard lock(mutex_);
  invoke_handler_ = std::move(handler);
}

void SimWindows::set_page_event_handler(PageEventHandler handler) {
  std::lock_guard lock(mutex_);
  page_event_handler_ = std::move(handler);
}

Subscription SimWindows::subscribe(std::function<void(const WindowEvent&)> fn) {
  // Taken without mutex_, since the subscriber list guards itself with its own mutex; the caller
  // must keep the returned handle for as long as it wants events.
  return subscribers_.add(std::move(fn));
}

PResult<void> SimWindows::create(const WindowSpec& spec) {
  if (auto error = recorder_.record("windows.create", spec.label)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  // Reached after the recorder call, so a duplicate create still shows up there while the existing
  // window's state stays as it was.
  if (windows_.contains(spec.label))
    return std::unexpected(PlatformError{utils::EXISTS, "a window labelled " + spec.label});
  // Positional order is spec, visible, minimized, focused, theme: a new window takes its
  // visibility from the spec and starts unminimized, unfocused and following the system look.
  // Reordering the struct's two adjacent flags would still compile but swap their meaning.
  windows_[spec.label] = SimWindowState{spec, spec.visible, false, false, ThemeOverride::System};
  return {};
}

bool SimWindows::exists(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return windows_.contains(label);
}

std::vector<std::string> SimWindows::labels() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  // The map is ordered, so labels come out sorted by name and not in creation order.
  for (const auto& [label, _] : windows_) out.push_back(label);
  return out;
}

// Shared path of show, hide, focus and unminimize: record, lock, find, then let fn edit the state
// in place. fn runs with mutex_ held, so it must touch nothing but the state it is given; calling
// another method of this class from it would deadlock.
PResult<void> SimWindows::change(const std::string& op, const std::string& label,
                                 const std::function<void(SimWindowState&)>& fn) {
  if (auto error = recorder_.record(op, label)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(missing(label));
  fn(it->second);
  return {};
}

PResult<void> SimWindows::show(const std::string& label) {
  return change("windows.show", label, [](SimWindowState& w) { w.visible = true; });
}

PResult<void> SimWindows::hide(const std::string& label) {
  return change("windows.hide", label, [](SimWindowState& w) {
    w.visible = false;
    // A hidden window gives up the focus too; a later show does not bring it back, which takes a
    // separate focus call.
    w.focused = false;
  });
}

PResult<void> SimWindows::focus(const std::string& label) {
  // Sets the flag on this window alone: visibility is untouched and other windows keep their own
  // focus flags.
  return change("windows.focus", label, [](SimWindowState& w) { w.focused = true; });
}

PResult<void> SimWindows::unminimize(const std::string& label) {
  return change("windows.unminimize", label, [](SimWindowState& w) { w.minimized = false; });
}

PResult<bool> SimWindows::is_visible(const std::string& label) const {
  if (auto error = recorder_.record("windows.is_visible", label)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::unexpected(missing(label));
  // Showing and minimizing are independent flags. A window created visible and then minimized
  // answers false, show leaves that unchanged, and unminimize turns the answer back to true.
  return it->second.visible && !it->second.minimized;
}

// Compares the effective look before and after the change, not the override itself. With a light
// system, going from System to Dark fires an event, while System to Light stores the new override
// silently because the page looks the same.
PResult<void> SimWindows::set_theme(const std::string& label, ThemeOverride theme) {
  if (auto error = recorder_.record("windows.set_theme", label)) return std::unexpected(*error);
  Appearance before{};
  Appearance after{};
  {
    std::lock_guard lock(mutex_);
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(missing(label));
    before = look_locked(it->second);
    it->second.theme = theme;
    after = look_locked(it->second);
  }
  // As the desktop does: a window whose look flips with its own override says so.
  if (after != before) fire(WindowEvent{label, WindowEventKind::ThemeChanged, after});
  return {};
}

std::optional<Appearance> SimWindows::appearance(const std::string& label) const {
  // A recorder error and an unknown label both come back as nullopt here, as this signature has no
  // room for an error.
  if (recorder_.record("windows.appearance", label)) return std::nullopt;
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return look_locked(it->second);
}

// Reads system_appearance_, so the caller must already hold mutex_; locking here would deadlock
// the callers that do.
Appearance SimWindows::look_locked(const SimWindowState& window) const {
  switch (window.theme) {
    case ThemeOverride::Light:
      return Appearance::Light;
    case ThemeOverride::Dark:
      return Appearance::Dark;
    case ThemeOverride::System:
      break;
  }
  return system_appearance_;
}

PResult<void> SimWindows::emit(const std::string& label, const std::string& name, const std::string& payload_json) {
  if (auto error = recorder_.record("windows.emit", label + " " + name)) return std::unexpected(*error);
  EmittedEvent event{label, name, payload_json};
  std::function<void(const EmittedEvent&)> observer;
  {
    std::lock_guard lock(mutex_);
    // An event for an unknown window is refused before it is stored, so the emitted list holds
    // just events whose window existed at the time.
    if (!windows_.contains(label)) return std::unexpected(missing(label));
    emitted_.push_back(event);
    observer = emit_observer_;
  }
  // The event is already in the list when the observer runs, so the observer can find it through
  // emitted().
  if (observer) observer(event);
  return {};
}

PResult<void> SimWindows::send_channel(const std::string& label, std::uint32_t channel,
                                       const std::string& frame_json) {
  if (auto error = recorder_.record("windows.send_channel", label + " " + std::to_string(channel))) {
    return std::unexpected(*error);
  }
  // Frames are not kept the way emitted events are: without an observer a frame to a known window
  // is accepted and dropped.
  ChannelObserver observer;
  {
    std::lock_guard lock(mutex_);
    if (!windows_.contains(label)) return std::unexpected(missing(label));
    observer = channel_observer_;
  }
  if (observer) observer(label, channel, frame_json);
  return {};
}

void SimWindows::set_channel_observer(ChannelObserver observer) {
  std::lock_guard lock(mutex_);
  channel_observer_ = std::move(observer);
}

// Hands the invoke to the installed handler and passes on ownership of reply, which may then be
// answered during this call or later. The label is not checked against the map, so a test can
// invoke as a window that was not created.
void SimWindows::invoke_as(const std::string& label, const std::string& name, const std::string& args_json,
                           std::function<void(bool, const std::string&)> reply) {
  InvokeHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = invoke_handler_;
  }
  if (!handler) {
    // The value is JSON text, hence the escaped quotes that make it a string literal.
    reply(false, "\"no invoke handler\"");
    return;
  }
  handler(PageInvoke{label, name, args_json, std::move(reply)});
}

void SimWindows::page_emit(const std::string& label, const std::string& name, const std::string& payload_json) {
  PageEventHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = page_event_handler_;
  }
  if (handler) handler(PageEvent{label, name, payload_json});
}

void SimWindows::fire(const WindowEvent& event) {
  subscribers_.notify(event);
}

// Only announces the wish to close: the window stays in the map, and the event goes out whether or
// not the label exists and whatever the recorder returns.
void SimWindows::request_close(const std::string& label) {
  recorder_.record("windows.request_close", label);
  fire(WindowEvent{label, WindowEventKind::CloseRequested});
}

// Bypasses the recorder and ignores an unknown label, unlike its counterpart unminimize, which
// does both the recording and the error.
void SimWindows::minimize(const std::string& label) {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it != windows_.end()) it->second.minimized = true;
}

void SimWindows::set_system_appearance(Appearance appearance) {
  std::vector<std::string> following;
  {
    std::lock_guard lock(mutex_);
    // Setting the current look again is a no-op and notifies nobody.
    if (system_appearance_ == appearance) return;
    system_appearance_ = appearance;
    for (const auto& [label, w] : windows_) {
      // Windows with a Light or Dark override keep their look and get no event. Labels are
      // gathered first because firing must wait until the lock is gone.
      if (w.theme == ThemeOverride::System) following.push_back(label);
    }
  }
  for (const auto& label : following) fire(WindowEvent{label, WindowEventKind::ThemeChanged, appearance});
}

// The provider runs outside the lock; having no provider gives the same nullopt as a path the
// provider does not know.
std::optional<WebAsset> SimWindows::load(const std::string& path) const {
  AssetProvider provider;
  {
    std::lock_guard lock(mutex_);
    provider = assets_;
  }
  if (!provider) return std::nullopt;
  return provider(path);
}

// Returns a copy, so the result is a snapshot that later calls do not alter.
std::optional<SimWindowState> SimWindows::state(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = windows_.find(label);
  if (it == windows_.end()) return std::nullopt;
  return it->second;
}

std::vector<EmittedEvent> SimWindows::emitted() const {
  std::lock_guard lock(mutex_);
  return emitted_;
}

void SimWindows::forget_emitted() {
  std::lock_guard lock(mutex_);
  emitted_.clear();
  // clear keeps the vector's capacity, so this also asks for the memory to be given back.
  emitted_.shrink_to_fit();
}

void SimWindows::set_emit_observer(std::function<void(const EmittedEvent&)> observer) {
  std::lock_guard lock(mutex_);
  emit_observer_ = std::move(observer);
}

}  // namespace platform::sim
