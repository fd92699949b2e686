#pragma once
// Reading one suggestion: {"wrong", "right"} or the array [wrong, right]; shared by the
// store and the resolve command's argument.
#include "json/value.hpp"
#include "learn/suggestion.hpp"
#include "utils/error.hpp"

namespace learn {

[[nodiscard]] utils::Result<Suggestion> read_suggestion(const json::Value& value);

}  // namespace learn
