/*
 * Turns paste, submit and direct typing requests into calls on a platform::KeyEvents synthesiser.
 * The input half registers a synthesiser in the core, finds the key that types v in the current
 * layout and types plain text. The clipboard half describes a chord as a list of steps down and a
 * list of releases, which run_chord plays so that a failure midway still lets go of the modifiers.
 * Errors travel up as finished text: each step carries its own message pattern, filled with the
 * synthesiser's error. The functions that send keys take no lock themselves.
 */
#include "delivery/keystrokes.hpp"

#include <array>
#include <chrono>
#include <vector>

#include <fmt/format.h>

#include "delivery/core.hpp"
#include "logging/log.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/keyboard_layout.hpp"
#include "utils/utf8_decode.hpp"

namespace delivery::input {

namespace {

// Any code other than the two layout data ones falls through to the last text, so a new platform
// error would be logged as a missing input source.
std::string layout_reason(const platform::PlatformError& error) {
  if (error.code == platform::LAYOUT_NO_DATA) return "current macOS keyboard layout has no Unicode layout data";
  if (error.code == platform::LAYOUT_EMPTY_DATA) return "current macOS keyboard layout data is empty";
  return "macOS returned no current keyboard layout input source";
}

std::string error_text(const platform::PlatformError& error) {
  return error.detail.empty() ? error.code : error.detail;
}

}  // namespace

// Tries key codes 0 to 127 in ascending order and takes the first that gives "v" while Command is
// held. The Command state matters because some layouts switch to other letters under it. If code
// 47 is the first to give "v", 47 is returned instead of the ANSI 9.
std::uint16_t paste_keycode(const platform::KeyboardLayout& layout) {
  std::string reason = "could not map Cmd+V in the current macOS keyboard layout";
  for (std::uint16_t code = 0; code < 128; ++code) {
    auto typed = layout.translate(code, true);
    if (!typed) {
      // A translation error ends the scan and replaces the default reason, so the warning tells a
      // broken layout from one that merely has no "v".
      reason = layout_reason(typed.error());
      break;
    }
    if (*typed == u"v") {
      LOG_DEBUG("Resolved Cmd+V for the active macOS layout to keycode {}", code);
      return code;
    }
  }
  LOG_WARN("Could not resolve Cmd+V for the active macOS layout ({}); using ANSI V keycode {}", reason, ANSI_V);
  return ANSI_V;
}

// Does not look for an existing synthesiser, so a call puts a new one in the core. Both callers in
// delivery check core.synth first.
std::expected<void, std::string> create_simulator(delivery::Core& core) {
  auto keys = core.desktop.keys.create();
  if (!keys) return std::unexpected(fmt::format("keyboard event synthesiser: {}", error_text(keys.error())));
  core.synth.put(std::shared_ptr<platform::KeyEvents>(std::move(*keys)));
  return {};
}

// Safe to repeat: once a synthesiser is registered, further calls succeed without creating
// another.
std::expected<void, std::string> initialize_input_simulator(delivery::Core& core) {
  if (core.synth.get()) {
    LOG_DEBUG("Input simulator already initialized");
    return {};
  }
  auto created = create_simulator(core);
  if (!created) {
    LOG_WARN("Failed to initialize input simulator: {} (accessibility permissions may not be granted)",
             created.error());
    return std::unexpected(fmt::format("Failed to initialize input system: {}", created.error()));
  }
  LOG_INFO("Input simulator initialized after accessibility permission grant");
  return {};
}

std::expected<void, std::string> enter_text(platform::KeyEvents& keys, const std::string& text) {
  if (text.empty()) return {};
  auto fast = keys.fast_text(text);
  if (fast) return {};
  // Only "unavailable" leads to typing by character. Any other error is final, because starting
  // again from the first character could repeat text that was already entered.
  if (fast.error().code != platform::FAST_TEXT_UNAVAILABLE) return std::unexpected(error_text(fast.error()));
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t n = utils::utf8_decode(text, i, cp);
    // An undecodable byte is sent alone; with a step of 0 the loop would never end. For "aé",
    // three bytes, the clicks cover byte 0 and then bytes 1 and 2.
    if (n == 0) n = 1;
    auto clicked = keys.unicode_click(text.substr(i, n));
    if (!clicked) return std::unexpected(error_text(clicked.error()));
    i += n;
  }
  return {};
}

// The enum value is used directly as the index, so NAMES must keep the order of
// settings::PasteMethod and grow with it; the access is not range checked.
std::string_view method_log_name(settings::PasteMethod method) {
  static constexpr std::array<std::string_view, 6> NAMES = {"CtrlV",       "Direct",     "None",
                                                             "ShiftInsert", "CtrlShiftV", "ExternalScript"};
  return NAMES[static_cast<std::size_t>(method)];
}

}  // namespace delivery::input

namespace delivery::clipboard {

namespace {

using namespace std::chrono_literals;
using input::KEY_COMMAND;
using input::KEY_SHIFT;

// How long the modifiers stay down between the key click and their release.
constexpr auto MODIFIER_HOLD = 100ms;

enum class Dir { Press, Release, Click };

struct Step {
  Dir dir;
  std::uint16_t key;
  const char* error;  // "{}" is the synthesiser's error
};

std::expected<void, std::string> run_step(platform::KeyEvents& keys, const Step& step) {
  platform::PResult<void> sent = step.dir == Dir::Press     ? keys.press(step.key)
                                 : step.dir == Dir::Release ? keys.release(step.key)
                                                            : keys.click(step.key);
  if (sent) return {};
  const auto& e = sent.error();
  return std::unexpected(fmt::format(fmt::runtime(step.error), e.detail.empty() ? e.code : e.detail));
}

// Runs the presses, waits, then the releases. When a step fails, the modifiers pressed so
// far are released in reverse order so that no key stays down on the desktop.
std::expected<void, std::string> run_chord(platform::KeyEvents& keys, utils::Clock* clock,
                                           const std::vector<Step>& down, const std::vector<Step>& up,
                                           utils::Clock::Duration hold) {
  std::vector<std::uint16_t> pressed;
  for (const Step& step : down) {
    auto sent = run_step(keys, step);
    if (!sent) {
      // Errors of these clean-up releases are dropped so that the step that failed is the one
      // reported. If the V click of Command+Shift+V fails, Shift (56) goes up first, then Command
      // (55).
      for (auto it = pressed.rbegin(); it != pressed.rend(); ++it) (void)keys.release(*it);
      return sent;
    }
    // A click leaves nothing down, so only presses need undoing.
    if (step.dir == Dir::Press) pressed.push_back(step.key);
  }
  if (clock && hold.count() > 0) clock->sleep_for(hold);
  std::expected<void, std::string> first;
  for (const Step& step : up) {
    auto sent = run_step(keys, step);
    // The loop goes on after a failed release, since stopping would leave the remaining keys down;
    // only the first error is kept.
    if (!sent && first) first = sent;
  }
  return first;
}

}  // namespace

// The Ctrl in the method names stands for Command here. The V key is looked up before any modifier
// goes down, and methods that do not paste from the clipboard are refused without touching the
// keyboard.
std::expected<void, std::string> send_paste_chord(platform::KeyEvents& keys, const platform::KeyboardLayout& layout,
                                                  utils::Clock& clock, settings::PasteMethod method) {
  using settings::PasteMethod;
  const char* PRESS_MOD = "Failed to press modifier key: {}";
  const char* RELEASE_MOD = "Failed to release modifier key: {}";
  const char* PRESS_SHIFT = "Failed to press Shift key: {}";
  const char* RELEASE_SHIFT = "Failed to release Shift key: {}";
  switch (method) {
    case PasteMethod::CtrlV: {
      const std::uint16_t v = input::paste_keycode(layout);
      return run_chord(keys, &clock, {{Dir::Press, KEY_COMMAND, PRESS_MOD}, {Dir::Click, v, "Failed to click V key: {}"}},
                       {{Dir::Release, KEY_COMMAND, RELEASE_MOD}}, MODIFIER_HOLD);
    }
    case PasteMethod::ShiftInsert:
      return run_chord(keys, &clock,
                       {{Dir::Press, KEY_SHIFT, PRESS_SHIFT}, {Dir::Click, input::KEY_INSERT, "Failed to click Insert key: {}"}},
                       {{Dir::Release, KEY_SHIFT, RELEASE_SHIFT}}, MODIFIER_HOLD);
    case PasteMethod::CtrlShiftV: {
      const std::uint16_t v = input::paste_keycode(layout);
      return run_chord(keys, &clock,
                       {{Dir::Press, KEY_COMMAND, PRESS_MOD},
                        {Dir::Press, KEY_SHIFT, PRESS_SHIFT},
                        {Dir::Click, v, "Failed to click V key: {}"}},
                       {{Dir::Release, KEY_SHIFT, RELEASE_SHIFT}, {Dir::Release, KEY_COMMAND, RELEASE_MOD}},
                       MODIFIER_HOLD);
    }
    default:
      return std::unexpected(fmt::format("Invalid paste method for clipboard paste: {}", input::method_log_name(method)));
  }
}

// Return goes down last and up first, so the modifier encloses it. A key that is neither CtrlEnter
// nor CmdEnter sends a bare Return. No clock is passed, so there is no hold before the releases.
std::expected<void, std::string> auto_submit(platform::KeyEvents& keys, settings::AutoSubmitKey key) {
  using settings::AutoSubmitKey;
  std::vector<Step> down;
  if (key == AutoSubmitKey::CtrlEnter) {
    down.push_back({Dir::Press, input::KEY_CONTROL, "Failed to press Control key: {}"});
  } else if (key == AutoSubmitKey::CmdEnter) {
    down.push_back({Dir::Press, KEY_COMMAND, "Failed to press Meta/Cmd key: {}"});
  }
  down.push_back({Dir::Press, input::KEY_RETURN, "Failed to press Return key: {}"});
  std::vector<Step> up = {{Dir::Release, input::KEY_RETURN, "Failed to release Return key: {}"}};
  if (key == AutoSubmitKey::CtrlEnter) up.push_back({Dir::Release, input::KEY_CONTROL, "Failed to release Control key: {}"});
  if (key == AutoSubmitKey::CmdEnter) up.push_back({Dir::Release, KEY_COMMAND, "Failed to release Meta/Cmd key: {}"});
  return run_chord(keys, nullptr, down, up, {});
}

}  // namespace delivery::clipboard
