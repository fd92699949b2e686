#pragma once
// The audio host on a PulseAudio server (PipeWire's Pulse server too): sources and sinks,
// F32 capture at the source's own rate, blocking playback with a linear gain, sink mute.
// Transport types and data sources are not known on Linux and read as 0 / absent.
// Monitor sources (what a sink plays) are never offered or opened as inputs. When the
// server goes away the host keeps trying to reconnect; meanwhile calls fail with
// AUDIO_SERVER_DOWN, and the device-list generation moves on when it is back.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/audio_host.hpp"

namespace platform::linux_impl {

struct PulseOptions {
  std::optional<std::string> server;  // none: the usual lookup (PULSE_SERVER, runtime dir)
  std::string client_name = "mirn";
  std::chrono::milliseconds connect_timeout{5000};
  // Pause between attempts to reach a server that went away.
  std::chrono::milliseconds reconnect_interval{1000};
};

// Connects to the server; fails when none answers in time (no reconnecting then).
[[nodiscard]] PResult<std::unique_ptr<AudioHost>> make_pulse_audio_host(PulseOptions options = {});

}  // namespace platform::linux_impl
