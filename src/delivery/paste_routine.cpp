/*
 * Delivers one piece of text by the configured method and decides what follows it. Clipboard
 * methods try the reliable paste first, when it is on, and fall back to legacy_paste if it reports
 * an error; the other methods go through deliver_by_method. The destination is checked before
 * anything is sent, and the clipboard paths check it again just before the chord. Once text has
 * been delivered, later trouble with the submit key or the clipboard copy is only logged, because
 * an error would tell the caller that the text did not arrive.
 */
#include "delivery/paste_routine.hpp"

#include <algorithm>
#include <chrono>

#include <fmt/format.h>

#include "actions/dictation_state.hpp"
#include "delivery/core.hpp"
#include "delivery/external_script.hpp"
#include "delivery/keystrokes.hpp"
#include "delivery/paste_tx.hpp"
#include "logging/log.hpp"
#include "platform/clipboard.hpp"
#include "platform/key_synthesizer.hpp"
#include "platform/pasteboard.hpp"
#include "platform/permissions.hpp"

namespace delivery::clipboard {

namespace {

using namespace std::chrono_literals;
using settings::PasteMethod;

constexpr auto AUTO_SUBMIT_WAIT = 50ms;
// Upper bound for the configured wait before the chord: a setting of 60000 ms waits 5000 ms.
constexpr std::uint64_t MAX_PASTE_DELAY_MS = 5'000;

// Creates a missing synthesiser on demand, so accessibility permission granted while the app runs
// takes effect at the next paste. A creation error goes to the log only; the caller gets
// SYNTH_NOT_INITIALISED.
std::expected<std::shared_ptr<platform::KeyEvents>, std::string> obtain_synth(delivery::Core& core) {
  if (!core.synth.get() && core.desktop.accessibility.trusted()) {
    if (auto created = input::create_simulator(core)) {
      LOG_INFO("Input simulator initialized during paste");
    } else {
      LOG_WARN("Failed to initialize input simulator during paste: {}", created.error());
    }
  }
  auto keys = core.synth.get();
  if (!keys) return std::unexpected(std::string(SYNTH_NOT_INITIALISED));
  return keys;
}

// Holds references to the settings and target of paste_transcript, so it must not outlive that
// call.
struct Piece {
  const settings::AppSettings& settings;
  const delivery::PasteTarget& target;
  bool auto_submit = false;
};

// Puts the text on the pasteboard, waits, then sends the chord. The change count from clearing
// serves as proof of ownership: while it is unchanged, nobody else has taken the pasteboard.
std::expected<void, std::string> legacy_paste(delivery::Core& core, const std::string& text, const Piece& piece) {
  auto keys = obtain_synth(core);
  if (!keys) return std::unexpected(keys.error());
  std::lock_guard use(core.synth.use_mutex());
  if (auto guard = piece.target.guard_paste(core.desktop); !guard) return guard;
  // Must come before the snapshot. An earlier reliable paste may still have its transcript on the
  // pasteboard, and the snapshot would save that instead of the user's content.
  paste_tx::finish_pending(core, keys->get());
  platform::Pasteboard& board = core.desktop.pasteboard;
  const std::vector<platform::PasteboardItem> snapshot = board.items();
  const std::int64_t count = board.clear_contents();
  auto write_back = [&] {
    // Newer content from another app wins over the snapshot.
    if (board.change_count() != count) return;
    (void)board.clear_contents();
    board.write_items(snapshot);
  };
  if (!board.set_string(text, platform::PASTEBOARD_TEXT_TYPE)) {
    write_back();
    return std::unexpected(std::string("clipboard text publication failed"));
  }
  core.clock.sleep_for(std::chrono::milliseconds(std::min(piece.settings.paste_delay_ms, MAX_PASTE_DELAY_MS)));
  // The user may have moved to another app or field during the wait, so the first check no longer
  // counts.
  if (auto guard = piece.target.guard_paste(core.desktop); !guard) {
    write_back();
    return guard;
  }
  // No write-back here: the pasteboard now holds someone else's content, and the chord would paste
  // that.
  if (board.change_count() != count) return std::unexpected(std::string("clipboard ownership changed before paste"));
  if (auto chord = send_paste_chord(**keys, core.desktop.layout, core.clock, piece.settings.paste_method); !chord) {
    return chord;
  }
  if (piece.auto_submit) {
    core.clock.sleep_for(AUTO_SUBMIT_WAIT);
    // The submit key is skipped silently if the target or the pasteboard changed during the wait,
    // as Return could then act on something else.
    if (piece.target.is_unchanged(core.desktop) && board.change_count() == count) {
      if (!auto_submit(**keys, piece.settings.auto_submit_key)) LOG_WARN("Paste chord sent, but auto-submit failed");
    }
  }
  // The false says that no read receipt was seen; this path has no means of observing one.
  core.host.finish_span(core.clock.now(), false);
  return {};
}

// Expects a method that does not use the clipboard: whatever is neither Direct nor None is treated
// as the external script.
std::expected<void, std::string> deliver_by_method(delivery::Core& core, const std::string& text, const Piece& piece) {
  const settings::AppSettings& s = piece.settings;
  if (s.paste_method == PasteMethod::Direct) {
    auto keys = obtain_synth(core);
    if (!keys) return std::unexpected(keys.error());
    std::lock_guard use(core.synth.use_mutex());
    if (auto typed = input::enter_text(**keys, text); !typed) {
      return std::unexpected(fmt::format("Failed to send text directly: {}", typed.error()));
    }
    return {};
  }
  if (s.paste_method == PasteMethod::None) {
    LOG_INFO("PasteMethod::None selected - skipping paste action");
    return {};
  }
  // An unset path and an empty one are handled alike, as not configured.
  const std::string path = s.external_script_path.value_or("");
  if (path.empty()) return std::unexpected(std::string("External script path is not configured"));
  LOG_INFO("Pasting via external script: {}", path);
  return run_external_script(path, text, core.clock);
}

// Takes the use lock afresh, since deliver_by_method has released it by now. The target is checked
// after the wait, so a change of focus in that time cancels the key.
void tail_auto_submit(delivery::Core& core, const Piece& piece) {
  core.clock.sleep_for(AUTO_SUBMIT_WAIT);
  auto keys = obtain_synth(core);
  if (!keys) {
    LOG_WARN("Paste succeeded, but auto-submit failed: {}", keys.error());
    return;
  }
  std::lock_guard use(core.synth.use_mutex());
  if (!piece.target.is_unchanged(core.desktop)) return;
  if (auto sent = auto_submit(**keys, piece.settings.auto_submit_key); !sent) {
    LOG_WARN("Paste succeeded, but auto-submit failed: {}", sent.error());
  }
}

}  // namespace

std::expected<void, std::string> paste_transcript(const std::shared_ptr<delivery::Core>& core, std::string text,
                                                  bool is_last, const delivery::PasteTarget& target) {
  if (auto guard = target.guard_paste(core->desktop); !guard) return guard;
  // One copy serves the whole call, so a settings change midway cannot mix two configurations.
  const settings::AppSettings s = core->settings();
  Piece piece{s, target};
  // Only the last piece may submit: of three pieces, the third alone gets the key and the trailing
  // space. Replacing a selection and command mode never submit.
  piece.auto_submit = s.auto_submit && is_last && !target.expected_selection && !core->state->COMMAND_MODE.load();
  if (s.append_trailing_space && is_last) text += ' ';
  LOG_INFO("Using paste method: {}, delay before: {}ms, delay after: {}ms", input::method_log_name(s.paste_method),
           s.paste_delay_ms, s.paste_delay_after_ms);

  const bool clipboard_method = s.paste_method == PasteMethod::CtrlV || s.paste_method == PasteMethod::ShiftInsert ||
                                s.paste_method == PasteMethod::CtrlShiftV;
  if (clipboard_method) {
    if (s.reliable_paste) {
      std::expected<void, std::string> reliable = std::unexpected(std::string());
      auto keys = obtain_synth(*core);
      if (keys) {
        // The lock ends with this block. legacy_paste locks the same mutex on the same thread, so
        // holding it any longer would block the fallback.
        std::lock_guard use(core->synth.use_mutex());
        reliable = paste_tx::reliable_paste(core, **keys, text, target, s.paste_method, piece.auto_submit,
                                            s.auto_submit_key, s.clipboard_handling);
      } else {
        reliable = std::unexpected(keys.error());
      }
      if (reliable) return {};
      LOG_WARN("Reliable paste unavailable ({}); falling back to legacy paste", reliable.error());
    }
    return legacy_paste(*core, text, piece);
  }

  if (auto delivered = deliver_by_method(*core, text, piece); !delivered) return delivered;
  // With None nothing was entered, so there is nothing to submit; the span and the optional
  // clipboard copy below still apply.
  if (piece.auto_submit && s.paste_method != PasteMethod::None) tail_auto_submit(*core, piece);
  core->host.finish_span(core->clock.now(), false);
  if (s.clipboard_handling == settings::ClipboardHandling::CopyToClipboard) {
    if (auto copied = core->clipboard.write_text(text); !copied) {
      // The text was delivered already; reporting a failure here would make the caller
      // offer it a second time.
      LOG_WARN("Failed to write to clipboard: {}", copied.error().detail.empty() ? copied.error().code
                                                                                 : copied.error().detail);
    }
  }
  return {};
}

}  // namespace delivery::clipboard
