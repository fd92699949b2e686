#pragma once
// The move book: which moves of each buddy the user has seen and which are still new to
// them. The ids belong to the pages; here they are only kept in shape and in bounds.
#include <string>
#include <string_view>
#include <vector>

#include "settings/nested.hpp"

namespace buddy {

inline constexpr std::size_t MAX_SEEN_PER_BUDDY = 128;
inline constexpr std::size_t MAX_FRESH = 32;
inline constexpr std::uint32_t MAX_DAYS = 100'000;

// "mic", "cat", "ghost", "bot" or "custom", exactly: the buddies that have a move book.
bool is_known_mascot(std::string_view text);
// 2 to 24 of "a"-"z", "0"-"9" and "-", beginning with a letter.
bool is_move_id(std::string_view text);

// Drops what breaks the book's shape: unknown buddies, bad or repeated ids, fresh entries
// beyond the newest 32, days beyond 100,000 and a last day that is not "dddd-dd-dd".
settings::BuddyProgress sanitize_progress(settings::BuddyProgress progress);

// The book after `buddy` (a known mascot) played `ids`: the cleaned book with every new,
// well-formed id added to the buddy's seen list and, as "buddy:id", to the fresh entries.
settings::BuddyProgress record_moves(const settings::BuddyProgress& stored, const std::string& buddy,
                                     const std::vector<std::string>& ids);

}  // namespace buddy
