#pragma once
// The simulated desktop: applications with windows and focused fields (the accessibility
// tree), the frontmost application, the on-screen window list, keyboard layouts, and a
// key synthesiser whose keys reach the focused application: its paste chord makes that
// application read the pasteboard and insert the text at its caret, Return submits, and
// typed characters land at the caret. Thread-safe; every call is logged.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/accessibility.hpp"
#include "platform/desktop.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_pasteboard.hpp"
#include "platform/window_list.hpp"
#include "platform/workspace.hpp"

namespace platform::sim {

class SimDesktop;

class SimAccessibility final : public Accessibility {
 public:
  explicit SimAccessibility(SimDesktop& desktop) : desktop_(desktop) {}
  bool trusted() const override;
  AxElement system_wide() override;
  AxElement application(int pid) override;
  void set_messaging_timeout(AxElement element, double seconds) override;
  AxResult<AxValue> attribute(AxElement element, const std::string& name) override;
  AxResult<bool> is_settable(AxElement element, const std::string& name) override;
  AxResult<void> set_bool(AxElement element, const std::string& name, bool value) override;
  AxResult<int> pid(AxElement element) override;

 private:
  SimDesktop& desktop_;
};

class SimWorkspace final : public Workspace {
 public:
  explicit SimWorkspace(SimDesktop& desktop) : desktop_(desktop) {}
  std::optional<RunningApp> frontmost() const override;
  int own_pid() const override;
  void hide_own_app() override;
  void unhide_own_app_without_activation() override;

 private:
  SimDesktop& desktop_;
};

class SimWindowList final : public WindowList {
 public:
  explicit SimWindowList(SimDesktop& desktop) : desktop_(desktop) {}
  std::optional<std::vector<WindowInfo>> on_screen_windows() const override;
  std::optional<std::int32_t> dock_pid() const override;
  std::vector<double> display_tops() const override;

 private:
  SimDesktop& desktop_;
};

enum class SimLayout { Ansi, Dvorak, NoData, NoV };

class SimKeyboardLayout final : public KeyboardLayout {
 public:
  explicit SimKeyboardLayout(SimDesktop& desktop) : desktop_(desktop) {}
  PResult<std::u16string> translate(std::uint16_t key_code, bool command_held) const override;

 private:
  SimDesktop& desktop_;
};

class SimKeySynthesizer final : public KeySynthesizer {
 public:
  explicit SimKeySynthesizer(SimDesktop& desktop) : desktop_(desktop) {}
  PResult<std::unique_ptr<KeyEvents>> create() override;

 private:
  SimDesktop& desktop_;
};

// A focused field as a test or the control socket describes it.
struct SimFieldSpec {
  std::string bundle_id;
  int pid = 0;
  std::string role = "AXTextField";  // "" for an application with no focused element
  std::string subrole;               // "AXSecureTextField" for a password field
  std::string value;
  bool new_window = false;  // the field sits in a new window of the application
};

// The focused field as the application holds it; caret in UTF-16 units.
struct SimFieldState {
  std::string bundle_id;
  std::string role;  // "text", "secure", "none"
  std::string value;
  std::int64_t caret = 0;
  // When a text field's value last changed (focus, typing or an insert), by the steady clock.
  std::chrono::steady_clock::time_point changed_at{};
};

// One key event as the synthesiser sent it: "press 55", "release 55", "click 9",
// "unicode a", "text <n bytes>".
using SimKeyLog = std::vector<std::string>;

class SimDesktop {
 public:
  SimDesktop(Recorder& recorder, SimPasteboard& pasteboard);
  SimDesktop(const SimDesktop&) = delete;
  SimDesktop& operator=(const SimDesktop&) = delete;

  Desktop facilities();

  SimAccessibility accessibility{*this};
  SimWorkspace workspace{*this};
  SimWindowList windows{*this};
  SimKeyboardLayout layout{*this};
  SimKeySynthesizer keys{*this};

  // Test controls.
  // That application becomes frontmost with a newly focused element as described;
  // answers the element (null when the role is empty).
  AxElement focus(const SimFieldSpec& spec);
  // A further element of the frontmost application's current window, not focused.
  AxElement add_element(const std::string& role, const std::string& value = {});
  void focus_element(AxElement element);
  // The element is gone (its window closed): reading it answers an invalid element, and a
  // field still focused on it reads as no field.
  void remove_element(AxElement element);
  // The frontmost application changes; the focused element does not.
  void set_frontmost(const std::string& bundle_id, int pid);
  void clear_frontmost();
  std::optional<SimFieldState> field() const;
  // Waits until the focused field's state satisfies `ready` (tested at once and after every
  // change of a value) or `limit` passes; answers the state that satisfied it.
  std::optional<SimFieldState> wait_field(const std::function<bool(const SimFieldState&)>& ready,
                                          std::chrono::milliseconds limit);
  // The user edits the focused field: its value becomes `text`, caret at the end.
  void user_types(const std::string& text);
  void set_trusted(bool trusted);
  // The element's reads of `attribute` fail with `error` (any attribute when empty).
  void fail_attribute(AxElement element, const std::string& attribute, AxError error);
  void set_element_focused_answer(AxElement element, std::optional<bool> answer);
  void set_value_settable(AxElement element, bool settable);
  void set_parent(AxElement element, AxElement parent);
  // The application reports no focused element until asked for its tree.
  void hide_tree_until_asked(int pid);
  // Whether the focused application reads the pasteboard on a paste chord (default yes).
  void set_reads_on_paste(bool reads);
  void set_window_list(std::optional<std::vector<WindowInfo>> windows);
  // The Dock's process; absent: no Dock runs.
  void set_dock_pid(std::optional<std::int32_t> pid);
  void set_display_tops(std::vector<double> tops);
  void set_layout(SimLayout layout);
  // The n-th key event from now (1 = the next) fails.
  void fail_key_step(int n);
  void set_fast_text_available(bool available);
  SimKeyLog key_log() const;
  void clear_key_log();
  void forget_submits();
  // Return presses the focused application received, with the modifiers held.
  std::vector<std::string> submits() const;
  bool own_app_hidden() const;
  int own_pid() const { return OWN_PID; }

  // No pid a test gives another application: the app never pastes into itself.
  static constexpr int OWN_PID = 61'000;
  static constexpr std::uint64_t SYSTEM_WIDE = 1;

 private:
  friend class SimAccessibility;
  friend class SimWorkspace;
  friend class SimWindowList;
  friend class SimKeyboardLayout;
  friend class SimKeyEvents;
  friend class SimKeySynthesizer;

  struct Element {
    int pid = 0;
    std::string role;
    std::string subrole;
    std::string value;
    std::int64_t caret = 0;        // UTF-16 units
    std::size_t caret_byte = 0;    // the same place as a byte offset into value
    std::chrono::steady_clock::time_point changed_at{};
    std::uint64_t window = 0;
    std::uint64_t parent = 0;
    bool value_settable = true;
    std::optional<std::optional<bool>> focused_answer;
    std::map<std::string, AxError> failures;
  };
  struct App {
    std::string bundle_id;
    std::uint64_t element = 0;
    std::uint64_t window = 0;
    bool tree_hidden = false;
  };

  std::uint64_t new_element_locked(Element element);
  App& app_locked(const std::string& bundle_id, int pid);
  AxResult<AxValue> attribute_locked(std::uint64_t id, const std::string& name);
  std::optional<AxError> scripted_failure_locked(std::uint64_t id, const std::string& name) const;
  bool tree_visible_locked() const;
  std::optional<SimFieldState> field_locked() const;
  // Key events of the synthesiser.
  PResult<void> key_step(const std::string& what);
  void key_down(std::uint16_t code);
  void key_up(std::uint16_t code);
  void key_clicked(std::uint16_t code);
  void insert_at_caret(const std::string& text);
  PResult<std::u16string> translate(std::uint16_t key_code, bool command_held) const;

  Recorder& recorder_;
  SimPasteboard& pasteboard_;
  mutable std::mutex mutex_;
  std::condition_variable field_changed_;
  std::uint64_t next_id_ = 2;
  std::map<std::uint64_t, Element> elements_;
  std::map<int, App> apps_;
  std::map<std::uint64_t, int> app_elements_;  // application element → pid
  std::optional<int> frontmost_;
  std::uint64_t focused_ = 0;
  bool trusted_ = true;
  bool reads_on_paste_ = true;
  bool own_hidden_ = false;
  std::optional<std::vector<WindowInfo>> window_list_ = std::vector<WindowInfo>{};
  std::optional<std::int32_t> dock_pid_;
  std::vector<double> display_tops_{0.0};
  SimLayout layout_ = SimLayout::Ansi;
  int fail_step_ = 0;
  bool fast_text_ = false;
  std::set<std::uint16_t> held_;
  SimKeyLog key_log_;
  std::vector<std::string> submits_;
};

}  // namespace platform::sim
