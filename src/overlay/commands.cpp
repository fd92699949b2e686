// The capsule's commands: the chip's copy and the two capsule settings.
#include "bridge/handlers.hpp"
#include "json/read.hpp"
#include "logging/log.hpp"
#include "overlay/display.hpp"
#include "overlay/install.hpp"
#include "settings/store.hpp"

// The settings warnings go where users filter for shortcut settings.
#define LOG_SHORTCUT_WARN(...) \
  ::logging::log(::logging::Level::Warn, "mirn_app_lib::shortcut", __FILE__, __LINE__, __VA_ARGS__)

namespace overlay {

namespace {

// Matching is exact, so "Live" becomes minimal with a warning. Unknown text is no error: the
// caller stores the fallback like a chosen value.
settings::OverlayStyle style_of(const std::string& text) {
  if (text == "none") return settings::OverlayStyle::None;
  if (text == "minimal") return settings::OverlayStyle::Minimal;
  if (text == "live") return settings::OverlayStyle::Live;
  LOG_SHORTCUT_WARN("Invalid overlay style '{}', defaulting to minimal", text);
  return settings::OverlayStyle::Minimal;
}

settings::OverlayPosition position_of(const std::string& text) {
  if (text == "top") return settings::OverlayPosition::Top;
  // "none" is an older word for the bottom.
  if (text == "bottom" || text == "none") return settings::OverlayPosition::Bottom;
  LOG_SHORTCUT_WARN("Invalid overlay position '{}', defaulting to bottom", text);
  return settings::OverlayPosition::Bottom;
}

}  // namespace

// The handlers ask find_display at each call, because there may be no display at that moment. The
// store is captured by reference and must outlive them.
void install_commands(bridge::Dispatcher& d, settings::SettingsStore& store,
                      std::function<std::shared_ptr<Display>()> find_display) {
  using bridge::CommandId;
  d.set(CommandId::copy_capsule_text, [find_display](bridge::Call call) {
    auto display = find_display();
    // Without a display the answer is false, the same as when nothing was copied.
    call.resolve_json(display && display->copy_capsule_text() ? "true" : "false");
  });
  d.set(CommandId::change_overlay_style_setting,
        bridge::with_arg("style", json::read_string, [find_display, &store](const std::string& text) {
          const settings::OverlayStyle style = style_of(text);
          auto stored = store.apply_change([style](settings::AppSettings& s) { s.overlay_style = style; });
          // A failed change goes back before the display hears of it, so the enabled flag keeps
          // matching the stored style.
          if (!stored) return stored;
          if (auto display = find_display()) {
            // The show reads the style from the settings, but the ready event is gated by this
            // flag, so both have to change. Switching to none does not take down a capsule already
            // on screen, as reapply only moves it.
            display->set_enabled(style != settings::OverlayStyle::None);
            display->reapply();
          }
          return stored;
        }));
  d.set(CommandId::change_overlay_position_setting,
        bridge::with_arg("position", json::read_string, [find_display, &store](const std::string& text) {
          const settings::OverlayPosition position = position_of(text);
          auto stored = store.apply_change([position](settings::AppSettings& s) { s.overlay_position = position; });
          if (stored) {
            // The display takes the position from its settings, so this has to follow the stored
            // change.
            if (auto display = find_display()) display->reapply();
          }
          return stored;
        }));
}

}  // namespace overlay
