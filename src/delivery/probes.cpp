/*
 * Finds the field that has the keyboard focus and reads the text before its caret.
 * capture_destination looks for the focused element, with a few short waits, and fills the shared
 * slot even when it found none; capture_context waits on that same slot, so both must be given the
 * same captured record. The context is given up as nullopt at the first doubt about the
 * application, the field or its role. The frontmost bundle is compared before and after the reads,
 * because the user may switch applications in between.
 */
#include "delivery/probes.hpp"

#include <algorithm>
#include <chrono>

#include "delivery/core.hpp"
#include "delivery/log_targets.hpp"
#include "platform/workspace.hpp"
#include "utils/unicode.hpp"
#include "utils/utf8_decode.hpp"

namespace delivery {

namespace {

using namespace std::chrono_literals;

constexpr const char* CONTEXT_SKIP_APPS[] = {
    "io.alacritty",          "com.apple.Terminal",   "dev.warp.Warp-Stable",    "com.googlecode.iterm2",
    "net.kovidgoyal.kitty",  "com.mitchellh.ghostty", "com.github.wez.wezterm", "com.1password.1password",
    "com.agilebits.onepassword7", "com.bitwarden.desktop", "com.apple.keychainaccess",
};
constexpr std::size_t CONTEXT_CHARS = 300;

// Asks the frontmost application to build its accessibility tree; true when it accepted.
bool ask_for_tree(delivery::Core& core) {
  platform::Accessibility& ax = core.desktop.accessibility;
  auto front = core.desktop.workspace.frontmost();
  if (!ax.trusted() || !front || front->pid <= 0 || front->pid == core.desktop.workspace.own_pid()) return false;
  platform::AxElement app = ax.application(front->pid);
  if (!app) return false;
  // The short timeout comes before the first write, so an application that doesn't answer holds up
  // the probe only briefly.
  ax.set_messaging_timeout(app, 0.1);
  bool asked = ax.set_bool(app, "AXManualAccessibility", true).has_value();
  // The second attribute is tried only after the first was refused, and only for Chromium-family
  // bundles; 0 is its success value.
  if (!asked && is_chromium_family(front->bundle_id)) asked = set_enhanced_user_interface(ax, app) == 0;
  if (asked) LOG_AX_INFO("destination: asked the frontmost app for its accessibility tree");
  return asked;
}

// The first `units` UTF-16 units of the text, an unpaired surrogate half becoming U+FFFD.
std::string utf16_prefix(const std::string& text, std::int64_t units) {
  std::string out;
  std::int64_t taken = 0;
  for (std::size_t i = 0; i < text.size() && taken < units;) {
    char32_t cp = 0;
    std::size_t n = utils::utf8_decode(text, i, cp);
    // A byte that can't be decoded counts as one unit and becomes U+FFFD, so the loop moves on by
    // at least one byte.
    if (n == 0) {
      cp = 0xFFFD;
      n = 1;
    }
    // Scalars from U+10000 up take two UTF-16 units. For "a😀b" and 2 units, "a" brings taken to 1,
    // the emoji would bring it to 3, so U+FFFD is appended and the loop stops.
    const int width = cp >= 0x10000 ? 2 : 1;
    if (taken + width > units) {
      utils::utf8_append(out, 0xFFFD);
      break;
    }
    utils::utf8_append(out, cp);
    taken += width;
    i += n;
  }
  return out;
}

// Steps over the first total - count scalars so that the cut falls between characters: with 305
// scalars and a count of 300, five are skipped.
std::string last_scalars(const std::string& text, std::size_t count) {
  const std::size_t total = utils::count_scalars(text);
  if (total <= count) return text;
  std::size_t skip = total - count;
  std::size_t i = 0;
  while (skip > 0 && i < text.size()) {
    char32_t cp = 0;
    std::size_t n = utils::utf8_decode(text, i, cp);
    i += n == 0 ? 1 : n;
    --skip;
  }
  return text.substr(i);
}

}  // namespace

bool is_chromium_family(const std::string& bundle_id) {
  return std::any_of(std::begin(CHROMIUM_FAMILY), std::end(CHROMIUM_FAMILY), [&](std::string_view id) {
    // The dot check accepts "com.google.Chrome.canary" but not "com.google.Chromex".
    return bundle_id == id || (bundle_id.size() > id.size() && bundle_id.starts_with(id) && bundle_id[id.size()] == '.');
  });
}

void capture_destination(delivery::Core& core, const CapturedDestination& captured) {
  platform::Accessibility& ax = core.desktop.accessibility;
  Destination found = focused_now(ax);
  if (!found.element) {
    const bool asked = ask_for_tree(core);
    found = focused_now(ax);
    // An application that accepted the request needs time to build its tree, so it gets three
    // pauses of 100 ms; otherwise one pause of 50 ms is enough to catch a focus that was just
    // changing.
    const int retries = asked ? 3 : 1;
    const auto pause = asked ? 100ms : 50ms;
    for (int i = 0; i < retries && !found.element; ++i) {
      core.clock.sleep_for(pause);
      found = focused_now(ax);
    }
  }
  captured.destination->fill(std::make_shared<const Destination>(found));
}

std::optional<std::string> capture_context(delivery::Core& core, const CapturedDestination& captured) {
  const std::string& bundle = *captured.bundle_id;
  if (std::any_of(std::begin(CONTEXT_SKIP_APPS), std::end(CONTEXT_SKIP_APPS),
                  [&](const char* id) { return bundle == id; })) {
    return std::nullopt;
  }
  auto destination = captured.destination->wait_until(core.clock, core.clock.now() + 1s);
  if (!destination) return std::nullopt;
  if (frontmost_bundle_id(core.desktop.workspace) != bundle) return std::nullopt;
  platform::Accessibility& ax = core.desktop.accessibility;
  if (check_destination(ax, destination->element, destination->window) != DestinationCheck::Ready) return std::nullopt;
  if (!is_text_role(ax, destination->element)) return std::nullopt;
  auto range = selected_range(ax, destination->element);
  if (!range) return std::nullopt;
  auto value = string_attribute(ax, destination->element, "AXValue");
  if (!value || !*value) return std::nullopt;
  // The caret location counts UTF-16 units while the limit counts scalars, so the prefix is cut
  // first and its tail taken afterwards. With a selection the location is its start, which leaves
  // the selected text out.
  std::string context = last_scalars(utf16_prefix(**value, range->location), CONTEXT_CHARS);
  if (utils::trim(context).empty()) return std::nullopt;
  if (frontmost_bundle_id(core.desktop.workspace) != bundle) return std::nullopt;
  return context;
}

}  // namespace delivery
