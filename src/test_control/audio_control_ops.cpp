// Test builds: drive the simulated microphone and network of a headless run.
#ifdef MIRN_TEST_HOOKS

#include "test_control/audio_control_ops.hpp"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "fsutil/private_read.hpp"
#include "test_control/control_socket.hpp"
#include "platform/sim/sim_audio_host.hpp"
#include "platform/sim/sim_reachability.hpp"

namespace test_control {

namespace {

using nlohmann::json;

// Far more than any clip a test feeds.
constexpr std::size_t WAV_READ_LIMIT = 256 * 1024 * 1024;

// Rate and channels stay 0 until a "fmt " chunk is read, which the checks at the end of read_wav
// rely on.
struct WavAudio {
  std::vector<float> samples;  // interleaved
  std::uint32_t rate_hz = 0;
  std::uint16_t channels = 0;
};

// Assembles the value byte by byte, so host byte order and alignment do not matter. The unsigned
// view keeps bytes above 0x7F from sign-extending: 44 AC 00 00 gives 0xAC44, or 44100.
std::uint32_t le32(const char* c) {
  const auto* p = reinterpret_cast<const unsigned char*>(c);
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const char* c) {
  const auto* p = reinterpret_cast<const unsigned char*>(c);
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

// RIFF/WAVE with a "fmt " chunk of integer PCM 16 bits or IEEE float 32 bits (plain or
// extensible) and a "data" chunk.
utils::Result<WavAudio> read_wav(const std::filesystem::path& path) {
  // Runs on the main thread: a pipe or a device in the file's place would stall the app.
  auto text = fsutil::read_private(path, WAV_READ_LIMIT);
  if (!text) return utils::fail("cannot open " + path.string());
  const std::string_view bytes = *text;
  // The four bytes between the tags hold the RIFF size, which is not checked; the chunk walk is
  // bounded by the real length instead.
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return utils::fail("not a WAV file");
  }
  std::uint16_t format = 0;
  std::uint16_t bits = 0;
  WavAudio wav;
  std::size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const std::uint32_t size = le32(&bytes[at + 4]);
    const std::size_t body = at + 8;
    // A chunk must fit before its body is read; the offsets used below depend on it.
    if (body + size > bytes.size()) return utils::fail("truncated WAV chunk");
    if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && size >= 16) {
      format = le16(&bytes[body]);
      wav.channels = le16(&bytes[body + 2]);
      wav.rate_hz = le32(&bytes[body + 4]);
      bits = le16(&bytes[body + 14]);
      // The sub-format's first two bytes sit at body offset 24, hence the minimum of 26.
      if (format == 0xFFFE && size >= 26) format = le16(&bytes[body + 24]);  // extensible: the sub-format
    } else if (std::memcmp(&bytes[at], "data", 4) == 0) {
      // A data chunk that comes before the "fmt " chunk finds format 0 and ends in the error
      // below.
      if (format == 1 && bits == 16) {
        for (std::size_t i = body; i + 1 < body + size; i += 2) {
          // The cast to signed comes before the division: bytes 00 C0 are 0xC000, or -16384, and
          // become -0.5. The result runs from -1 to just under 1.
          wav.samples.push_back(static_cast<float>(static_cast<std::int16_t>(le16(&bytes[i]))) / 32'768.0F);
        }
      } else if (format == 3 && bits == 32) {
        for (std::size_t i = body; i + 3 < body + size; i += 4) {
          const std::uint32_t raw = le32(&bytes[i]);
          float value = 0;
          // Copies the bit pattern; a cast would convert the integer's numeric value.
          std::memcpy(&value, &raw, sizeof(value));
          wav.samples.push_back(value);
        }
      } else {
        return utils::fail("WAV must be 16-bit PCM or 32-bit float");
      }
    }
    // Chunks are padded to even length: a size of 5 moves at by 8 + 5 + 1 = 14.
    at = body + size + (size & 1);
  }
  // A file with no usable "fmt " chunk still has rate 0 and fails here. One with a valid format
  // but no "data" chunk passes with no samples.
  if (wav.rate_hz < 8'000 || wav.rate_hz > 96'000) return utils::fail("WAV rate must be 8 to 96 kHz");
  if (wav.channels != 1 && wav.channels != 2) return utils::fail("WAV must be mono or stereo");
  return wav;
}

// With exceptions off, malformed text parses to a discarded value, which is not an object and so
// gets the same error.
utils::Result<json> object_args(const std::string& text) {
  auto value = json::parse(text, nullptr, false);
  if (!value.is_object()) return utils::fail("args must be an object");
  return value;
}

// A host error reads as an empty list, not as a failed operation.
json device_list(const platform::PResult<std::vector<platform::AudioDeviceInfo>>& devices) {
  json out = json::array();
  if (!devices) return out;
  for (const auto& d : *devices) out.push_back({{"id", d.id}, {"name", d.name}});
  return out;
}

json device_id(const platform::PResult<platform::AudioDeviceInfo>& device) {
  return device ? json(device->id) : json(nullptr);
}

utils::Result<std::string> devices(platform::sim::SimAudioHost& audio) {
  return json{{"inputs", device_list(audio.input_devices())},
              {"outputs", device_list(audio.output_devices())},
              {"default_input", device_id(audio.default_input())},
              {"default_output", device_id(audio.default_output())}}
      .dump();
}

utils::Result<std::string> feed(platform::sim::SimAudioHost& audio, const std::string& a) {
  auto args = object_args(a);
  if (!args) return std::unexpected(args.error());
  // The type is tested before get, which throws on a mismatch.
  if (!args->contains("wav") || !(*args)["wav"].is_string()) return utils::fail("wav must be a string");
  const std::filesystem::path path = (*args)["wav"].get<std::string>();
  if (!path.is_absolute()) return utils::fail("wav must be an absolute path");
  auto input = audio.default_input();
  if (!input) return utils::fail("no default input");
  auto wav = read_wav(path);
  if (!wav) return std::unexpected(wav.error());
  // Read before the samples are moved away. It counts interleaved samples: one second of 48 kHz
  // stereo gives 96000.
  const auto count = wav->samples.size();
  audio.feed(input->id, std::move(wav->samples), wav->rate_hz, wav->channels);
  return json{{"samples", count}}.dump();
}

utils::Result<std::string> unplug(platform::sim::SimAudioHost& audio, const std::string& a) {
  auto args = object_args(a);
  if (!args) return std::unexpected(args.error());
  // The unsigned test turns away negatives and fractions; the next check caps the id at 4294967295
  // before the cast.
  if (!args->contains("id") || !(*args)["id"].is_number_unsigned()) return utils::fail("id must be a device id");
  const auto id = (*args)["id"].get<std::uint64_t>();
  if (id > UINT32_MAX) return utils::fail("id must be a device id");
  audio.unplug(static_cast<platform::AudioDeviceId>(id));
  return "null";
}

utils::Result<std::string> set_network(platform::sim::SimReachability& network, const std::string& a) {
  auto args = object_args(a);
  if (!args) return std::unexpected(args.error());
  if (!args->contains("online") || !(*args)["online"].is_boolean()) return utils::fail("online must be a boolean");
  network.set_online((*args)["online"].get<bool>());
  return "null";
}

}  // namespace

// The handlers keep references, so audio and network must stay alive while control can still call
// them.
void add_audio_control_ops(ControlSocket& control, platform::sim::SimAudioHost& audio,
                           platform::sim::SimReachability& network) {
  control.add_sim_op("audio", "devices", [&audio](const std::string&) { return devices(audio); });
  control.add_sim_op("audio", "feed", [&audio](const std::string& a) { return feed(audio, a); });
  control.add_sim_op("audio", "unplug", [&audio](const std::string& a) { return unplug(audio, a); });
  control.add_sim_op("network", "set", [&network](const std::string& a) { return set_network(network, a); });
}

}  // namespace test_control

#endif
