#include "managers/audio/mic_level.hpp"

#include <memory>

#include "audio_toolkit/audio/mic_level_gate.hpp"
#include "json/write.hpp"

namespace managers::audio {

std::string mic_level_payload(std::span<const float> levels) {
  std::string out = "[";
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (i > 0) out += ',';
    out += json::format_f32(levels[i]);  // null when not finite
  }
  out += ']';
  return out;
}

audio_toolkit::audio::LevelCallback emit_mic_level(const utils::Clock& clock, MicLevelTarget target) {
  // One gate for the process's meter: every recorder the manager builds shares it, so a
  // rebuilt stream does not reset the spacing.
  auto gate = std::make_shared<audio_toolkit::audio::MicLevelGate>(clock);
  return [gate, target = std::move(target)](std::span<const float> levels) {
    if (!target.overlay_in_use || !target.overlay_in_use()) return;
    if (!gate->admit()) return;
    if (target.emit) target.emit(mic_level_payload(levels));
  };
}

}  // namespace managers::audio
