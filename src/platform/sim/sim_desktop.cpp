/*
 * Simulates a desktop in memory: applications, a tree of accessibility elements, one focused field
 * and a keyboard that can change that field. The adapters for accessibility, workspace, windows,
 * layout and keys work on one SimDesktop and its mutex_, while scripting methods change the same
 * state from a test. A key event is first logged or refused by key_step, then acts through
 * key_down, which may translate the key, read the pasteboard and end in insert_at_caret. That
 * insert signals field_changed_, which wakes wait_field. Methods ending in _locked expect the
 * caller to hold mutex_; the key path takes and drops it in short sections, so its steps must be
 * called without it.
 */
#include "platform/sim/sim_desktop.hpp"

#include <algorithm>

#include "platform/error_codes.hpp"
#include "utils/error_codes.hpp"
#include "utils/utf8_decode.hpp"

namespace platform::sim {

namespace {

// The modifier and insert codes lie past the end of the table in ansi_char, so translate gives an
// empty string for them. key_down therefore recognises them by code and not by character.
constexpr std::uint16_t KEY_COMMAND = 55;
constexpr std::uint16_t KEY_SHIFT = 56;
constexpr std::uint16_t KEY_CONTROL = 59;
constexpr std::uint16_t KEY_RETURN = 36;
constexpr std::uint16_t KEY_INSERT = 0x72;

// Code points above U+FFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600; its upper bits
// 0x3D give 0xD83D and its low ten bits 0x200 give 0xDE00. Carets are counted in these units, so
// such a character counts as two.
std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  for (char32_t cp : utils::utf8_scalars(text)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view units) {
  std::string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    // A high surrogate is joined only with a low one directly after it: 0xD83D 0xDE00 gives
    // 0x10000 + 0xF400 + 0x200 = U+1F600. The bounds check comes before the look at i + 1, so a
    // high surrogate at the end falls through to the replacement below.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      // The low half has been used up; without this step it would be read again as a lone
      // surrogate and add a stray U+FFFD.
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;
    }
    utils::utf8_append(out, cp);
  }
  return out;
}

// The letter keys of the US layout by virtual key code; the Dvorak layout moves "v" to
// the key that types "." on US keyboards.
char ansi_char(std::uint16_t code) {
  // The index is the key code: 9 gives "v" and 47 gives ".". The embedded zeros at 10 and 36 keep
  // the later entries in place and mean that the key has no character here.
  static constexpr char TABLE[] = "asdfhgzxcv\0bqweryt123465=97-80]ou[ip\0lj'k;\\,/nm.";
  // sizeof counts the terminating zero, hence the - 1: codes 0 to 47 are in range and 48 is the
  // first one refused.
  if (code >= sizeof(TABLE) - 1) return 0;
  return TABLE[code];
}

// Any role that is not empty reads as "text" unless the subrole marks a secure field, so a button
// is reported as "text" too.
std::string role_word(const std::string& role, const std::string& subrole) {
  if (role.empty()) return "none";
  return subrole == "AXSecureTextField" ? "secure" : "text";
}

}  // namespace

// --- the key synthesiser's events -------------------------------------------------

class SimKeyEvents final : public KeyEvents {
 public:
  explicit SimKeyEvents(SimDesktop& desktop) : desktop_(desktop) {}
  // The step is logged before the key takes effect, and a refused step returns at once, so a
  // failed press leaves held_ and the field as they were. The other events keep the same order.
  PResult<void> press(std::uint16_t code) override {
    if (auto r = desktop_.key_step("press " + std::to_string(code)); !r) return r;
    desktop_.key_down(code);
    return {};
  }
  PResult<void> release(std::uint16_t code) override {
    if (auto r = desktop_.key_step("release " + std::to_string(code)); !r) return r;
    desktop_.key_up(code);
    return {};
  }
  // Counts as one step in the key log and for fail_key_step, although the key goes down and up.
  // After press 55, click 9 is a paste on the US layout, because the modifier is still held.
  PResult<void> click(std::uint16_t code) override {
    if (auto r = desktop_.key_step("click " + std::to_string(code)); !r) return r;
    desktop_.key_clicked(code);
    return {};
  }
  PResult<void> unicode_click(const std::string& character) override {
    if (auto r = desktop_.key_step("unicode " + character); !r) return r;
    desktop_.insert_at_caret(character);
    return {};
  }
  PResult<void> fast_text(const std::string& text) override {
    {
      // The lock ends with this block because key_step takes mutex_ itself. An unavailable fast
      // text is answered before key_step, so it leaves no log entry and does not use up a scripted
      // failure.
      std::lock_guard lock(desktop_.mutex_);
      if (!desktop_.fast_text_) return std::unexpected(PlatformError(FAST_TEXT_UNAVAILABLE));
    }
    // The log holds the length in bytes and not the text: "é" in UTF-8 is logged as "text 2".
    if (auto r = desktop_.key_step("text " + std::to_string(text.size())); !r) return r;
    desktop_.insert_at_caret(text);
    return {};
  }

 private:
  SimDesktop& desktop_;
};

SimDesktop::SimDesktop(Recorder& recorder, SimPasteboard& pasteboard) : recorder_(recorder), pasteboard_(pasteboard) {}

Desktop SimDesktop::facilities() { return Desktop{accessibility, workspace, windows, pasteboard_, keys, layout}; }

// Ids count upwards and a removed one is not handed out again, so an old AxElement cannot come to
// mean a newer element. An id of 0 in focused_, window or parent stands for none.
std::uint64_t SimDesktop::new_element_locked(Element element) {
  std::uint64_t id = next_id_++;
  elements_[id] = std::move(element);
  return id;
}

// Finds the application by pid or creates it with its application element and a first window. The
// bundle id is overwritten on each call, so a known pid with another bundle id is renamed and
// keeps its elements.
SimDesktop::App& SimDesktop::app_locked(const std::string& bundle_id, int pid) {
  auto [it, added] = apps_.try_emplace(pid);
  App& app = it->second;
  app.bundle_id = bundle_id;
  if (added) {
    app.element = new_element_locked(Element{pid, "AXApplication"});
    app_elements_[app.element] = pid;
    app.window = new_element_locked(Element{pid, "AXWindow"});
    // Together with the parent set on a field, this lets a caller climb by AXParent from field to
    // window to application.
    elements_[app.window].parent = app.element;
  }
  return app;
}

// Makes the application frontmost and gives it a fresh field, even when the same spec is focused
// twice; the earlier field stays in elements_ and can still be queried by its id.
AxElement SimDesktop::focus(const SimFieldSpec& spec) {
  recorder_.record("desktop.focus", spec.bundle_id);
  std::lock_guard lock(mutex_);
  App& app = app_locked(spec.bundle_id, spec.pid);
  // Only elements made from now on belong to the new window; earlier ones keep the window id they
  // were created with.
  if (spec.new_window) {
    app.window = new_element_locked(Element{spec.pid, "AXWindow"});
    elements_[app.window].parent = app.element;
  }
  frontmost_ = spec.pid;
  // An empty role means an application with nothing focused: it is frontmost, but field() reports
  // the role "none".
  if (spec.role.empty()) {
    focused_ = 0;
    return {};
  }
  Element field{spec.pid, spec.role, spec.subrole, spec.value};
  // The caret starts at the end and is kept twice: in UTF-16 units for accessibility ranges and in
  // bytes for inserting into the UTF-8 value. For "a" followed by U+1F600 these are 3 and 5.
  field.caret = static_cast<std::int64_t>(to_utf16(spec.value).size());
  field.caret_byte = spec.value.size();
  field.changed_at = std::chrono::steady_clock::now();
  field.window = app.window;
  field.parent = app.window;
  focused_ = new_element_locked(std::move(field));
  field_changed_.notify_all();
  return AxElement{focused_};
}

// Adds an element to the frontmost application's current window without moving the focus; with no
// frontmost application nothing is created.
AxElement SimDesktop::add_element(const std::string& role, const std::string& value) {
  std::lock_guard lock(mutex_);
  if (!frontmost_) return {};
  const App& app = apps_.at(*frontmost_);
  Element element{*frontmost_, role, {}, value};
  element.window = app.window;
  element.parent = app.window;
  return AxElement{new_element_locked(std::move(element))};
}

void SimDesktop::focus_element(AxElement element) {
  std::lock_guard lock(mutex_);
  focused_ = element.id;
}

void SimDesktop::remove_element(AxElement element) {
  std::lock_guard lock(mutex_);
  // focused_ may still hold the erased id. Readers must look it up with find and treat a miss as
  // no focus, as field_locked and attribute_locked do.
  elements_.erase(element.id);
  field_changed_.notify_all();
}

void SimDesktop::set_frontmost(const std::string& bundle_id, int pid) {
  std::lock_guard lock(mutex_);
  // The application must be registered before its pid becomes frontmost, because other methods
  // call apps_.at(*frontmost_), which throws for an unknown pid.
  app_locked(bundle_id, pid);
  frontmost_ = pid;
}

void SimDesktop::clear_frontmost() {
  std::lock_guard lock(mutex_);
  frontmost_.reset();
}

std::optional<SimFieldState> SimDesktop::field() const {
  std::lock_guard lock(mutex_);
  return field_locked();
}

// Returns the very state that satisfied `ready`, or nothing when the limit passes. `ready` runs
// with mutex_ held, so it must judge by its argument and not call back into the desktop.
std::optional<SimFieldState> SimDesktop::wait_field(const std::function<bool(const SimFieldState&)>& ready,
                                                    std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  std::optional<SimFieldState> seen;
  const bool met = field_changed_.wait_for(lock, limit, [&] {
    seen = field_locked();
    return seen && ready(*seen);
  });
  if (!met) return std::nullopt;
  return seen;
}

// Without a frontmost application there is no state at all; with one but no live focused element,
// the state has its bundle id and the role "none".
std::optional<SimFieldState> SimDesktop::field_locked() const {
  if (!frontmost_) return std::nullopt;
  SimFieldState state;
  state.bundle_id = apps_.at(*frontmost_).bundle_id;
  auto it = elements_.find(focused_);
  if (it == elements_.end()) {
    state.role = "none";
    return state;
  }
  state.role = role_word(it->second.role, it->second.subrole);
  state.value = it->second.value;
  state.caret = it->second.caret;
  state.changed_at = it->second.changed_at;
  return state;
}

void SimDesktop::user_types(const std::string& text) {
  std::lock_guard lock(mutex_);
  auto it = elements_.find(focused_);
  if (it == elements_.end()) return;
  // Replaces the whole value instead of inserting, and puts both carets at the new end.
  it->second.value = text;
  it->second.caret = static_cast<std::int64_t>(to_utf16(text).size());
  it->second.caret_byte = text.size();
  it->second.changed_at = std::chrono::steady_clock::now();
  field_changed_.notify_all();
}

void SimDesktop::set_trusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void SimDesktop::fail_attribute(AxElement element, const std::string& attribute, AxError error) {
  std::lock_guard lock(mutex_);
  // operator[] creates the entry when the id has none. This lets a failure be scripted for the
  // system-wide element too, since attribute_locked looks for failures before it treats that id
  // specially.
  elements_[element.id].failures[attribute] = error;
}

void SimDesktop::set_element_focused_answer(AxElement element, std::optional<bool> answer) {
  std::lock_guard lock(mutex_);
  // This stores an optional inside an optional: once set, an empty answer makes AXFocused fail
  // with NoValue, while true or false is returned whatever is really focused. Until then the
  // answer follows focused_.
  elements_[element.id].focused_answer = answer;
}

void SimDesktop::set_value_settable(AxElement element, bool settable) {
  std::lock_guard lock(mutex_);
  elements_[element.id].value_settable = settable;
}

void SimDesktop::set_parent(AxElement element, AxElement parent) {
  std::lock_guard lock(mutex_);
  elements_[element.id].parent = parent.id;
}

void SimDesktop::hide_tree_until_asked(int pid) {
  std::lock_guard lock(mutex_);
  // Has an effect only for an application that is already registered. set_bool makes the tree
  // visible again.
  if (auto it = apps_.find(pid); it != apps_.end()) it->second.tree_hidden = true;
}

void SimDesktop::set_reads_on_paste(bool reads) {
  std::lock_guard lock(mutex_);
  reads_on_paste_ = reads;
}

void SimDesktop::set_window_list(std::optional<std::vector<WindowInfo>> windows) {
  std::lock_guard lock(mutex_);
  window_list_ = std::move(windows);
}

void SimDesktop::set_dock_pid(std::optional<std::int32_t> pid) {
  std::lock_guard lock(mutex_);
  dock_pid_ = pid;
}

void SimDesktop::set_display_tops(std::vector<double> tops) {
  std::lock_guard lock(mutex_);
  display_tops_ = std::move(tops);
}

void SimDesktop::set_layout(SimLayout layout) {
  std::lock_guard lock(mutex_);
  layout_ = layout;
}

void SimDesktop::fail_key_step(int n) {
  std::lock_guard lock(mutex_);
  // Counts down in key_step: with 2, the next step passes, the one after is refused, and later
  // ones pass again.
  fail_step_ = n;
}

void SimDesktop::set_fast_text_available(bool available) {
  std::lock_guard lock(mutex_);
  fast_text_ = available;
}

SimKeyLog SimDesktop::key_log() const {
  std::lock_guard lock(mutex_);
  return key_log_;
}

void SimDesktop::clear_key_log() {
  std::lock_guard lock(mutex_);
  key_log_.clear();
  // clear() alone keeps the capacity; this asks for the memory to be given back as well.
  key_log_.shrink_to_fit();
}

void SimDesktop::forget_submits() {
  std::lock_guard lock(mutex_);
  submits_.clear();
  submits_.shrink_to_fit();
}

std::vector<std::string> SimDesktop::submits() const {
  std::lock_guard lock(mutex_);
  return submits_;
}

bool SimDesktop::own_app_hidden() const {
  std::lock_guard lock(mutex_);
  return own_hidden_;
}

// A hidden tree only keeps the system-wide query from finding the focused element; an element
// whose id is already known still answers.
bool SimDesktop::tree_visible_locked() const {
  if (!frontmost_) return true;
  auto it = apps_.find(*frontmost_);
  return it == apps_.end() || !it->second.tree_hidden;
}

std::optional<AxError> SimDesktop::scripted_failure_locked(std::uint64_t id, const std::string& name) const {
  auto it = elements_.find(id);
  if (it == elements_.end()) return std::nullopt;
  // A failure for the exact name wins over one stored under the empty name, which applies to
  // whatever attribute is asked for.
  if (auto f = it->second.failures.find(name); f != it->second.failures.end()) return f->second;
  if (auto f = it->second.failures.find(""); f != it->second.failures.end()) return f->second;
  return std::nullopt;
}

// Answers in a fixed order: scripted failures, the system-wide element, unknown ids, then the
// element's own attributes. A scripted failure thus hides even an invalid element or an
// unsupported attribute.
AxResult<AxValue> SimDesktop::attribute_locked(std::uint64_t id, const std::string& name) {
  if (auto failure = scripted_failure_locked(id, name)) return std::unexpected(*failure);
  if (id == SYSTEM_WIDE) {
    if (name == "AXFocusedUIElement") {
      if (!focused_ || !tree_visible_locked() || !elements_.contains(focused_)) {
        return std::unexpected(AxError::NoValue);
      }
      return AxValue{AxElement{focused_}};
    }
    if (name == "AXFocusedApplication") {
      if (!frontmost_) return std::unexpected(AxError::NoValue);
      return AxValue{AxElement{app_locked(apps_.at(*frontmost_).bundle_id, *frontmost_).element}};
    }
    return std::unexpected(AxError::AttributeUnsupported);
  }
  auto it = elements_.find(id);
  if (it == elements_.end()) return std::unexpected(AxError::InvalidElement);
  const Element& e = it->second;
  if (name == "AXFocusedWindow") {
    auto f = elements_.find(focused_);
    // Only an application element answers, and only while the focused element belongs to the same
    // pid; the window is the one that element was created in.
    if (e.role != "AXApplication" || f == elements_.end() || f->second.pid != e.pid) {
      return std::unexpected(AxError::NoValue);
    }
    return AxValue{AxElement{f->second.window}};
  }
  if (name == "AXRole") return AxValue{e.role};
  if (name == "AXSubrole") {
    if (e.subrole.empty()) return std::unexpected(AxError::NoValue);
    return AxValue{e.subrole};
  }
  if (name == "AXWindow") {
    if (!e.window) return std::unexpected(AxError::NoValue);
    return AxValue{AxElement{e.window}};
  }
  if (name == "AXParent") {
    if (!e.parent) return std::unexpected(AxError::NoValue);
    return AxValue{AxElement{e.parent}};
  }
  if (name == "AXFocused") {
    if (e.focused_answer) {
      if (!*e.focused_answer) return std::unexpected(AxError::NoValue);
      return AxValue{**e.focused_answer};
    }
    return AxValue{id == focused_};
  }
  // Value and selection exist only for these three roles. An element with another role may hold a
  // value, but asking for it gives AttributeUnsupported.
  const bool text = e.role == "AXTextField" || e.role == "AXTextArea" || e.role == "AXComboBox";
  if (!text) return std::unexpected(AxError::AttributeUnsupported);
  if (name == "AXValue") return AxValue{e.value};
  // The selection is always empty: a range of length 0 at the caret, in UTF-16 units, which is why
  // AXSelectedText below is an empty string.
  if (name == "AXSelectedTextRange") return AxValue{AxRange{e.caret, 0}};
  if (name == "AXSelectedText") return AxValue{std::string()};
  return std::unexpected(AxError::AttributeUnsupported);
}

bool SimAccessibility::trusted() const {
  desktop_.recorder_.record("ax.trusted");
  std::lock_guard lock(desktop_.mutex_);
  return desktop_.trusted_;
}

AxElement SimAccessibility::system_wide() { return AxElement{SimDesktop::SYSTEM_WIDE}; }

AxElement SimAccessibility::application(int pid) {
  std::lock_guard lock(desktop_.mutex_);
  auto it = desktop_.apps_.find(pid);
  return it == desktop_.apps_.end() ? AxElement{} : AxElement{it->second.element};
}

void SimAccessibility::set_messaging_timeout(AxElement element, double seconds) {
  // The timeout is only recorded and delays nothing. std::to_string writes six decimals, so
  // element 3 with 0.25 seconds is logged as "3 0.250000".
  desktop_.recorder_.record("ax.set_messaging_timeout", std::to_string(element.id) + " " + std::to_string(seconds));
}

AxResult<AxValue> SimAccessibility::attribute(AxElement element, const std::string& name) {
  desktop_.recorder_.record("ax.attribute", name);
  std::lock_guard lock(desktop_.mutex_);
  // Missing trust is reported before the element is looked at, so even an unknown id gives
  // ApiDisabled here.
  if (!desktop_.trusted_) return std::unexpected(AxError::ApiDisabled);
  return desktop_.attribute_locked(element.id, name);
}

AxResult<bool> SimAccessibility::is_settable(AxElement element, const std::string& name) {
  std::lock_guard lock(desktop_.mutex_);
  // The suffix keeps this question apart from reading: a failure for "AXValue" does not touch it,
  // one for "AXValue:settable" does, and one under the empty name hits both.
  if (auto failure = desktop_.scripted_failure_locked(element.id, name + ":settable")) return std::unexpected(*failure);
  auto it = desktop_.elements_.find(element.id);
  if (it == desktop_.elements_.end()) return std::unexpected(AxError::InvalidElement);
  return name == "AXValue" && it->second.value_settable;
}

AxResult<void> SimAccessibility::set_bool(AxElement element, const std::string& name, bool value) {
  desktop_.recorder_.record("ax.set_bool", name);
  std::lock_guard lock(desktop_.mutex_);
  if (auto failure = desktop_.scripted_failure_locked(element.id, name)) return std::unexpected(*failure);
  auto pid = desktop_.app_elements_.find(element.id);
  // Only application elements accept a flag. For those, other names and a false value succeed
  // without effect, so a tree once shown is not hidden again from here.
  if (pid == desktop_.app_elements_.end()) return std::unexpected(AxError::IllegalArgument);
  if ((name == "AXManualAccessibility" || name == "AXEnhancedUserInterface") && value) {
    desktop_.apps_.at(pid->second).tree_hidden = false;
  }
  return {};
}

AxResult<int> SimAccessibility::pid(AxElement element) {
  std::lock_guard lock(desktop_.mutex_);
  auto it = desktop_.elements_.find(element.id);
  if (it == desktop_.elements_.end()) return std::unexpected(AxError::InvalidElement);
  return it->second.pid;
}

std::optional<RunningApp> SimWorkspace::frontmost() const {
  std::lock_guard lock(desktop_.mutex_);
  if (!desktop_.frontmost_) return std::nullopt;
  return RunningApp{desktop_.apps_.at(*desktop_.frontmost_).bundle_id, *desktop_.frontmost_};
}

int SimWorkspace::own_pid() const { return SimDesktop::OWN_PID; }

void SimWorkspace::hide_own_app() {
  desktop_.recorder_.record("workspace.hide");
  std::lock_guard lock(desktop_.mutex_);
  desktop_.own_hidden_ = true;
}

void SimWorkspace::unhide_own_app_without_activation() {
  desktop_.recorder_.record("workspace.unhide");
  std::lock_guard lock(desktop_.mutex_);
  desktop_.own_hidden_ = false;
}

std::optional<std::vector<WindowInfo>> SimWindowList::on_screen_windows() const {
  std::lock_guard lock(desktop_.mutex_);
  return desktop_.window_list_;
}

std::optional<std::int32_t> SimWindowList::dock_pid() const {
  std::lock_guard lock(desktop_.mutex_);
  return desktop_.dock_pid_;
}

std::vector<double> SimWindowList::display_tops() const {
  std::lock_guard lock(desktop_.mutex_);
  return desktop_.display_tops_;
}

PResult<std::u16string> SimKeyboardLayout::translate(std::uint16_t key_code, bool command_held) const {
  return desktop_.translate(key_code, command_held);
}

PResult<std::u16string> SimDesktop::translate(std::uint16_t key_code, bool /*command_held*/) const {
  SimLayout layout;
  {
    std::lock_guard lock(mutex_);
    // Copied so that the rest runs without the lock; key_down likewise calls this method only
    // after its own locked block has ended.
    layout = layout_;
  }
  if (layout == SimLayout::NoData) return std::unexpected(PlatformError(LAYOUT_NO_DATA));
  char c = ansi_char(key_code);
  if (layout == SimLayout::Dvorak) {
    // On Dvorak, code 47 types "v" and code 9, which is "v" on the US layout, types "k"; the
    // remaining keys keep their US characters.
    if (key_code == 47) c = 'v';
    else if (c == 'v') c = 'k';
  }
  // Leaves no key that types "v", so a search for the paste key finds none and command with code 9
  // does not paste.
  if (layout == SimLayout::NoV && c == 'v') c = 'w';
  // A key without a character is a success with an empty string; only a layout without data is an
  // error.
  if (c == 0) return std::u16string();
  return std::u16string(1, static_cast<char16_t>(c));
}

PResult<std::unique_ptr<KeyEvents>> SimKeySynthesizer::create() {
  // A failure scripted on the recorder is answered before the trust check, so it wins when both
  // apply.
  if (auto error = desktop_.recorder_.record("keys.create")) return std::unexpected(*error);
  std::lock_guard lock(desktop_.mutex_);
  if (!desktop_.trusted_) return std::unexpected(PlatformError(NOT_TRUSTED, "accessibility access is not granted"));
  return std::make_unique<SimKeyEvents>(desktop_);
}

PResult<void> SimDesktop::key_step(const std::string& what) {
  auto scripted = recorder_.record("keys.event", what);
  std::lock_guard lock(mutex_);
  // Checked before the recorder's failure, so the countdown moves on even for a step that the
  // recorder fails. A step refused either way is recorded but does not reach key_log_.
  if (fail_step_ > 0 && --fail_step_ == 0) return std::unexpected(PlatformError(utils::REFUSED, "the system refused the event"));
  if (scripted) return std::unexpected(*scripted);
  key_log_.push_back(what);
  return {};
}

void SimDesktop::key_down(std::uint16_t code) {
  bool paste = false;
  bool shift = false;
  bool command = false;
  {
    std::lock_guard lock(mutex_);
    // Inserted before the modifiers are read, so the key going down counts as held itself.
    held_.insert(code);
    shift = held_.contains(KEY_SHIFT);
    command = held_.contains(KEY_COMMAND);
    // Return submits and never pastes. The chord has a fixed order whatever was pressed first:
    // with control and command held it is "command+control+return". Shift is not noted.
    if (code == KEY_RETURN) {
      std::string chord;
      if (held_.contains(KEY_COMMAND)) chord += "command+";
      if (held_.contains(KEY_CONTROL)) chord += "control+";
      submits_.push_back(chord + "return");
      return;
    }
  }
  // Shift with insert pastes on any layout, because it is matched by code. Command goes through
  // the layout, so the paste key is whichever one types "v": 9 on the US layout, 47 on Dvorak. A
  // failed translation means no paste.
  if (shift && code == KEY_INSERT) {
    paste = true;
  } else if (command) {
    auto typed = translate(code, true);
    paste = typed && *typed == u"v";
  }
  bool reads = false;
  {
    std::lock_guard lock(mutex_);
    // The simulated program itself does not react to a paste; another application must be
    // frontmost and reading on paste must be switched on.
    reads = reads_on_paste_ && frontmost_ && *frontmost_ != OWN_PID;
  }
  if (!paste || !reads) return;
  // The application reads the pasteboard as any reader does, outside the desktop's lock.
  if (auto text = pasteboard_.read_as("target")) insert_at_caret(*text);
}

void SimDesktop::key_up(std::uint16_t code) {
  std::lock_guard lock(mutex_);
  held_.erase(code);
}

void SimDesktop::key_clicked(std::uint16_t code) {
  // A paste happens inside key_down, so the text is already in the field before the key is
  // released. Modifiers pressed earlier stay held.
  key_down(code);
  key_up(code);
}

void SimDesktop::insert_at_caret(const std::string& text) {
  // Only the inserted text is converted, so an insert costs the same in a long field as in
  // an empty one; the round trip puts U+FFFD where the text is not valid UTF-8, as a field
  // holding UTF-16 would.
  const std::u16string add = to_utf16(text);
  // Both forms are needed below: the caret moves by the UTF-16 length and caret_byte by the length
  // of the cleaned UTF-8. U+1F600 moves them by 2 and 4.
  const std::string clean = to_utf8(add);
  std::lock_guard lock(mutex_);
  auto it = elements_.find(focused_);
  // With no live focused element the text is dropped, although key_step has already logged the
  // event.
  if (it == elements_.end()) return;
  Element& e = it->second;
  // Keeps the position within the value, since std::string::insert throws when it lies past the
  // end.
  const std::size_t at = std::min(e.caret_byte, e.value.size());
  e.value.insert(at, clean);
  e.caret_byte = at + clean.size();
  e.caret += static_cast<std::int64_t>(add.size());
  e.changed_at = std::chrono::steady_clock::now();
  field_changed_.notify_all();
}

}  // namespace platform::sim
