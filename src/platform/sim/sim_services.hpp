#pragma once
// Simulated desktop services that only record what the app asked for: notifications,
// the opener, the clipboard and global shortcuts.
#include <functional>
#include <map>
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

class SimShortcuts final : public GlobalShortcuts {
 public:
  explicit SimShortcuts(Recorder& recorder) : recorder_(recorder) {}
  PResult<void> register_shortcut(const std::string& shortcut) override;
  PResult<void> unregister_shortcut(const std::string& shortcut) override;
  bool is_registered(const std::string& shortcut) const override;
  Subscription subscribe(std::function<void(const std::string&, bool)> fn) override;

  // Test control (main thread): fires a registered shortcut; false when not registered.
  bool trigger(const std::string& shortcut, bool pressed);

 private:
  Recorder& recorder_;
  mutable std::mutex mutex_;
  std::set<std::string> registered_;
  Subscribers<const std::string&, bool> subscribers_;
};

}  // namespace platform::sim
