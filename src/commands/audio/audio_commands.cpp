/*
 * Serves the audio page's commands: plain settings, device lists, microphone selection and sound
 * checks. Handlers for plain settings go straight to the settings store, while work that touches
 * devices is handed to a blocking pool and answers its call from there. Both paths keep references
 * to the one AudioCommandDeps, which must stay alive as long as the handlers or queued work can
 * run. Answers leave as JSON text, and failures as plain error text.
 */
#include "commands/audio/audio_commands.hpp"

#include <exception>

#include <nlohmann/json.hpp>

#include "audio_toolkit/audio/input_stream.hpp"
#include "bridge/handlers.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"

namespace commands::audio {
namespace {

using bridge::Call;
using bridge::CommandId;
using managers::audio::MicrophoneMode;

// The page's word for following the system device. In the settings the same choice is an empty
// optional, and device_setting and device_answer translate between the two.
constexpr std::string_view DEFAULT_WORD = "default";

std::optional<std::string> device_setting(const std::string& name) {
  if (name == DEFAULT_WORD) return std::nullopt;
  return name;
}

// Dumping through JSON adds the quotes and escapes a device name may need: an empty setting
// becomes "default" with its quotes.
std::string device_answer(const std::optional<std::string>& name) {
  return json::dump(json::Value(name.value_or(std::string(DEFAULT_WORD))));
}

// Sizes are compared first, so std::equal cannot read past the end of `b`. The casts matter
// because std::tolower is undefined for negative values, which a plain char holding a non-ASCII
// byte can be.
bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Runs `work` on the blocking pool and answers its outcome: null, or the error text.
void blocking(const AudioCommandDeps& d, Call call, std::function<Outcome<std::string>()> work) {
  // The task owns copies of `call` and `work` because the handler has usually returned by the time
  // it runs. `call` is copied, not moved, so it can still be rejected below if the pool refuses
  // the task.
  const bool spawned = d.spawn_blocking([call, work = std::move(work)] {
    // A placeholder error; the try block or one of the handlers below replaces it before it is
    // read.
    Outcome<std::string> answer = std::unexpected(std::string());
    try {
      answer = work();
    } catch (const std::exception& e) {
      // Exceptions stop here and become an error answer, so a throwing device call does not leave
      // the page waiting or escape into the pool.
      answer = std::unexpected("audio task join failed: " + std::string(e.what()));
    } catch (...) {
      answer = std::unexpected(std::string("audio task join failed: unknown error"));
    }
    if (answer) {
      call.resolve_json(*answer);
    } else {
      call.reject_text(answer.error());
    }
  });
  if (!spawned) call.reject_text("audio task join failed: the blocking pool has shut down");
}

// Builds a handler that reads one argument and saves it through `change`. `change` runs inside
// apply_change, so it should only assign fields; the store's result is returned as the command's
// outcome.
template <typename Read, typename Change>
bridge::Handler setter(const AudioCommandDeps& d, std::string_view key, Read read, Change change) {
  return bridge::with_arg(key, read, [&d, change](auto value) {
    return d.settings.apply_change([&](settings::AppSettings& s) { change(s, value); });
  });
}

// `get` must return finished JSON text, since answering_json is given the string as the answer. It
// works on what get_settings returns at the time of the call, not at registration.
template <typename Get>
bridge::Handler getter(const AudioCommandDeps& d, Get get) {
  return bridge::answering_json([&d, get] { return get(d.settings.get_settings()); });
}

// Matching is exact and lower-case. Unknown text is not an error: "Pop" logs a warning and yields
// Marimba, which the caller then stores.
settings::SoundTheme theme_of(const std::string& text) {
  if (text == "marimba") return settings::SoundTheme::Marimba;
  if (text == "pop") return settings::SoundTheme::Pop;
  if (text == "custom") return settings::SoundTheme::Custom;
  LOG_WARN("Invalid sound theme '{}', defaulting to marimba", logging::outside(text));
  return settings::SoundTheme::Marimba;
}

// The plain audio settings: each command stores one field.
void install_setting_handlers(bridge::Dispatcher& x, const AudioCommandDeps& d) {
  using settings::AppSettings;
  x.set(CommandId::change_audio_feedback_setting,
        setter(d, "enabled", json::read_bool, [](AppSettings& s, bool v) { s.audio_feedback = v; }));
  x.set(CommandId::change_audio_feedback_volume_setting,
        setter(d, "volume", json::read_f32, [](AppSettings& s, float v) { s.audio_feedback_volume = v; }));
  x.set(CommandId::change_sound_theme_setting, bridge::with_arg("theme", json::read_string, [&d](const std::string& t) {
          // The text is converted before the store is entered, so the possible warning is logged
          // outside the settings change.
          const auto theme = theme_of(t);
          return d.settings.apply_change([&](AppSettings& s) { s.sound_theme = theme; });
        }));
  x.set(CommandId::change_vad_enabled_setting,
        setter(d, "enabled", json::read_bool, [](AppSettings& s, bool v) { s.vad_enabled = v; }));
  x.set(CommandId::change_lazy_stream_close_setting,
        setter(d, "enabled", json::read_bool, [](AppSettings& s, bool v) { s.lazy_stream_close = v; }));
  x.set(CommandId::change_mute_while_recording_setting,
        setter(d, "enabled", json::read_bool, [](AppSettings& s, bool v) { s.mute_while_recording = v; }));
  x.set(CommandId::change_extra_recording_buffer_setting,
        setter(d, "ms", json::read_u64, [](AppSettings& s, std::uint64_t v) { s.extra_recording_buffer_ms = v; }));
  // Choosing "default" clears the field, so the stored setting follows the system device instead
  // of pinning a name.
  x.set(CommandId::set_clamshell_microphone,
        setter(d, "deviceName", json::read_string,
               [](AppSettings& s, const std::string& v) { s.clamshell_microphone = device_setting(v); }));
  x.set(CommandId::set_selected_output_device,
        setter(d, "deviceName", json::read_string,
               [](AppSettings& s, const std::string& v) { s.selected_output_device = device_setting(v); }));
}

// Answers read from the stored settings and the recording manager, without device work.
void install_state_handlers(bridge::Dispatcher& x, const AudioCommandDeps& d) {
  using settings::AppSettings;
  x.set(CommandId::get_clamshell_microphone,
        getter(d, [](const AppSettings& s) { return device_answer(s.clamshell_microphone); }));
  x.set(CommandId::get_selected_output_device,
        getter(d, [](const AppSettings& s) { return device_answer(s.selected_output_device); }));
  x.set(CommandId::get_selected_microphone,
        getter(d, [](const AppSettings& s) { return device_answer(s.selected_microphone); }));
  // The bare words true and false are already valid JSON, so no dump is needed.
  x.set(CommandId::get_microphone_mode,
        getter(d, [](const AppSettings& s) { return std::string(s.always_on_microphone ? "true" : "false"); }));
  x.set(CommandId::is_recording,
        bridge::answering_json([&d] { return std::string(d.manager.is_recording() ? "true" : "false"); }));
  // Rejects at once without reading any argument.
  x.set(CommandId::open_microphone_privacy_settings,
        [](Call call) { call.reject_text("Opening microphone privacy settings is only supported on Windows"); });
}

// Device queries ask the audio host, so they run on the blocking pool.
void install_device_list_handlers(bridge::Dispatcher& x, const AudioCommandDeps& d) {
  x.set(CommandId::get_available_microphones,
        [&d](Call call) { blocking(d, call, [&d] { return available_devices(d.host, true); }); });
  x.set(CommandId::get_available_output_devices,
        [&d](Call call) { blocking(d, call, [&d] { return available_devices(d.host, false); }); });
  // The argument is checked before anything is queued, so a bad request is rejected without using
  // a pool thread. The name is copied into the work because the local result is gone once the
  // handler returns.
  x.set(CommandId::get_microphone_channels, [&d](Call call) {
    auto name = call.arg("deviceName", json::read_string);
    if (!name) return call.reject(name.error());
    blocking(d, call, [&d, name = *name]() -> Outcome<std::string> {
      auto channels = microphone_channels(d.host, name);
      if (!channels) return std::unexpected(channels.error());
      return std::to_string(*channels);
    });
  });
}

// Choices that reopen the microphone, applied on the blocking pool. The microphone and its
// mode are stored before the manager follows, so the choice stays when the device cannot
// open; a channel is stored only once the manager took it.
void install_selection_handlers(bridge::Dispatcher& x, const AudioCommandDeps& d) {
  using settings::AppSettings;
  // The channel is optional, so leaving it out is a valid request, and the absent value is passed
  // to the manager and stored like a number. A refusal by the manager returns before the save and
  // leaves the stored channel as it was.
  x.set(CommandId::set_selected_channel, [&d](Call call) {
    auto channel = call.optional_arg("channel", json::read_u16);
    if (!channel) return call.reject(channel.error());
    blocking(d, call, [&d, channel = *channel]() -> Outcome<std::string> {
      if (auto changed = d.manager.update_selected_channel(channel); !changed) {
        return std::unexpected("Failed to update channel selection: " + changed.error().text);
      }
      if (auto stored = d.settings.apply_change([&](AppSettings& s) { s.selected_channel = channel; }); !stored) {
        return std::unexpected(stored.error());
      }
      return std::string("null");
    });
  });
  x.set(CommandId::set_selected_microphone, [&d](Call call) {
    auto name = call.arg("deviceName", json::read_string);
    if (!name) return call.reject(name.error());
    // The save happens before the work is queued because update_selected_device is given no name
    // here. If the save fails, the manager is not asked to switch.
    if (auto stored = d.settings.apply_change([&](AppSettings& s) { s.selected_microphone = device_setting(*name); });
        !stored) {
      return call.reject_text(stored.error());
    }
    blocking(d, call, [&d]() -> Outcome<std::string> {
      if (auto changed = d.manager.update_selected_device(); !changed) {
        return std::unexpected("Failed to update selected device: " + changed.error().text);
      }
      return std::string("null");
    });
  });
  x.set(CommandId::update_microphone_mode, [&d](Call call) {
    auto always_on = call.arg("alwaysOn", json::read_bool);
    if (!always_on) return call.reject(always_on.error());
    if (auto stored = d.settings.apply_change([&](AppSettings& s) { s.always_on_microphone = *always_on; });
        !stored) {
      return call.reject_text(stored.error());
    }
    // The flag is captured by value, since `always_on` ends with the handler while the work may
    // still be waiting.
    blocking(d, call, [&d, on = *always_on]() -> Outcome<std::string> {
      if (auto changed = d.manager.update_mode(on ? MicrophoneMode::AlwaysOn : MicrophoneMode::OnDemand); !changed) {
        return std::unexpected("Failed to update microphone mode: " + changed.error().text);
      }
      return std::string("null");
    });
  });
}

// Neither handler uses the blocking pool: the existence checks and the request to play run on the
// thread that dispatched the call.
void install_sound_handlers(bridge::Dispatcher& x, const AudioCommandDeps& d) {
  x.set(CommandId::check_custom_sounds, bridge::answering_json([&d] {
          // OrderedValue keeps insertion order, so "start" comes before "stop" in the answer.
          json::OrderedValue v = json::OrderedValue::object();
          v["start"] = d.custom_sound_exists("start");
          v["stop"] = d.custom_sound_exists("stop");
          return json::dump(v);
        }));
  x.set(CommandId::play_test_sound, [&d](Call call) {
    auto kind = call.arg("soundType", json::read_string);
    if (!kind) return call.reject(kind.error());
    if (*kind == "start" || *kind == "stop") {
      d.play_test_sound(*kind == "start" ? audio_feedback::SoundKind::Start : audio_feedback::SoundKind::Stop);
    } else {
      // An unknown sound type is only logged; the call still resolves with null, so the page sees
      // no error.
      LOG_WARN("Unknown sound type: {}", logging::outside(*kind));
    }
    call.resolve_null();
  });
}

}  // namespace

// The fields are written in insertion order, and an empty vector gives "[]" because the value is
// created as an array rather than left null.
std::string serialize_devices(const std::vector<AudioDevice>& devices) {
  json::OrderedValue list = json::OrderedValue::array();
  for (const auto& d : devices) {
    json::OrderedValue e = json::OrderedValue::object();
    e["index"] = d.index;
    e["name"] = d.name;
    e["is_default"] = d.is_default;
    list.push_back(std::move(e));
  }
  return json::dump(list);
}

// Lists inputs or outputs with a synthetic default entry in front, so a host with no devices still
// yields one choice. One device with index "0" and name "Mic" gives two entries: "default" marked
// as default, then "0" not marked.
Outcome<std::string> available_devices(platform::AudioHost& host, bool inputs) {
  auto devices = inputs ? managers::audio::list_input_devices(host) : managers::audio::list_output_devices(host);
  if (!devices) {
    return std::unexpected((inputs ? "Failed to list audio devices: " : "Failed to list output devices: ") +
                           devices.error());
  }
  std::vector<AudioDevice> answer{{"default", "Default", true}};
  // Real devices are marked false even when the system currently uses one of them, because only
  // the synthetic entry stands for the default.
  for (const auto& d : *devices) answer.push_back({d.index, d.name, false});
  return serialize_devices(answer);
}

// Resolves the name to a device id, then reports the channel count of the input configuration
// chosen for it. A missing default input or an unlisted name answers 1 rather than an error;
// failing to list devices or to choose a configuration is an error.
Outcome<std::uint16_t> microphone_channels(platform::AudioHost& host, std::string_view device_name) {
  platform::AudioDeviceId id = 0;
  // The default word matches in any letter case, so "Default", the name shown in the device list,
  // also resolves to the system input. Other names must match exactly.
  if (ascii_iequals(device_name, DEFAULT_WORD)) {
    auto def = host.default_input();
    if (!def) return 1;
    id = def->id;
  } else {
    auto devices = managers::audio::list_input_devices(host);
    if (!devices) return std::unexpected("Failed to list audio devices: " + devices.error());
    // The first match wins, so two devices with the same name resolve to whichever is listed
    // first.
    auto it = std::find_if(devices->begin(), devices->end(), [&](const auto& e) { return e.name == device_name; });
    if (it == devices->end()) return 1;
    id = it->device.id;
  }
  auto config = audio_toolkit::audio::choose_input_config(host, id);
  if (!config) return std::unexpected("Failed to get microphone config: " + config.error().detail);
  return config->channels;
}

// The groups register different command ids, so their order does not matter. `deps` is captured by
// reference throughout, so passing a temporary would leave the handlers with a dangling reference.
void install_audio_handlers(bridge::Dispatcher& dispatcher, const AudioCommandDeps& deps) {
  install_setting_handlers(dispatcher, deps);
  install_state_handlers(dispatcher, deps);
  install_device_list_handlers(dispatcher, deps);
  install_selection_handlers(dispatcher, deps);
  install_sound_handlers(dispatcher, deps);
}

}  // namespace commands::audio
