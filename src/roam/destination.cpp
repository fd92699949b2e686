/*
 * Matches the paste's destination against known bundle ids, then against window classes, and posts
 * the outcome to the pet's own channel. The brain is never touched directly here.
 */
#include "roam/destination.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "platform/window_classes.hpp"
#include "roam/pet.hpp"

namespace roam {

namespace {

// The second value tells coding tools from chat applications: a chat one is still reported by id,
// but with coding false.
constexpr std::array<std::pair<std::string_view, bool>, 11> AGENTS{{
    {"dev.zed.Zed", true},
    {"com.openai.codex", true},
    {"com.apple.Terminal", true},
    {"dev.warp.Warp-Stable", true},
    {"com.microsoft.VSCode", true},
    {"com.googlecode.iterm2", true},
    {"com.mitchellh.ghostty", true},
    {"com.exafunction.windsurf", true},
    {"com.todesktop.230313mzl4w4u92", true},
    {"com.openai.chat", false},
    {"com.anthropic.claudefordesktop", false},
}};

// On Linux the destination is a window class: the terminals and these code editors are
// where a user talks to a coding agent.
constexpr std::array<std::string_view, 8> LINUX_EDITORS{"code",         "code-oss", "VSCodium", "zed",
                                                        "sublime_text", "gvim",     "emacs",    "neovide"};
constexpr std::string_view JETBRAINS_PREFIX = "jetbrains-";

bool linux_coding_class(std::string_view window_class) {
  // The strict comparison leaves out the bare prefix: a class needs at least one character after
  // the ten of "jetbrains-".
  if (window_class.size() > JETBRAINS_PREFIX.size() &&
      platform::same_window_class(window_class.substr(0, JETBRAINS_PREFIX.size()), JETBRAINS_PREFIX)) {
    return true;
  }
  return platform::is_terminal_window_class(window_class) ||
         std::ranges::any_of(LINUX_EDITORS,
                             [&](std::string_view editor) { return platform::same_window_class(window_class, editor); });
}

}  // namespace

void classify_destination_app(Pet& pet, const utils::Clock& clock, std::string_view bundle_id) {
  // Raised before the input is posted, so the quiet window already holds when the pet thread takes
  // the message.
  pet.link.raise_quiet(clock.now());
  brain::input::Pasted pasted;
  for (const auto& [id, coding] : AGENTS) {
    if (id != bundle_id) continue;
    pasted.coding = coding;
    pasted.app = std::string(id);
  }
  // Tried only when no bundle id matched, so a listed chat application keeps its coding value of
  // false.
  if (!pasted.app && linux_coding_class(bundle_id)) {
    pasted.coding = true;
    pasted.app = std::string(bundle_id);
  }
  pet.send(RoamMsg{.kind = RoamMsg::Kind::Input, .input = brain::Input{std::move(pasted)}});
}

}  // namespace roam
