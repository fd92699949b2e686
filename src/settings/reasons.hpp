#pragma once
// Interim reader reasons until the shared JSON layer lands; to be replaced by it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "utils/error.hpp"

namespace settings::detail::reasons {

utils::Error invalid_type(const nlohmann::json& found, std::string_view expected);
utils::Error invalid_value(const nlohmann::json& found, std::string_view expected);
utils::Error invalid_length(std::size_t length, std::string_view expected);
utils::Error unknown_variant(std::string_view name, std::span<const std::string_view> names);
utils::Error missing_field(std::string_view name);

utils::Result<bool> read_bool(const nlohmann::json& value);
// An integer 0..max; `expected` names the width ("u8", "u16", "u32", "u64").
utils::Result<std::uint64_t> read_unsigned(const nlohmann::json& value, std::uint64_t max,
                                           std::string_view expected);
utils::Result<float> read_f32(const nlohmann::json& value);
utils::Result<std::string> read_string(const nlohmann::json& value);
utils::Result<std::optional<std::string>> read_optional_string(const nlohmann::json& value);
utils::Result<std::vector<std::string>> read_strings(const nlohmann::json& value);

// A float as a JSON number whose shortest text is the float's own shortest text
// ("0.7", "1.0"), or null when it is not finite.
nlohmann::json float_text_value(float value);
// A float widened to double (0.7 → 0.699999988079071), or null when it is not finite.
nlohmann::json float_wide_value(float value);

std::string dump_compact(const nlohmann::ordered_json& value);

}  // namespace settings::detail::reasons
