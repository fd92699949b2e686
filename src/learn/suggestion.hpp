#pragma once
// One learned correction: the words as pasted and as the user fixed them.
#include <string>

namespace learn {

struct Suggestion {
  std::string wrong;
  std::string right;
  bool operator==(const Suggestion&) const = default;
};

// Identity of a suggestion: both sides lower-cased, joined by U+001F, so letter case never
// makes two corrections different.
std::string key(const Suggestion& suggestion);

}  // namespace learn
