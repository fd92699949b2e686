#pragma once
// Reading one snippet from JSON: an object with "trigger" and "text" or the array
// [trigger, text]; shared by the store, the save command's argument and the data export.
#include "json/value.hpp"
#include "snippets/snippets.hpp"
#include "utils/error.hpp"

namespace snippets {

[[nodiscard]] utils::Result<Snippet> read_snippet(const json::Value& value);
// The file's parsed root: {"snippets": [Snippet…]} or its one-element array form.
[[nodiscard]] utils::Result<std::vector<Snippet>> read_root(const json::Value& root);

}  // namespace snippets
