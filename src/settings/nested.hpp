#pragma once
// The small records that live inside the settings record: the buddy's look and move book,
// the local dictation counters and the desktop pet's options.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.hpp"

#include "settings/enums.hpp"
#include "utils/error.hpp"

namespace settings {

struct MascotStyle {
  std::string body;    // palette id; empty keeps the base figure's colours
  std::string accent;  // palette id; empty keeps the base figure's accent
  std::vector<std::string> accessories;
  std::string name;
  std::vector<std::string> pixels;         // 12 rows of 12 cells when drawn
  std::array<std::uint8_t, 2> face{2, 4};  // column, row of the eyes' top-left cell
  bool operator==(const MascotStyle&) const = default;
};

struct BuddyProgress {
  std::map<std::string, std::vector<std::string>> seen;  // buddy key to move ids
  std::vector<std::string> fresh;                        // "key:id", newest last
  std::uint32_t days = 0;                                // active local days, never reset
  std::string last_day;                                  // "YYYY-MM-DD" or empty
  bool operator==(const BuddyProgress&) const = default;
};

struct DictationStats {
  std::uint64_t words = 0;
  std::uint64_t dictations = 0;
  std::uint64_t speak_ms = 0;
  bool operator==(const DictationStats&) const = default;
};

struct DictationDays {
  std::map<std::string, std::uint64_t> words;  // local "YYYY-MM-DD" to words, oldest first
  bool operator==(const DictationDays&) const = default;
};

// Member defaults are the record's own (what a stored record without `pet_roam` reads
// as); a first run sets character "real-orange" and style "chibi".
struct PetRoamSettings {
  bool enabled = true;
  PetRoamMode mode = PetRoamMode::Office;
  std::string character;
  bool hide_on_call = true;
  bool hook = false;
  bool card_dismissed = false;
  std::uint8_t size = 3;  // 0-4 stand for sizes 1-5
  bool buddy = true;
  bool hide_in_capture = false;
  std::string style;
  bool operator==(const PetRoamSettings&) const = default;

  // The character after this one in its own cycle (cats, dogs, or the pixel buddy and the
  // cartoon cats), wrapping at the end; "cat0" for a character in no cycle.
  std::string next_character() const;
  // The form that is stored: an unknown character or style becomes empty, a size above 4
  // becomes 3.
  PetRoamSettings normalised() const;
};

// The realistic characters, two cycles of fifteen in the order the bubble steps through.
inline constexpr std::array<std::string_view, 15> REAL_CATS = {
    "real-orange", "real-siamese", "real-korat",   "real-khaomanee", "real-calico",
    "real-tuxedo", "real-black",   "real-silvertabby", "real-british", "real-persian",
    "real-mainecoon", "real-scottish", "real-ragdoll", "real-bengal", "real-tortie"};
inline constexpr std::array<std::string_view, 15> REAL_DOGS = {
    "real-thairidgeback", "real-bangkaew", "real-shiba",  "real-golden", "real-labrador",
    "real-corgi",         "real-pomeranian", "real-chihuahua", "real-pug", "real-frenchie",
    "real-beagle",        "real-husky",    "real-poodle", "real-dachshund", "real-shihtzu"};
// The pixel buddy (the empty id) and the four cartoon cats.
inline constexpr std::array<std::string_view, 5> OTHER_CHARACTERS = {"", "cat0", "cat1", "cat2", "cat3"};

// One of the thirty realistic ids, compared exactly.
bool is_real_character(std::string_view id);

// Reading: an object by member name (unknown members skipped, missing ones at their
// default) or an array by position. The error detail is the JSON reader's reason text.
[[nodiscard]] utils::Result<MascotStyle> read_mascot_style(const json::Value& value);
[[nodiscard]] utils::Result<BuddyProgress> read_buddy_progress(const json::Value& value);
[[nodiscard]] utils::Result<DictationStats> read_dictation_stats(const json::Value& value);
[[nodiscard]] utils::Result<DictationDays> read_dictation_days(const json::Value& value);
// Also reads the pet settings command's argument.
[[nodiscard]] utils::Result<PetRoamSettings> read_pet_roam(const json::Value& value);

// Compact text in declaration order, as the pages receive it.
std::string write_pet_roam_json(const PetRoamSettings& pet);

}  // namespace settings
