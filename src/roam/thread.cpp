#include "roam/thread.hpp"

#include "logging/log.hpp"
#include "roam/pet.hpp"
#include "utils/threads.hpp"

namespace roam {

std::unique_ptr<PetThread> PetThread::start(PetDeps deps) {
  Pet& pet = deps.pet;
  std::optional<PetEnds> ends = pet.channel.take_pet_ends();
  if (!ends) return nullptr;
  std::unique_ptr<PetThread> owner(new PetThread(pet));
  // The thread does its start while the caller goes on; whoever asks for the pet's status
  // meanwhile waits for the first record, which describes this desktop. A thread that ends
  // or fails before publishing lets them go with what there is.
  pet.status.await_first();
  try {
    owner->thread_ =
        utils::named_thread("mirn-pet", [deps = std::move(deps), ends = std::move(*ends), &pet]() mutable {
          try {
            PetLoop loop(std::move(deps), std::move(ends.sender));
            loop.run(ends.receiver, [&pet] { pet.status.first_published(); });
          } catch (const std::exception& e) {
            LOG_ERROR("pet thread failed: {}", e.what());
          }
          pet.status.first_published();
        });
  } catch (...) {
    pet.status.first_published();
    throw;
  }
  return owner;
}

PetThread::~PetThread() {
  if (thread_.joinable()) {
    pet_.send(RoamMsg{.kind = RoamMsg::Kind::Stop});
    thread_.join();
  }
  pet_.remove_live_marker();
}

}  // namespace roam
