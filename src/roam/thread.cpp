#include "roam/thread.hpp"

#include <future>

#include "logging/log.hpp"
#include "roam/pet.hpp"
#include "utils/threads.hpp"

namespace roam {

std::unique_ptr<PetThread> PetThread::start(PetDeps deps) {
  Pet& pet = deps.pet;
  std::optional<PetEnds> ends = pet.channel.take_pet_ends();
  if (!ends) return nullptr;
  std::unique_ptr<PetThread> owner(new PetThread(pet));
  // Ready once the thread's start has published the first status, or once the thread
  // ended without (the promise then dies unkept).
  std::promise<void> started;
  std::future<void> ready = started.get_future();
  owner->thread_ = utils::named_thread(
      "mirn-pet", [deps = std::move(deps), ends = std::move(*ends), started = std::move(started)]() mutable {
        try {
          PetLoop loop(std::move(deps), std::move(ends.sender));
          loop.run(ends.receiver, [&started] { started.set_value(); });
        } catch (const std::exception& e) {
          LOG_ERROR("pet thread failed: {}", e.what());
        }
      });
  // The pages' first question about the pet gets an answer that describes this desktop.
  ready.wait();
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
