#pragma once
// Test builds: the control socket's operations on the simulated microphone and network.
namespace platform::sim {
class SimAudioHost;
class SimReachability;
}  // namespace platform::sim

namespace test_control {

class ControlSocket;

// audio.devices → {"inputs":[{"id","name"}],"outputs":[…],"default_input","default_output"};
// audio.feed {"wav":"<absolute path>"} → {"samples":N}: the file (PCM16 or float, 8 to
// 96 kHz, mono or stereo) becomes the default input's next audio; audio.unplug {"id"};
// network.set {"online":bool}: what the reachability probe answers.
void add_audio_control_ops(ControlSocket& control, platform::sim::SimAudioHost& audio,
                           platform::sim::SimReachability& network);

}  // namespace test_control
