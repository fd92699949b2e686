#pragma once
// WebKit's allocator hands freed pages back to the system from a thread that, once a free
// wakes it, looks again every 100 ms for about a second. Every paint frees something, so a
// shown window whose buddy blinks had that thread waking ten times a blink in the app and
// again in the web process. Looking every few seconds hands the same pages back a few
// seconds later; memory pressure still releases them at once.

namespace platform::linux_impl {

inline constexpr double HEAP_SCAVENGE_PERIOD_MS = 3000;

/** Slows the allocator's scavenger of this process; a WebKit built without it is left alone. */
void slow_heap_scavenger();

}  // namespace platform::linux_impl
