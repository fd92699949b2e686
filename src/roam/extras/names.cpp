/*
 * Decides which breed and strip names may become part of a path, by matching them piece by piece
 * against a fixed pattern.
 */
#include "roam/extras/names.hpp"

#include <algorithm>

namespace roam::extras {
namespace {

constexpr std::string_view SUFFIX = ".webp";

bool is_letters(std::string_view text) {
  // all_of is true for empty text, so emptiness is tested apart.
  return !text.empty() && std::ranges::all_of(text, [](char c) { return c >= 'a' && c <= 'z'; });
}

}  // namespace

bool is_breed_id(std::string_view id) {
  return id.size() <= 32 && is_letters(id);
}

bool valid_file(std::string_view id, std::string_view name) {
  if (name.size() > MAX_FILE_NAME_BYTES) return false;
  // The length test must come first: it keeps name[id.size()] in range.
  if (name.size() <= id.size() || !name.starts_with(id) || name[id.size()] != '-') return false;
  std::string_view rest = name.substr(id.size() + 1);
  if (rest.size() < SUFFIX.size() || !rest.ends_with(SUFFIX)) return false;
  std::string_view stem = rest.substr(0, rest.size() - SUFFIX.size());
  std::size_t pieces = 0;
  // For "orange", the stem "sit~red" has two pieces and passes, "sit~red~chibi" passes with three,
  // and "sit" or "sit~red~blue" fails.
  while (true) {
    auto tilde = stem.find('~');
    std::string_view piece = stem.substr(0, tilde);
    if (!is_letters(piece)) return false;
    ++pieces;
    if (tilde == std::string_view::npos) return (pieces == 2 || (pieces == 3 && piece == "chibi"));
    if (pieces == 3) return false;
    stem.remove_prefix(tilde + 1);
  }
}

}  // namespace roam::extras
