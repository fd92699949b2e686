#pragma once
// A script in a page of the real GTK windows, answered once the page is there. Until the
// window shows an app page (its load has not committed yet) the ask is refused at once
// and made again at the main loop's next turn. For tests that link GTK and Xlib; include
// after GoogleTest, like the session pieces it uses.
#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include "platform/linux/gtk_windows.hpp"
#include "support/x_session.hpp"

namespace test_support {

#ifdef MIRN_TEST_HOOKS
// The script's JSON value, "failed: <why>" when it threw, nothing when no answer came
// within `bound`.
inline std::optional<std::string> page_script(platform::linux_impl::GtkWindows& windows, const std::string& label,
                                              const std::string& body,
                                              std::chrono::seconds bound = std::chrono::seconds(20)) {
  struct Ask {
    bool waiting = false;
    std::optional<std::string> answer;
  };
  // Shared with the callback: a late answer after `bound` lands here, not on a dead frame.
  auto ask = std::make_shared<Ask>();
  pump_until(
      [&] {
        if (!ask->waiting && !ask->answer) {
          ask->waiting = true;
          windows.run_page_script(label, body, [ask](bool ok, const std::string& value) {
            ask->waiting = false;
            if (!ok && value.starts_with("no app page")) return;
            ask->answer = ok ? value : "failed: " + value;
          });
        }
        return ask->answer.has_value();
      },
      bound);
  return ask->answer;
}
#endif

}  // namespace test_support
