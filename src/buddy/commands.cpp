/*
 * Carries page commands into changes of the settings record. install_commands registers one
 * handler per command; a handler reads its arguments, calls BuddyCommands and answers with the
 * outcome. The three plain setters go through apply_change on the store, while the two move book
 * commands go through store_if, whose callback edits the record in place and returns whether there
 * is anything to keep.
 */
#include "buddy/commands.hpp"

#include <fmt/core.h>

#include "bridge/handlers.hpp"
#include "buddy/look.hpp"
#include "buddy/progress.hpp"
#include "buddy/texts.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "settings/store.hpp"
#include "utils/unicode.hpp"

namespace buddy {
namespace {

// A page's value echoed in an answer: its first scalar values only, so a huge value
// neither floods the answer nor the page that shows it.
constexpr std::size_t ECHO_CHARS = 64;

std::string echoed(std::string_view value) {
  // A UTF-8 scalar takes at most four bytes, so 256 bytes are enough for 64 of them; a character
  // split at that cut is made valid by the lossy conversion. 64 ASCII letters come back whole, 70
  // come back as the first 64 and "…".
  const std::string head = utils::to_utf8_lossy(value.substr(0, ECHO_CHARS * 4));
  const std::string_view cut = utils::truncate_scalars(head, ECHO_CHARS);
  return cut.size() == value.size() ? std::string(value) : std::string(cut) + "…";
}

}  // namespace

Changed BuddyCommands::change_overlay_mascot_setting(settings::OverlayMascot mascot) {
  return store_.apply_change([mascot](settings::AppSettings& s) { s.overlay_mascot = mascot; });
}

Changed BuddyCommands::change_buddy_mood_setting(settings::BuddyMood mood) {
  return store_.apply_change([mood](settings::AppSettings& s) { s.buddy_mood = mood; });
}

Changed BuddyCommands::change_mascot_style_setting(const settings::MascotStyle& style) {
  auto cleaned = clean_look(style);
  return store_.apply_change([&cleaned](settings::AppSettings& s) { s.mascot_style = cleaned; });
}

Changed BuddyCommands::record_buddy_moves(const std::string& buddy, const std::vector<std::string>& ids) {
  // Checked before the book is touched, because record_moves adds a seen list for whatever buddy
  // it is given.
  if (!is_known_mascot(buddy)) return std::unexpected(fmt::format(fmt::runtime(UNKNOWN_BUDDY), echoed(buddy)));
  return store_if([&](settings::AppSettings& s) {
    // Worked out from the record passed in, so the comparison and the assignment see the same
    // state.
    auto book = record_moves(s.buddy_progress, buddy, ids);
    if (book == s.buddy_progress) return false;
    s.buddy_progress = std::move(book);
    return true;
  });
}

Changed BuddyCommands::clear_buddy_fresh() {
  return store_if([](settings::AppSettings& s) {
    if (s.buddy_progress.fresh.empty()) return false;
    // The seen lists, days and last day are cleaned along with this change; with no fresh entry
    // they stay as stored.
    s.buddy_progress = sanitize_progress(std::move(s.buddy_progress));
    s.buddy_progress.fresh.clear();
    return true;
  });
}

Changed BuddyCommands::store_if(const std::function<bool(settings::AppSettings&)>& change) {
  auto stored = store_.update_if(change);
  if (stored) return {};
  LOG_WARN("settings save failed: {}", stored.error().code);
  return std::unexpected(stored.error().code);
}

void install_commands(bridge::Dispatcher& d, settings::SettingsStore& store) {
  using bridge::CommandId;
  using bridge::with_arg;
  // Shared by the handlers, which keep it for the dispatcher's life.
  auto c = std::make_shared<BuddyCommands>(store);
  d.set(CommandId::change_overlay_mascot_setting,
        with_arg("mascot", settings::read_enum<settings::OverlayMascot>,
                 [c](settings::OverlayMascot m) { return c->change_overlay_mascot_setting(m); }));
  d.set(CommandId::change_buddy_mood_setting,
        with_arg("mood", settings::read_enum<settings::BuddyMood>,
                 [c](settings::BuddyMood m) { return c->change_buddy_mood_setting(m); }));
  d.set(CommandId::change_mascot_style_setting,
        with_arg("style", settings::read_mascot_style,
                 [c](const settings::MascotStyle& s) { return c->change_mascot_style_setting(s); }));
  // Two arguments, so they are read by hand. Each failed step answers and returns, which keeps a
  // call to one answer; a bad argument goes to reject, a refused change to reject_text.
  d.set(CommandId::record_buddy_moves, [c](bridge::Call call) {
    auto buddy = call.arg("buddy", json::read_string);
    if (!buddy) return call.reject(buddy.error());
    auto ids = call.arg("ids", [](const json::Value& v) { return json::read_vec(v, json::read_string); });
    if (!ids) return call.reject(ids.error());
    auto done = c->record_buddy_moves(*buddy, *ids);
    if (!done) return call.reject_text(done.error());
    call.resolve_null();
  });
  d.set(CommandId::clear_buddy_fresh, [c](bridge::Call call) {
    auto done = c->clear_buddy_fresh();
    if (!done) return call.reject_text(done.error());
    call.resolve_null();
  });
}

}  // namespace buddy
