#pragma once
// The whole simulated platform: one of each facility, sharing a virtual clock and a call
// log. Tests reach the sim classes' controls through the members.
#include <filesystem>
#include <optional>

#include "platform/facilities.hpp"
#include "platform/sim/recorder.hpp"
#include "platform/sim/sim_app_loop.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_clock.hpp"
#include "platform/sim/sim_desktop.hpp"
#include "platform/sim/sim_event_hub.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "platform/sim/sim_lid.hpp"
#include "platform/sim/sim_panels.hpp"
#include "platform/sim/sim_pasteboard.hpp"
#include "platform/sim/sim_pet_system.hpp"
#include "platform/sim/sim_process_runner.hpp"
#include "platform/sim/sim_reachability.hpp"
#include "platform/sim/sim_save_dialog.hpp"
#include "platform/sim/sim_screens.hpp"
#include "platform/sim/sim_secure_input.hpp"
#include "platform/sim/sim_services.hpp"
#include "platform/sim/sim_system.hpp"
#include "platform/sim/sim_time_clock.hpp"
#include "platform/sim/sim_tray.hpp"
#include "platform/sim/sim_windows.hpp"

namespace platform::sim {

class SimPlatform {
 public:
  SimPlatform(std::optional<std::filesystem::path> home, std::filesystem::path executable);
  SimPlatform(const SimPlatform&) = delete;
  SimPlatform& operator=(const SimPlatform&) = delete;

  Facilities facilities();
  // Drops what the facilities logged so far (calls, page events, tap events, keystrokes,
  // submits, reachability probes), so a long run measures the app rather than its observers.
  void forget_logs();

  SimClock clock;
  Recorder recorder{clock};
  SimAppLoop loop{recorder};
  SimWindows windows{recorder};
  SimScreens screens;
  SimPanels panels{recorder, windows, screens};
  SimTray tray{recorder};
  SimNotifications notifications{recorder};
  SimOpener opener{recorder};
  SimPasteboard pasteboard{recorder};
  // The framework's text write lands on the same pasteboard the desktop reads.
  SimClipboard clipboard{recorder, &pasteboard};
  SimPermissions permissions{recorder};
  SimLoginItems login_items{recorder};
  SimIdleTime idle;
  SimPower power;
  SimShortcuts shortcuts{recorder};
  SimSecureInput secure_input;
  SimProcessRunner processes{recorder};
  SimEventHub event_hub{recorder, &secure_input};
  SimPaths paths;
  SimDesktop desktop{recorder, pasteboard};
  SimSaveDialog save_dialog{recorder};
  // Real time plus the virtual clock: the walk timer's ticks follow what a test advances.
  SimTimeClock time{utils::real_clock(), clock};
  SimPetSystem pet{recorder, loop, time};
  SimAudioHost audio{recorder};
  SimLid lid;
  SimKeychain keychain;
  SimIdentity identity;
  SimReachability reachability;
};

}  // namespace platform::sim
