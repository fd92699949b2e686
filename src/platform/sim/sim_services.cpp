#include "platform/sim/sim_services.hpp"

namespace platform::sim {

PResult<void> SimNotifications::post(const std::string& title, const std::string& body) {
  if (auto error = recorder_.record("notifications.post", title)) return std::unexpected(*error);
  std::function<void(const std::string&, const std::string&)> observer;
  {
    std::lock_guard lock(mutex_);
    posted_.emplace_back(title, body);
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
  if (auto error = recorder_.record("clipboard.write_text", std::to_string(text.size()))) {
    return std::unexpected(*error);
  }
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

PResult<void> SimShortcuts::register_shortcut(const std::string& shortcut) {
  if (auto error = recorder_.record("shortcuts.register", shortcut)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (!registered_.insert(shortcut).second) {
    return std::unexpected(PlatformError{"exists", shortcut + " is already registered"});
  }
  return {};
}

PResult<void> SimShortcuts::unregister_shortcut(const std::string& shortcut) {
  if (auto error = recorder_.record("shortcuts.unregister", shortcut)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  if (registered_.erase(shortcut) == 0) return std::unexpected(PlatformError{"not_found", shortcut});
  return {};
}

bool SimShortcuts::is_registered(const std::string& shortcut) const {
  std::lock_guard lock(mutex_);
  return registered_.contains(shortcut);
}

Subscription SimShortcuts::subscribe(std::function<void(const std::string&, bool)> fn) {
  return subscribers_.add(std::move(fn));
}

bool SimShortcuts::trigger(const std::string& shortcut, bool pressed) {
  {
    std::lock_guard lock(mutex_);
    if (!registered_.contains(shortcut)) return false;
  }
  subscribers_.notify(shortcut, pressed);
  return true;
}

}  // namespace platform::sim
