// Start-up registration: the page's first call brings the bindings up with the selected
// backend. Its lines go under the commands' target, where users look for start-up.
#undef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib::commands"

#include "logging/log.hpp"
#include "settings/store.hpp"
#include "shortcut/secure_input.hpp"
#include "shortcut/shortcuts.hpp"

namespace shortcut {

void Shortcuts::initialize_shortcuts() {
  if (initialized_.load()) {
    LOG_DEBUG("Shortcuts already initialized");
    return;
  }
  const settings::AppSettings s = deps_.store.load_and_log_settings();
  if (s.keyboard_implementation == settings::KeyboardImplementation::OlvoKeys) {
    olvo_keys_init();
  } else {
    framework_.init();
  }
  initialized_.store(true);
  deps_.secure_input.reconcile_fallback();
  LOG_INFO("Shortcuts initialized successfully");
}

}  // namespace shortcut
