#pragma once
// The tray's one state object of the run, shared by the requests, the main-thread apply
// and the menu handler.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/subscription.hpp"
#include "tray/icon_file.hpp"
#include "tray/tray.hpp"

namespace tray {

// Guarded by `mutex`, held only for short reads and writes: never while computing a
// model, reading image files or calling the icon.
struct TrayState {
  std::mutex mutex;
  std::optional<TrayModel> desired;  // the newest model a request stored; kept after an apply
  std::optional<TrayMenuPart> applied_menu;
  std::map<std::string, IconImage> icon_cache;  // at most the ten icon files, never evicted
  std::optional<std::string> applied_icon;
  std::uint64_t request_seq = 0;
  std::uint64_t stored_seq = 0;  // never decreases
  bool apply_pending = false;    // one apply at most is queued at any time
  std::uint8_t activity = 0;
};

struct TrayRuntime {
  TrayRuntime(framework::App& a, TrayDeps d) : app(a), deps(std::move(d)) {}

  framework::App& app;
  TrayDeps deps;
  TrayState state;
  std::atomic<bool> BUSY{false};
  std::mutex update_mutex;
  std::optional<std::string> UPDATE_READY;
  std::atomic<bool> icon_registered{false};
  std::atomic<bool> dark_icons{false};  // last reading of the main window's theme
  platform::Subscription menu_events;
};

}  // namespace tray
