#pragma once
// The secure-input service over the simulated flag, scripted system tools, a real
// settings file and the simulated global shortcuts, recording what the pages and the
// tray are told.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_process_runner.hpp"
#include "platform/sim/sim_secure_input.hpp"
#include "platform/sim/sim_services.hpp"
#include "secure_input/fallback.hpp"
#include "secure_input/service.hpp"
#include "shortcut/framework_impl.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"

namespace secure_input_test {

// Shadows through the shortcut subsystem's framework backend over the simulated global
// shortcuts; every event of a shadow reaches `fired` as "<binding> <shortcut> down|up".
class SimShadows final : public secure_input::ShadowRegistrar {
 public:
  SimShadows(platform::sim::SimShortcuts& shortcuts, settings::SettingsStore& store)
      : backend_(shortcuts, store, [this](const std::string& id, const std::string& shortcut, bool pressed) {
          std::lock_guard lock(mutex_);
          fired_.push_back(id + " " + shortcut + (pressed ? " down" : " up"));
        }) {}
  bool shortcuts_initialized() override { return initialized.load(); }
  std::expected<void, std::string> register_shadow(const settings::ShortcutBinding& shadow,
                                                   std::function<bool()> stands_in) override {
    auto made = backend_.register_framework_shortcut(shadow, std::move(stands_in));
    if (made) {
      std::lock_guard lock(mutex_);
      registered_.push_back(shadow.current_binding);
    }
    return made;
  }
  std::expected<void, std::string> unregister_shadow(const settings::ShortcutBinding& shadow) override {
    {
      std::lock_guard lock(mutex_);
      unregistered_.push_back(shadow.current_binding);
    }
    return backend_.unregister_framework_shortcut(shadow);
  }
  // Texts the facility took, and texts asked to be given up, in order.
  std::vector<std::string> registered() const {
    std::lock_guard lock(mutex_);
    return registered_;
  }
  std::vector<std::string> unregistered() const {
    std::lock_guard lock(mutex_);
    return unregistered_;
  }
  std::vector<std::string> fired() const {
    std::lock_guard lock(mutex_);
    return fired_;
  }
  std::atomic<bool> initialized{true};

 private:
  shortcut::framework_impl::FrameworkBackend backend_;
  mutable std::mutex mutex_;
  std::vector<std::string> registered_;
  std::vector<std::string> unregistered_;
  std::vector<std::string> fired_;
};

struct Fixture {
  Fixture() {
    processes.script("/usr/sbin/ioreg", {"+-o Root\n    | \"IOConsoleUsers\" = ({\"kCGSSessionSecureInputPID\"=412,"
                                         "\"kCGSSessionOnConsoleKey\"=Yes})\n",
                                         0, std::nullopt});
    processes.script("/bin/ps", {"/Applications/Some.app/Contents/MacOS/Some\n", 0, std::nullopt});
  }

  // Whether the facility holds the shortcut of this text.
  bool holds(const std::string& text) const {
    auto hotkey = shortcut::framework_impl::parse(text);
    return hotkey && shortcuts.is_registered(*hotkey);
  }

  // Statuses sent as "secure-input-changed", parsed.
  std::vector<nlohmann::json> statuses() const {
    std::vector<nlohmann::json> out;
    for (const auto& [name, payload] : emitter.sent()) {
      if (name == "secure-input-changed") out.push_back(nlohmann::json::parse(payload));
    }
    return out;
  }

  platform::sim::SimClock sim_clock;
  platform::sim::Recorder recorder{sim_clock};
  platform::sim::SimSecureInput secure;
  platform::sim::SimProcessRunner processes{recorder};
  platform::sim::SimShortcuts shortcuts{recorder};
  settings_test::Env settings;
  std::shared_ptr<SimShadows> shadows = std::make_shared<SimShadows>(shortcuts, settings.store);
  test_support::RecordingEmitter emitter;
  std::atomic<int> tray_syncs{0};
  secure_input::SecureInputService service{secure_input::Host{
      secure, processes, settings.clock, emitter, [this] { ++tray_syncs; }, settings.store, shadows, nullptr}};
};

}  // namespace secure_input_test
