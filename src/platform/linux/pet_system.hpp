#pragma once
// The pet's facilities on a Linux X11 desktop: XRandR and EDID for display ids, the
// managed preference file, PulseAudio's recording streams for microphone use, logind and
// the toolkit for session notices. No toolkit type appears here.
#include <filesystem>
#include <memory>

#include "platform/av_activity.hpp"
#include "platform/display_identity.hpp"
#include "platform/linux/pet_window_facilities.hpp"
#include "platform/pet_system.hpp"
#include "platform/preferences.hpp"
#include "platform/session_events.hpp"

namespace platform::linux_impl {

class XrandrDisplayIdentity final : public DisplayIdentity {
 public:
  DisplaySet read_display_set() const override;
};

// The administrator's file: a JSON object of this application's managed keys. Read only
// when owned by root and not writable by group or others; the Dock has no preferences
// here (its values stay unknown).
class ManagedPreferences final : public Preferences {
 public:
  explicit ManagedPreferences(std::filesystem::path file = "/etc/app.mirn.mac/managed.json",
                              bool require_root_owner = true)
      : file_(std::move(file)), require_root_owner_(require_root_owner) {}
  std::optional<bool> pref_bool(std::string_view domain, std::string_view key) const override;
  std::optional<double> dock_number(std::string_view) const override { return std::nullopt; }
  std::optional<std::string> dock_text(std::string_view) const override { return std::nullopt; }

 private:
  std::filesystem::path file_;
  bool require_root_owner_;
};

// PulseAudio names the process behind every recording stream, so the process list is
// always supported; cameras are not watched on Linux (none are listed).
class PulseAvActivity final : public AvActivity {
 public:
  PulseAvActivity();
  ~PulseAvActivity() override;
  bool process_list_supported() const override { return true; }
  bool mic_in_use() const override;
  std::vector<std::uint32_t> camera_devices() const override { return {}; }
  bool camera_in_use(std::uint32_t) const override { return false; }
  Subscription watch(Listener listener) override;

  struct Watch;

 private:
  std::shared_ptr<Watch> watch_;
};

// logind's sleep and lock signals, the toolkit's monitor changes and animation setting,
// and the window manager's active window. Launch and power notices never fire.
class LinuxSessionEvents final : public SessionEvents {
 public:
  LinuxSessionEvents();
  ~LinuxSessionEvents() override;
  std::optional<bool> reduce_motion() const override;
  Subscription subscribe(std::function<void(const SessionEvent&)> fn) override;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

struct LinuxPetSystem {
  // The mouse look reads the pointer from `screens`.
  explicit LinuxPetSystem(const Screens& screens) : mouse(screens) {}
  PetSystem facilities() { return {displays, preferences, av, session, mouse, timers, compositing}; }
  XrandrDisplayIdentity displays;
  ManagedPreferences preferences;
  PulseAvActivity av;
  LinuxSessionEvents session;
  Xi2MouseMonitor mouse;
  GlibMainLoopTimers timers;
  GdkCompositing compositing;
};

}  // namespace platform::linux_impl
