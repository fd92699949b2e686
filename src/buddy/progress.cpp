/*
 * Keeps the move book in bounds. sanitize_progress builds a new book holding only what passes the
 * shape checks, and record_moves starts from that book, so the limits hold even when the stored
 * one broke them. Seen lists keep their earliest ids, while the fresh list drops its oldest
 * entries first.
 */
#include "buddy/progress.hpp"

#include <algorithm>
#include <array>

namespace buddy {
namespace {

constexpr std::array<std::string_view, 5> BUDDY_KEYS = {"mic", "cat", "ghost", "bot", "custom"};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::ranges::find(list, item) != list.end();
}

// Split at the first colon; a move id cannot hold one, so "cat:wave-2" passes and "cat:wave:2"
// does not.
bool is_fresh_entry(std::string_view entry) {
  auto colon = entry.find(':');
  return colon != std::string_view::npos && is_known_mascot(entry.substr(0, colon)) &&
         is_move_id(entry.substr(colon + 1));
}

// Checks the shape alone, so a month of 99 passes.
bool is_day(std::string_view text) {
  if (text.size() != 10) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 4 || i == 7;
    if (dash ? text[i] != '-' : !is_digit(text[i])) return false;
  }
  return true;
}

void keep_newest_fresh(std::vector<std::string>& fresh) {
  // New entries are appended, so the oldest stand at the front: of 35 entries the first 3 go.
  if (fresh.size() > MAX_FRESH) fresh.erase(fresh.begin(), fresh.end() - MAX_FRESH);
}

std::vector<std::string> clean_seen_ids(const std::vector<std::string>& ids) {
  std::vector<std::string> kept;
  for (const auto& id : ids) {
    if (kept.size() == MAX_SEEN_PER_BUDDY) break;
    if (is_move_id(id) && !contains(kept, id)) kept.push_back(id);
  }
  return kept;
}

}  // namespace

bool is_known_mascot(std::string_view text) {
  return std::ranges::find(BUDDY_KEYS, text) != BUDDY_KEYS.end();
}

bool is_move_id(std::string_view text) {
  if (text.size() < 2 || text.size() > 24 || text[0] < 'a' || text[0] > 'z') return false;
  return std::ranges::all_of(text, [](char c) { return (c >= 'a' && c <= 'z') || is_digit(c) || c == '-'; });
}

settings::BuddyProgress sanitize_progress(settings::BuddyProgress progress) {
  settings::BuddyProgress out;
  for (const auto& [key, ids] : progress.seen) {
    if (is_known_mascot(key)) out.seen.emplace(key, clean_seen_ids(ids));
  }
  for (auto& entry : progress.fresh) {
    if (is_fresh_entry(entry) && !contains(out.fresh, entry)) out.fresh.push_back(std::move(entry));
  }
  keep_newest_fresh(out.fresh);
  out.days = std::min(progress.days, MAX_DAYS);
  if (is_day(progress.last_day)) out.last_day = std::move(progress.last_day);
  return out;
}

settings::BuddyProgress record_moves(const settings::BuddyProgress& stored, const std::string& buddy,
                                     const std::vector<std::string>& ids) {
  auto book = sanitize_progress(stored);
  // Indexing adds an empty list when the buddy has none yet, so the buddy must be a known mascot;
  // the next clean-up would drop any other key.
  auto& seen = book.seen[buddy];
  for (const auto& id : ids) {
    // A full list ends the loop, so the remaining ids reach neither the seen list nor the fresh
    // entries.
    if (seen.size() >= MAX_SEEN_PER_BUDDY) break;
    if (!is_move_id(id) || contains(seen, id)) continue;
    seen.push_back(id);
    std::string entry = buddy + ":" + id;
    if (!contains(book.fresh, entry)) book.fresh.push_back(std::move(entry));
  }
  keep_newest_fresh(book.fresh);
  return book;
}

}  // namespace buddy
