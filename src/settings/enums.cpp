#include "settings/enums.hpp"

#include <nlohmann/json.hpp>

#include "settings/reasons.hpp"

namespace settings {
namespace {

namespace reasons = detail::reasons;
using Json = nlohmann::json;


utils::Result<std::size_t> match_name(std::string_view text,
                                      std::span<const std::string_view> names,
                                      std::span<const std::size_t> variant_of) {
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return variant_of[i];
  }
  return std::unexpected(reasons::unknown_variant(text, names));
}

// The general rule: the name as a string, or an object whose only member is the name
// and holds null.
utils::Result<std::size_t> read_variant(const Json& value,
                                        std::span<const std::string_view> names,
                                        std::span<const std::size_t> variant_of) {
  if (value.is_string()) {
    return match_name(value.get_ref<const std::string&>(), names, variant_of);
  }
  if (value.is_object()) {
    if (value.size() != 1) {
      return std::unexpected(reasons::invalid_value(value, "map with a single key"));
    }
    const auto member = value.items().begin();
    auto variant = match_name(member.key(), names, variant_of);
    if (!variant) return variant;
    if (!member.value().is_null()) {
      return std::unexpected(reasons::invalid_type(member.value(), "unit"));
    }
    return variant;
  }
  return std::unexpected(reasons::invalid_type(value, "string or map"));
}

utils::Result<LogLevel> read_log_level(const Json& value) {
  constexpr std::string_view expected = "a string or integer representing log level";
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    // Full case mapping lands on these ASCII names only from ASCII capitals.
    std::string lower = text;
    for (char& c : lower) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const auto& names = EnumInfo<LogLevel>::names;
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (names[i] == lower) return static_cast<LogLevel>(i);
    }
    return std::unexpected(reasons::unknown_variant(text, names));
  }
  if (value.is_number_unsigned()) {
    const auto n = value.get<std::uint64_t>();
    if (n < 1 || n > 5) return std::unexpected(reasons::invalid_value(value, "1-5"));
    return static_cast<LogLevel>(n - 1);
  }
  return std::unexpected(reasons::invalid_type(value, expected));
}

}  // namespace

template <typename E>
utils::Result<E> read_enum(const Json& value) {
  if constexpr (std::is_same_v<E, LogLevel>) {
    return read_log_level(value);
  } else if constexpr (std::is_same_v<E, OverlayPosition>) {
    static constexpr std::array<std::string_view, 3> names{"top", "bottom", "none"};
    static constexpr std::array<std::size_t, 3> variant_of{0, 1, 1};
    auto index = read_variant(value, names, variant_of);
    if (!index) return std::unexpected(index.error());
    return static_cast<E>(*index);
  } else {
    constexpr auto& names = EnumInfo<E>::names;
    static constexpr auto variant_of = [] {
      std::array<std::size_t, EnumInfo<E>::names.size()> out{};
      for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
      return out;
    }();
    auto index = read_variant(value, names, variant_of);
    if (!index) return std::unexpected(index.error());
    return static_cast<E>(*index);
  }
}

template utils::Result<ShortcutActivation> read_enum(const Json&);
template utils::Result<SoundTheme> read_enum(const Json&);
template utils::Result<Theme> read_enum(const Json&);
template utils::Result<OverlayPosition> read_enum(const Json&);
template utils::Result<OverlayStyle> read_enum(const Json&);
template utils::Result<OverlayMascot> read_enum(const Json&);
template utils::Result<BuddyMood> read_enum(const Json&);
template utils::Result<LogLevel> read_enum(const Json&);
template utils::Result<RecordingRetentionPeriod> read_enum(const Json&);
template utils::Result<KeyboardImplementation> read_enum(const Json&);
template utils::Result<PasteMethod> read_enum(const Json&);
template utils::Result<TypingTool> read_enum(const Json&);
template utils::Result<ClipboardHandling> read_enum(const Json&);
template utils::Result<AutoSubmitKey> read_enum(const Json&);
template utils::Result<PetRoamMode> read_enum(const Json&);

}  // namespace settings
