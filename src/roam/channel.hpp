#pragma once
// The pet's message channel and its thread body. The pet itself (its brain, place and
// moves) comes with the desktop pet subsystem; until then the thread takes messages and
// drops them.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "utils/channel.hpp"

namespace roam {

struct RoamMsg {
  // AccountCleared: the account was signed out on this Mac. Redraw: the capsule gave the
  // overlay window back. From the tray: Recording (a dictation started or ended, in
  // `recording`), SnoozeUntil (hide until `until_ms` Unix milliseconds; none ends the
  // hiding), Snooze (`minutes`, origin in `detail`), AllowDisplay, TurnOff. From the
  // buddy garden: Level (the buddy's `level` after each answer of the service).
  enum class Kind { Stop, Signal, AccountCleared, Redraw, Recording, SnoozeUntil, Snooze, AllowDisplay, TurnOff, Level };
  Kind kind = Kind::Signal;
  std::string detail;
  bool recording = false;
  std::optional<std::int64_t> until_ms;
  std::uint32_t minutes = 0;
  std::uint32_t level = 0;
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

 private:
  std::mutex mutex_;
  std::optional<RoamSender> tx_;
  std::optional<RoamReceiver> rx_;
};

// The process's pet channel.
PetChannel& pet_channel();

// Any thread: pet_channel().send(message).
void send(RoamMsg message);

// The pet thread's body: runs until a Stop message arrives or every sender is gone.
void pet_loop(RoamReceiver receiver, RoamSender sender);

}  // namespace roam
