#include "platform/linux/heap_scavenger.hpp"

#include <dlfcn.h>
#include <elf.h>
#include <link.h>

namespace platform::linux_impl {

void slow_heap_scavenger() {
  void* symbol = dlsym(RTLD_DEFAULT, "pas_scavenger_period_in_milliseconds");
  if (!symbol) return;
  // The period is the allocator's own variable, not a promised interface: write it only
  // while the library still describes it as one double, so a WebKit that changed it is
  // left alone rather than written over.
  Dl_info info{};
  void* found = nullptr;
  if (!dladdr1(symbol, &info, &found, RTLD_DL_SYMENT) || !found) return;
  const auto* entry = static_cast<const ElfW(Sym)*>(found);
  if (ELF64_ST_TYPE(entry->st_info) != STT_OBJECT || entry->st_size != sizeof(double)) return;
  // The allocator reads this period afresh before each of its sleeps.
  *static_cast<double*>(symbol) = HEAP_SCAVENGE_PERIOD_MS;
}

}  // namespace platform::linux_impl
