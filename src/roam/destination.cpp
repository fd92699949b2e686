#include "roam/destination.hpp"

#include <array>
#include <utility>

#include "roam/pet.hpp"

namespace roam {

namespace {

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

}  // namespace

void classify_destination_app(Pet& pet, const utils::Clock& clock, std::string_view bundle_id) {
  pet.link.raise_quiet(clock.now());
  brain::input::Pasted pasted;
  for (const auto& [id, coding] : AGENTS) {
    if (id != bundle_id) continue;
    pasted.coding = coding;
    pasted.app = std::string(id);
  }
  pet.send(RoamMsg{.kind = RoamMsg::Kind::Input, .input = brain::Input{std::move(pasted)}});
}

}  // namespace roam
