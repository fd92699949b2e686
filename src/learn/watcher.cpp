/*
 * Follows one paste from the moment it lands until a correction is remembered or the watch is
 * given up. after_paste draws a generation number and starts run_watcher on another thread, which
 * finds the paste, keeps that reading as the baseline and compares later readings with it. Each
 * look sleeps first and then checks that the number is still the latest, so stopping a watcher
 * means moving GENERATION and waiting for its next look.
 */
#include "learn/watcher.hpp"

#include <chrono>
#include <system_error>
#include <thread>

#include "learn/derive.hpp"
#include "logging/log.hpp"
#include "utils/clock.hpp"
#include "utils/threads.hpp"
#include "utils/unicode.hpp"

namespace learn {

std::atomic<std::uint64_t> GENERATION{0};

namespace {

using namespace std::chrono_literals;

constexpr auto FIND_PAUSE = 300ms;
constexpr int FIND_LOOKS = 4;
constexpr auto WATCH_PAUSE = 1s;
constexpr int WATCH_LOOKS = 60;
constexpr std::size_t MAX_FIELD_CHARS = 50000;

bool current(const LearnDeps& deps, std::uint64_t generation) {
  return GENERATION.load() == generation && deps.learning_on();
}

// Sleeps, then reads the field; nothing means stop.
std::optional<std::string> look(const LearnDeps& deps, std::uint64_t generation, Destination& destination,
                                utils::Clock::Duration pause) {
  // The check comes after the sleep, so a watcher overtaken during the pause leaves without
  // reading the field.
  deps.clock.sleep_for(pause);
  if (!current(deps, generation)) return std::nullopt;
  return destination.value();
}

// Counts without overlap: "aa" is found once in "aaa". The needle must not be empty, or the search
// would never advance; after_paste turns blank text away.
std::size_t occurrences(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) ++n;
  return n;
}

std::optional<std::string> find_paste(const LearnDeps& deps, std::uint64_t generation, const std::string& pasted,
                                      Destination& destination) {
  // A field that does not show the paste yet, or is too long, gets another look; one that gives no
  // text ends the search at once.
  for (int i = 0; i < FIND_LOOKS; ++i) {
    auto text = look(deps, generation, destination, FIND_PAUSE);
    if (!text) return std::nullopt;
    if (utils::count_scalars(*text) <= MAX_FIELD_CHARS && text->find(pasted) != std::string::npos) return text;
  }
  return std::nullopt;
}

}  // namespace

std::string notice_text(const Suggestion& suggestion) {
  return "มิรนจำได้ว่าคุณแก้เป็น \"" + suggestion.right + "\" \u2014 เพิ่มลงคำของฉันได้ที่แท็บ คำของฉัน";
}

void run_watcher(const LearnDeps& deps, std::uint64_t generation, const std::string& pasted,
                 Destination& destination) {
  const auto baseline = find_paste(deps, generation, pasted, destination);
  // With two copies in the field there is no telling which one was pasted, so edits could not be
  // placed.
  if (!baseline || occurrences(*baseline, pasted) != 1) return;
  // Never the text itself: the log must not hold what the user dictated.
  LOG_DEBUG("learn: watching a paste of {} bytes", pasted.size());
  const auto at = baseline->find(pasted);
  // Both views point into baseline, which stays unchanged until the function returns. For "say
  // helo now" with "helo" pasted they are "say " and " now", and the field must keep both around
  // the edit.
  const std::string_view prefix = std::string_view(*baseline).substr(0, at);
  const std::string_view suffix = std::string_view(*baseline).substr(at + pasted.size());
  std::string latest = *baseline;
  for (int i = 0; i < WATCH_LOOKS; ++i) {
    auto text = look(deps, generation, destination, WATCH_PAUSE);
    if (!text || utils::count_scalars(*text) > MAX_FIELD_CHARS) return;
    // An edit outside the pasted text ends the watch for good.
    if (text->size() < prefix.size() + suffix.size() || !text->starts_with(prefix) || !text->ends_with(suffix)) return;
    // Unchanged text keeps the watch going; a change that yields no suggestion ends it, even if a
    // later edit would have given one.
    if (*text != *baseline && !derive_suggestion(*baseline, *text, pasted)) return;
    latest = std::move(*text);
  }
  if (!current(deps, generation) || !destination.ready()) return;
  // Judged on the last reading, after all looks are done, so a half-typed word seen on the way is
  // not remembered.
  const auto suggestion = derive_suggestion(*baseline, latest, pasted);
  if (!suggestion) return;
  auto added = remember_suggestion(deps, *suggestion);
  // A correction already pending or dismissed gives no notice, nor does a failed save.
  if (added && *added && deps.show_notice) deps.show_notice(notice_text(*suggestion));
}

void after_paste(std::shared_ptr<const LearnDeps> deps, std::string text, std::shared_ptr<Destination> destination,
                 utils::ThreadSet& watchers) {
  // fetch_add answers the old value, hence the + 1. It runs before the checks below, so even a
  // blank paste, or one made with learning off, ends an earlier watch.
  const std::uint64_t generation = GENERATION.fetch_add(1) + 1;
  if (!deps || !destination || !deps->learning_on()) return;
  if (utils::trim(text).empty()) return;
  // Not started (at exit, or no thread to be had): the paste itself is complete; only
  // this chance to learn is lost.
  (void)watchers.spawn("mirn-learn", [deps, generation, text = std::move(text), destination] {
    // The captures own the text and share deps and destination, so the references passed here hold
    // for the whole watch.
    run_watcher(*deps, generation, text, *destination);
  });
}

void end_watchers() {
  GENERATION.fetch_add(1);
}

}  // namespace learn
