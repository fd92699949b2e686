/*
 * Guards both channel ends with one mutex, so opening, sending and the single handover of the
 * receiver cannot interleave.
 */
#include "roam/channel.hpp"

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
  // The sender is copied, so tx_ keeps serving send() and sender(); the emptied rx_ makes later
  // calls return nothing.
  PetEnds ends{std::move(*rx_), *tx_};
  rx_.reset();
  return ends;
}

std::optional<RoamSender> PetChannel::sender() {
  std::lock_guard lock(mutex_);
  return tx_;
}

}  // namespace roam
