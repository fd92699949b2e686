// Loaded by WebKit into each web process of the app's pages, before any page runs.
#include "platform/linux/heap_scavenger.hpp"

extern "C" __attribute__((visibility("default"))) void webkit_web_extension_initialize(void* /*extension*/) {
  platform::linux_impl::slow_heap_scavenger();
}
