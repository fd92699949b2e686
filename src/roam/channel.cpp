#include "roam/channel.hpp"

#include "roam/tray_link.hpp"

#include <utility>

namespace roam {

void PetChannel::open() {
  std::lock_guard lock(mutex_);
  if (tx_) return;
  auto [tx, rx] = utils::channel<RoamMsg>();
  tx_.emplace(std::move(tx));
  rx_.emplace(std::move(rx));
}

void PetChannel::send(RoamMsg message) {
  std::lock_guard lock(mutex_);
  if (tx_) (void)tx_->send(std::move(message));
}

std::optional<PetEnds> PetChannel::take_pet_ends() {
  std::lock_guard lock(mutex_);
  if (!tx_ || !rx_) return std::nullopt;
  PetEnds ends{std::move(*rx_), *tx_};
  rx_.reset();
  return ends;
}

PetChannel& pet_channel() {
  static PetChannel channel;
  return channel;
}

TrayLink& tray_link() {
  static TrayLink link;
  return link;
}

void send(RoamMsg message) {
  pet_channel().send(std::move(message));
}

void pet_loop(RoamReceiver receiver, RoamSender sender) {
  // Its own sender keeps the channel open for the process's life, as the pet's timers need.
  (void)sender;
  while (auto message = receiver.recv()) {
    if (message->kind == RoamMsg::Kind::Stop) return;
  }
}

}  // namespace roam
