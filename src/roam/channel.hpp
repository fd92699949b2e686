#pragma once
// The pet's messages and the channel that carries them to the pet thread.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "roam/brain/types.hpp"
#include "roam/place/layout.hpp"
#include "utils/channel.hpp"

namespace roam {

// One message to the pet thread; which fields count depends on the kind.
struct RoamMsg {
  enum class Kind : std::uint8_t {
    Input,             // `input`: a brain input
    Drag,              // `phase`, `seq`, `dx`, `dy`
    Summon,
    AppActivated,      // `bundle_id`
    SettingsChanged,
    Account,           // `on`: the signed-in account is a different one
    AccountCleared,
    Level,             // `level`
    ScreensChanged,
    Screens,           // `screens`
    Flags,             // the signal folder changed
    Redraw,
    SnoozeUntil,       // `until_ms`; absent ends the snooze
    Snooze,            // `minutes`, `origin`
    AllowDisplay,
    CallProbe,
    ListenersChanged,
    Power,
    ReduceMotion,
    Sleep,             // `on`: the screens or the machine went to sleep
    Session,           // `on`: the user session became inactive
    ScreenLock,        // `on`: the screen was locked
    StatusDeferred,
    TurnOff,
    ClearCrashRest,
    Wake,
    Stop,              // the run is ending: the pet thread returns
  };
  Kind kind = Kind::Wake;
  std::optional<brain::Input> input;
  std::string phase;
  std::uint64_t seq = 0;
  double dx = 0;
  double dy = 0;
  std::optional<std::string> bundle_id;
  bool on = false;
  std::uint64_t level = 0;
  std::vector<place::Screen> screens;
  std::optional<std::int64_t> until_ms;
  std::uint32_t minutes = 0;
  std::uint8_t origin = 0;  // 0 settings, 1 bubble, 2 tray
};

using RoamSender = utils::Sender<RoamMsg>;
using RoamReceiver = utils::Receiver<RoamMsg>;

// What the pet thread runs on: the receiving end and a sender of its own.
struct PetEnds {
  RoamReceiver receiver;
  RoamSender sender;
};

// The channel to the pet (ROAM_TX and ROAM_RX). Every member is safe from any thread.
class PetChannel {
 public:
  // Creates the channel; a second call keeps the first one (and what waits in it).
  void open();
  // Dropped before the channel is open and once the pet thread is gone.
  void send(RoamMsg message);
  // The pet thread's ends, handed out once per channel: at most one pet thread.
  std::optional<PetEnds> take_pet_ends();
  // A sender for the observers; absent before the channel is open.
  std::optional<RoamSender> sender();

 private:
  std::mutex mutex_;
  std::optional<RoamSender> tx_;
  std::optional<RoamReceiver> rx_;
};

}  // namespace roam
