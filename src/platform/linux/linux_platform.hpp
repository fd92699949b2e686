#pragma once
// The real desktop set: GTK 3 + WebKitGTK on X11, Ayatana AppIndicator, libnotify.
// No toolkit type appears here.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/facilities.hpp"
#include "utils/error.hpp"

namespace platform::linux_impl {

class LinuxPlatform {
 public:
  // Fails ("display") when no X display can be opened. Main thread, before any other
  // thread touches the toolkit.
  [[nodiscard]] static utils::Result<std::unique_ptr<LinuxPlatform>> create(bool launched_at_login);
  ~LinuxPlatform();
  LinuxPlatform(const LinuxPlatform&) = delete;
  LinuxPlatform& operator=(const LinuxPlatform&) = delete;

  Facilities facilities();
  // Why the set has no audio devices (no sound server answered); none when it has them.
  std::optional<std::string> audio_unavailable() const;

#ifdef MIRN_TEST_HOOKS
  // Test builds: runs an async function body in a page; see GtkWindows::run_page_script.
  void run_page_script(const std::string& label, const std::string& body,
                       std::function<void(bool ok, const std::string& value)> done);
#endif

  struct Parts;

 private:
  explicit LinuxPlatform(std::unique_ptr<Parts> parts);
  std::unique_ptr<Parts> parts_;
};

}  // namespace platform::linux_impl
