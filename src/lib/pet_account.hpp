#pragma once
// The web-service client's account news for the run's pet. The client's settings are made
// before the app exists and the pet only at start-up, so the news pass through this slot.
#include <memory>
#include <mutex>

namespace roam {
class Pet;
}

namespace lib {

class PetAccountNews {
 public:
  // Start-up, once the pet exists; news before then are dropped, as messages posted
  // before the pet's channel exists are.
  void attach(const std::shared_ptr<roam::Pet>& pet);
  // Any thread, outside the client's locks: tells the pet that account information
  // arrived; `changed` when it belongs to a different account now.
  void operator()(bool changed) const;

 private:
  mutable std::mutex mutex_;
  std::weak_ptr<roam::Pet> pet_;
};

}  // namespace lib
