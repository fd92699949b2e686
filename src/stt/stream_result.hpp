#pragma once
// How one speech session ended.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "utils/clock.hpp"

namespace stt {

struct StreamOutcome {
  std::string text;  // the final transcript (dictated text: never logged)
  // Milliseconds of audio sent, (PCM bytes sent + 16) / 32, as in every result case.
  std::uint64_t audio_ms = 0;
  utils::Clock::Instant t_ws_open{};              // the WebSocket handshake completed
  std::optional<utils::Clock::Instant> t_fin;     // the result was assembled after "<fin>"
  bool partial = false;  // tentative words were included
  bool capped = false;   // stopped at the byte budget or on the temporary key's expiry
};

// The session produced a text (possibly empty).
struct Finished {
  StreamOutcome outcome;
};

// The cancel flag was set when the stream ended.
struct Cancelled {
  std::uint64_t audio_ms = 0;
};

// The session failed; `error` is one of the texts in stt/texts.hpp.
struct Failed {
  std::string error;
  std::uint64_t audio_ms = 0;
};

using StreamResult = std::variant<Finished, Cancelled, Failed>;

}  // namespace stt
