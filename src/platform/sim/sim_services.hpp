#pragma once
// Simulated desktop services that only record what the app asked for: notifications,
// the opener, the clipboard and global shortcuts.
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/clipboard.hpp"
#include "platform/global_shortcuts.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/pasteboard.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/subscribers.hpp"

namespace platform::sim {

class SimNotifications final : public Notifications {
 public:
  explicit SimNotifications(Recorder& recorder) : recorder_(recorder) {}
  PResult<void> post(const std::string& title, const std::string& body) override;

  std::vector<std::pair<std::string, std::string>> posted() const;
  // Called for every successful post, on the posting thread.
  void set_observer(std::function<void(const std::string& title, const std::string& body)> observer);

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> posted_;
  std::function<void(const std::string&, const std::string&)> observer_;
};

class SimOpener final : public Opener {
 public:
  explicit SimOpener(Recorder& recorder) : recorder_(recorder) {}
  PResult<void> open(const std::string& target) override;
  std::vector<std::string> opened() const { return recorder_.details("opener.open"); }

 private:
  Recorder& recorder_;
};

class SimClipboard final : public Clipboard {
 public:
  // With a pasteboard, each write also becomes its contents, as the system clipboard is.
  explicit SimClipboard(Recorder& recorder, Pasteboard* pasteboard = nullptr)
      : recorder_(recorder), pasteboard_(pasteboard) {}
  PResult<void> write_text(const std::string& text) override;
  std::string text() const;

 private:
  Recorder& recorder_;
  Pasteboard* pasteboard_;
  mutable std::mutex mutex_;
  std::string text_;
};

// Keys reach it as the session's physical keys do (key_changed), whatever the secure-input
// state: the framework's shortcuts fire under secure input.
class SimShortcuts final : public GlobalShortcuts {
 public:
  explicit SimShortcuts(Recorder& recorder) : recorder_(recorder) {}
  PResult<void> register_shortcut(const GlobalHotkey& hotkey, GlobalHotkeyHandler handler) override;
  PResult<void> unregister_shortcut(const GlobalHotkey& hotkey) override;
  bool is_registered(const GlobalHotkey& hotkey) const override;

  // Test control, any thread: one physical key went down or up, with the session's flags
  // after it. A registered hotkey's key pressed under exactly its modifier kinds fires its
  // press, and that key's release its release; answers whether a registration claimed the
  // key (the frontmost application does not get a claimed key).
  bool key_changed(std::uint16_t key_code, bool down, std::uint64_t flags);
  // Test control: the hotkeys registered now, in order.
  std::vector<GlobalHotkey> registered() const;

 private:
  struct Entry {
    std::shared_ptr<GlobalHotkeyHandler> handler;
    bool down = false;
  };
  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::map<GlobalHotkey, Entry> registered_;
};

}  // namespace platform::sim
