#pragma once
// The pet thread "mirn-pet" and its owner. Messages posted before it starts wait in the
// channel and are handled in order once it runs.
#include <memory>
#include <thread>

#include "roam/loop.hpp"

namespace roam {

class PetThread {
 public:
  // Takes the pet's ends and starts the thread, returning once its start has published
  // the pet's first status; absent when the ends were taken already (one pet thread per
  // run). Throws std::system_error when the thread cannot start.
  static std::unique_ptr<PetThread> start(PetDeps deps);
  // Stops the loop, joins the thread, then removes the live marker: the run ended cleanly.
  ~PetThread();
  PetThread(const PetThread&) = delete;
  PetThread& operator=(const PetThread&) = delete;

 private:
  explicit PetThread(Pet& pet) : pet_(pet) {}
  Pet& pet_;
  std::thread thread_;
};

}  // namespace roam
