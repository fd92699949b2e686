#pragma once
// Why a channel operation gave nothing. Their display texts ("sending on a closed
// channel", "receiving on a closed channel") come from utils/debug_fmt.
#include <cstdint>

namespace utils {

// The receiving end is gone (or a one-shot sender was already used).
struct SendError {
  bool operator==(const SendError&) const = default;
};

enum class RecvError : std::uint8_t {
  Closed,   // every sender is gone and nothing is left; a one-shot sender dropped unsent
  Empty,    // try_recv only: nothing queued yet while senders remain
  Timeout,  // recv_until only: the deadline came first
};

}  // namespace utils
