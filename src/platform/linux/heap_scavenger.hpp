#pragma once
// WebKit's allocator hands freed pages back to the system from a thread that, once a free
// wakes it, looks again every 100 ms for about a second. Every paint frees something, and a
// shown window paints twice a blink of its buddy, so that thread woke ten times a blink in
// the app and again in the web process; at any period shorter than the time between
// paints it still wakes once a period. Looking every 10 s hands the same pages back at
// most 10 s later; memory pressure still releases them at once.

namespace platform::linux_impl {

inline constexpr double HEAP_SCAVENGE_PERIOD_MS = 10000;

/** Slows the allocator's scavenger of this process; a WebKit built without it is left alone. */
void slow_heap_scavenger();

}  // namespace platform::linux_impl
