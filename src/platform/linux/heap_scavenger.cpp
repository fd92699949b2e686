#include "platform/linux/heap_scavenger.hpp"

#include <dlfcn.h>

namespace platform::linux_impl {

void slow_heap_scavenger() {
  // The allocator reads this period afresh before each of its sleeps.
  if (auto* period = static_cast<double*>(dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds"))) {
    *period = HEAP_SCAVENGE_PERIOD_MS;
  }
}

}  // namespace platform::linux_impl
