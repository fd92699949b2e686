#pragma once
// Reading one snippet from JSON: an object with "trigger" and "text" or the array
// [trigger, text]; shared by the store and the save command's argument.
#include "json/value.hpp"
#include "snippets/snippets.hpp"
#include "utils/error.hpp"

namespace snippets {

[[nodiscard]] utils::Result<Snippet> read_snippet(const json::Value& value);

}  // namespace snippets
