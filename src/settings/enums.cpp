/*
 * Turns JSON values into variants of the settings enumerations. A name's position in its list
 * becomes the variant's number, so the name lists and the enum declarations must keep the same
 * order. The log level takes a path of its own, while the others share the generic JSON reader,
 * with one extra name accepted for the overlay position. The template body lives here, so other
 * sources depend on the instantiations at the end.
 */
#include "settings/enums.hpp"

#include <nlohmann/json.hpp>

#include "json/read.hpp"
#include "json/reader_errors.hpp"

namespace settings {
namespace {

// The log level has no object form: its names in any letter case, or a number 1-5.
utils::Result<LogLevel> read_log_level(const json::Value& value) {
  const auto& names = EnumInfo<LogLevel>::names;
  if (value.is_string()) {
    // Only the copy is lowered, letter by letter: "DEBUG" becomes "debug", found at index 1, which
    // is LogLevel::Debug.
    const auto& text = value.get_ref<const std::string&>();
    // Full case mapping reaches these ASCII names only from ASCII capitals.
    std::string lower = text;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == lower) return static_cast<LogLevel>(i);
    }
    // The error quotes the text as received.
    return json::read_error(json::unknown_variant(text, names));
  }
  // Numbers count from one while the variants count from zero: 1 is Trace, 3 is Info, 5 is Error,
  // and 0 or 6 is refused. Negative numbers and fractions are not unsigned and fall through to the
  // type error.
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n < 1 || n > names.size()) {
      return json::read_error(json::invalid_value(json::describe(value), "1-5"));
    }
    return static_cast<LogLevel>(n - 1);
  }
  return json::read_error(json::invalid_type(json::describe(value), "a string or integer representing log level"));
}

}  // namespace

template <typename E>
utils::Result<E> read_enum(const json::Value& value) {
  if constexpr (std::is_same_v<E, LogLevel>) {
    return read_log_level(value);
  } else {
    // "none" is an older name of the bottom overlay position.
    static constexpr std::array<std::string_view, 3> POSITION_NAMES{"top", "bottom", "none"};
    std::span<const std::string_view> names = EnumInfo<E>::names;
    // The first two names must stay in the enum's order, since their index is cast directly.
    if constexpr (std::is_same_v<E, OverlayPosition>) names = POSITION_NAMES;
    auto index = json::read_enum(value, names);
    if (!index) return std::unexpected(std::move(index.error()));
    if constexpr (std::is_same_v<E, OverlayPosition>) {
      // Index 2 has no variant of its own; the cast below would yield a value outside the declared
      // ones, for which wire_name has no entry.
      if (*index == 2) return OverlayPosition::Bottom;
    }
    return static_cast<E>(*index);
  }
}

// An enumeration read from another source needs its line here, or linking fails.
template utils::Result<ShortcutActivation> read_enum(const json::Value&);
template utils::Result<SoundTheme> read_enum(const json::Value&);
template utils::Result<Theme> read_enum(const json::Value&);
template utils::Result<OverlayPosition> read_enum(const json::Value&);
template utils::Result<OverlayStyle> read_enum(const json::Value&);
template utils::Result<OverlayMascot> read_enum(const json::Value&);
template utils::Result<BuddyMood> read_enum(const json::Value&);
template utils::Result<LogLevel> read_enum(const json::Value&);
template utils::Result<RecordingRetentionPeriod> read_enum(const json::Value&);
template utils::Result<KeyboardImplementation> read_enum(const json::Value&);
template utils::Result<PasteMethod> read_enum(const json::Value&);
template utils::Result<TypingTool> read_enum(const json::Value&);
template utils::Result<ClipboardHandling> read_enum(const json::Value&);
template utils::Result<AutoSubmitKey> read_enum(const json::Value&);
template utils::Result<PetRoamMode> read_enum(const json::Value&);

}  // namespace settings
