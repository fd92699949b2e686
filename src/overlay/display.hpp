#pragma once
// The capsule's display control: which mode the floating capsule shows, where, and when
// it hides again; the result card and its copy chip. Every show is numbered on the main
// thread, and every hide looks at the numbers there too, so shows and hides take effect in
// the one order the main thread runs them: a hide ends the showing it finds when its turn
// comes, and delayed hides and chip steps do nothing once a newer show happened. Window
// work runs on the main thread; the rest may be called from any thread unless the
// declaration says otherwise.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/geometry.hpp"
#include "settings/app_settings.hpp"
#include "utils/clock.hpp"

namespace actions {
struct DictationState;
}
namespace bridge {
class EventSink;
}
namespace platform {
class AppLoop;
class WindowSystem;
class FloatingPanels;
class Screens;
class EventTap;
class Clipboard;
}  // namespace platform

namespace overlay {

inline constexpr const char* LABEL = "recording_overlay";

// Who has the overlay window: the capsule or the roaming pet (which shares the lock).
struct StageFlags {
  bool capsule_showing = false;
  bool pet_styled = false;
  bool pet_visible = false;
};

struct Stage {
  std::mutex mutex;
  StageFlags flags;
};

// What the display control works with; every reference outlives it.
struct DisplayDeps {
  platform::AppLoop& loop;
  platform::WindowSystem& windows;
  platform::FloatingPanels& panels;
  platform::Screens& screens;
  platform::EventTap& keys;  // the key-down counter that ends a chip's hold
  platform::Clipboard& clipboard;
  bridge::EventSink& events;
  utils::Clock& clock;
  std::function<settings::AppSettings()> settings;
  // Its overlay-enabled and pet-widget flags gate the shows.
  actions::DictationState& state;
  // The pointer is read through the keystroke simulator, which exists once Accessibility
  // was granted; before that there is no pointer position.
  std::function<bool()> pointer_readable;
  // The tray's activity back to idle.
  std::function<void()> tray_idle;
  // The pet: stop its walk timer when the capsule takes the window back; may take the
  // window again after a hide. Empty while there is no pet.
  std::function<void()> stop_pet_walk;
  std::function<void()> pet_redraw;
};

class Display : public std::enable_shared_from_this<Display> {
 public:
  static std::shared_ptr<Display> create(DisplayDeps deps);

  // Shows the capsule in a mode ("recording", "streaming", "transcribing", "notice",
  // "copy") unless the capsule is switched off outside a pet-widget dictation. On the main
  // thread the show is done when this returns.
  void show(std::string_view mode);
  void emit_recording_ready();
  // The notice text, the notice mode, and a hide 2400 ms + 100 ms after the notice was
  // shown unless a show came after its first 100 ms. Every notice goes through here.
  void show_notice(const std::string& text);
  void set_offline(bool offline);
  // At its turn on the main thread: sends hide-overlay and orders the window out 300 ms
  // later, unless a show happened meanwhile.
  void hide_recording_overlay();
  // A hide `delay` from now if the generation is still `generation` then.
  void hide_unless_shown(std::uint64_t generation, std::chrono::milliseconds delay);

  // Main thread. The top-left corner (windowing layer space) for a capsule of this size.
  std::optional<platform::Point> position(platform::Size size);
  // Main thread. The pointer in whole points of the windowing layer's space.
  std::optional<std::pair<std::int32_t, std::int32_t>> pointer_location();
  // Shrinks the shown capsule to the chip size around its centre, keeping the edge the
  // position setting anchors; nothing once a newer show happened.
  void resize_to_chip(std::uint64_t generation);
  // Places the shown capsule again after a setting changed.
  void reapply();
  // With the capsule switched off, a dictation takes the window back from a walking pet:
  // its walk stops and the window is ordered out.
  void release_from_pet();

  // Main thread. The notice with a preview of `text`; with can_copy the chip copies it.
  void show_copy_notice(const std::string& notice, const std::string& text, bool can_copy);
  // Main thread. The done card, or a hide when no card applies.
  void show_done(const std::string& text, bool copyable);
  // The chip's hold: hides after `hold`, at a key press, or later while the pointer rests
  // on the capsule (at most 6000 ms more); folds the live card first when `fold`.
  void hold_chip(std::uint64_t generation, std::chrono::milliseconds hold, bool fold);
  // The end of a dictation without a result card: the notice, or a hide; the tray idle.
  void notice_or_hide(const std::optional<std::string>& text);
  // Main thread. The chip's click: copies the offered text; false when there is none or
  // the clipboard refused it.
  bool copy_capsule_text();

  // The capsule is switched on (the overlay style is not none).
  void set_enabled(bool enabled);

  std::uint64_t generation() const { return generation_.load(); }
  Stage& stage() { return stage_; }

 private:
  explicit Display(DisplayDeps deps) : deps_(std::move(deps)) {}
  struct Hold;

  bool may_show() const;
  void show_on_main(const std::string& mode);
  // Main thread: the hide of showing `generation`, and the end of it 300 ms later.
  void request_hide_on_main(std::uint64_t generation);
  void hide_on_main(std::uint64_t generation);
  // Main thread: a hide `delay` + 100 ms from now unless a show happens after the first
  // 100 ms.
  void hide_after_on_main(std::chrono::milliseconds delay);
  void resize_to_chip_on_main(std::uint64_t generation);
  void reapply_on_main();
  void on_main(std::function<void(Display&)> fn);
  void after(std::chrono::milliseconds delay, std::function<void(Display&)> fn);
  void emit(std::string_view name, const std::string& payload_json);
  void offer_copy(std::uint64_t generation, std::optional<std::string> text);
  void hold_tick(std::shared_ptr<Hold> hold);
  bool pointer_rests_on_capsule();
  std::uint32_t key_downs();

  DisplayDeps deps_;
  std::atomic<std::uint64_t> generation_{0};
  Stage stage_;
  std::mutex copy_mutex_;
  std::uint64_t copy_generation_ = 0;
  std::optional<std::string> copy_text_;
};

}  // namespace overlay
