#include "roam/channel.hpp"

namespace roam {

utils::SetOnce<std::shared_ptr<SenderSlot>> ROAM_TX;
std::mutex ROAM_RX_MUTEX;
std::optional<RoamReceiver> ROAM_RX;

void send(RoamMsg message) {
  auto slot = ROAM_TX.get();
  if (!slot) return;
  std::lock_guard lock((*slot)->mutex);
  (void)(*slot)->sender.send(std::move(message));
}

void pet_loop(RoamReceiver receiver, RoamSender sender) {
  // Its own sender keeps the channel open for the process's life, as the pet's timers need.
  (void)sender;
  while (auto message = receiver.recv()) {
    if (message->kind == RoamMsg::Kind::Stop) return;
  }
}

}  // namespace roam
