/*
 * Matches a window class against a fixed list of terminals, comparing whole names with ASCII case
 * folded.
 */
#include "platform/window_classes.hpp"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// Keep the size equal to the number of names: a larger one would fill the tail with empty entries,
// and an empty window class would then count as a terminal.
constexpr std::array<std::string_view, 15> TERMINAL_CLASSES{
    "gnome-terminal-server", "kgx",    "konsole",    "xterm", "uxterm", "kitty", "Alacritty", "org.wezfurlong.wezterm",
    "xfce4-terminal",        "tilix",  "terminator", "foot",  "st",     "URxvt", "ptyxis"};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool same_window_class(std::string_view a, std::string_view b) {
  // The size test must come first, because std::equal reads as many characters from b as a has. It
  // also rules out prefixes, so "st" does not match "xst".
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return lower(x) == lower(y);
         });
}

bool is_terminal_window_class(std::string_view window_class) {
  return std::ranges::any_of(TERMINAL_CLASSES,
                             [&](std::string_view terminal) { return same_window_class(window_class, terminal); });
}

}  // namespace platform
