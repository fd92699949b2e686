/*
 * Passes account news to the pet through a weak pointer, locked only while it is copied, so
 * sending never holds the mutex.
 */
#include "lib/pet_account.hpp"

#include "roam/pet.hpp"

namespace lib {

void PetAccountNews::attach(const std::shared_ptr<roam::Pet>& pet) {
  std::lock_guard lock(mutex_);
  pet_ = pet;
}

void PetAccountNews::operator()(bool changed) const {
  std::shared_ptr<roam::Pet> pet;
  {
    std::lock_guard lock(mutex_);
    pet = pet_.lock();
  }
  if (pet) pet->send(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Account, .on = changed});
}

}  // namespace lib
