#pragma once
// The pet's message channel and its thread body. The pet itself (its brain, place and
// moves) comes with the desktop pet subsystem; until then the thread takes messages and
// drops them.
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "utils/channel.hpp"
#include "utils/set_once.hpp"

namespace roam {

struct RoamMsg {
  // AccountCleared: the account was signed out on this Mac.
  enum class Kind { Stop, Signal, AccountCleared };
  Kind kind = Kind::Signal;
  std::string detail;
};

using RoamSender = utils::Sender<RoamMsg>;
using RoamReceiver = utils::Receiver<RoamMsg>;

// The sending end, installed once per process; sends go through its mutex.
struct SenderSlot {
  explicit SenderSlot(RoamSender s) : sender(std::move(s)) {}
  std::mutex mutex;
  RoamSender sender;
};
extern utils::SetOnce<std::shared_ptr<SenderSlot>> ROAM_TX;
// The receiving end until the pet thread takes it; at most one pet thread per process.
extern std::mutex ROAM_RX_MUTEX;
extern std::optional<RoamReceiver> ROAM_RX;

// Any thread. Dropped while ROAM_TX is unset or the pet thread is gone.
void send(RoamMsg message);

// The pet thread's body: runs until a Stop message arrives or every sender is gone.
void pet_loop(RoamReceiver receiver, RoamSender sender);

}  // namespace roam
