/*
 * Keeps notifications, clipboard text and hotkey registrations in memory in place of the desktop's
 * own services. The calls the app makes are logged first, and an error from the recorder returns
 * before any state changes. Key events take another path: key_changed() picks handlers under the
 * lock and runs them once it is released.
 */
#include "platform/sim/sim_services.hpp"

#include <cstdio>
#include <utility>

#include "platform/event_tap.hpp"
#include "utils/error_codes.hpp"

namespace platform::sim {

PResult<void> SimNotifications::post(const std::string& title, const std::string& body) {
  if (auto error = recorder_.record("notifications.post", title)) return std::unexpected(*error);
  std::function<void(const std::string&, const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    posted_.emplace_back(title, body);
    // Copied so that it runs outside the lock; an observer may then call posted() or
    // set_observer() without deadlocking.
    observer = observer_;
  }
  if (observer) observer(title, body);
  return {};
}

std::vector<std::pair<std::string, std::string>> SimNotifications::posted() const {
  std::lock_guard lock(mutex_);
  return posted_;
}

void SimNotifications::set_observer(std::function<void(const std::string&, const std::string&)> observer) {
  std::lock_guard lock(mutex_);
  observer_ = std::move(observer);
}

PResult<void> SimOpener::open(const std::string& target) {
  if (auto error = recorder_.record("opener.open", target)) return std::unexpected(*error);
  return {};
}

PResult<void> SimClipboard::write_text(const std::string& text) {
  // The log gets the length in bytes, not the text itself.
  if (auto error = recorder_.record("clipboard.write_text", std::to_string(text.size()))) {
    return std::unexpected(*error);
  }
  // The pasteboard is updated before this object's lock is taken, and the result of its string
  // write is ignored, so text_ is stored regardless.
  if (pasteboard_) {
    pasteboard_->clear_contents();
    (void)pasteboard_->set_string(text, PASTEBOARD_TEXT_TYPE);
  }
  std::lock_guard lock(mutex_);
  text_ = text;
  return {};
}

std::string SimClipboard::text() const {
  std::lock_guard lock(mutex_);
  return text_;
}

namespace {

// The call log's detail of a hotkey: its flag bits and key code in hex.
std::string hotkey_detail(const GlobalHotkey& hotkey) {
  char text[48];
  // Modifiers 0x100000 with key code 49 give "0x100000+0x31".
  std::snprintf(text, sizeof text, "0x%llx+0x%x", static_cast<unsigned long long>(hotkey.modifiers),
                static_cast<unsigned>(hotkey.key_code));
  return text;
}

// Only these four modifier kinds take part in matching; other flag bits are masked off a key press
// before the lookup.
constexpr std::uint64_t KIND_FLAGS = tap_flags::CONTROL | tap_flags::ALTERNATE | tap_flags::SHIFT | tap_flags::COMMAND;

}  // namespace

PResult<void> SimShortcuts::register_shortcut(const GlobalHotkey& hotkey, GlobalHotkeyHandler handler) {
  if (auto error = recorder_.record("shortcuts.register", hotkey_detail(hotkey))) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  // A duplicate is refused and the first handler stays; it must be unregistered before another can
  // take the hotkey.
  if (registered_.contains(hotkey)) return std::unexpected(PlatformError{utils::EXISTS, hotkey_detail(hotkey)});
  registered_.emplace(hotkey, Entry{std::make_shared<GlobalHotkeyHandler>(std::move(handler)), false});
  return {};
}

PResult<void> SimShortcuts::unregister_shortcut(const GlobalHotkey& hotkey) {
  if (auto error = recorder_.record("shortcuts.unregister", hotkey_detail(hotkey))) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  // Erasing also drops the held mark, so releasing a key whose hotkey was unregistered while down
  // no longer fires this handler.
  if (registered_.erase(hotkey) == 0) return std::unexpected(PlatformError{utils::NOT_FOUND, hotkey_detail(hotkey)});
  return {};
}

bool SimShortcuts::is_registered(const GlobalHotkey& hotkey) const {
  std::lock_guard lock(mutex_);
  return registered_.contains(hotkey);
}

std::vector<GlobalHotkey> SimShortcuts::registered() const {
  std::lock_guard lock(mutex_);
  std::vector<GlobalHotkey> out;
  for (const auto& [hotkey, entry] : registered_) out.push_back(hotkey);
  return out;
}

bool SimShortcuts::key_changed(std::uint16_t key_code, bool down, std::uint64_t flags) {
  // Shared handlers keep a callback alive even if it is unregistered between the unlock and the
  // call, and calling unlocked lets a handler register or unregister hotkeys itself.
  std::vector<std::pair<GlobalHotkey, std::shared_ptr<GlobalHotkeyHandler>>> fire;
  {
    std::lock_guard lock(mutex_);
    if (down) {
      auto it = registered_.find(GlobalHotkey{flags & KIND_FLAGS, key_code});
      if (it == registered_.end()) return false;
      // An auto-repeat of a held hotkey is claimed but not a second press.
      if (!std::exchange(it->second.down, true)) fire.emplace_back(it->first, it->second.handler);
    } else {
      // A release matches on key code and held mark, not on flags, because the modifiers may be
      // let go first: Command+K still gets its release when Command rises before K. Several held
      // hotkeys sharing the key are all released.
      for (auto& [hotkey, entry] : registered_) {
        if (hotkey.key_code != key_code || !entry.down) continue;
        entry.down = false;
        fire.emplace_back(hotkey, entry.handler);
      }
      if (fire.empty()) return false;
    }
  }
  for (const auto& [hotkey, handler] : fire) (*handler)(hotkey, down);
  return true;
}

}  // namespace platform::sim
