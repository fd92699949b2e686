#pragma once
// Another application on the test's X server: the desktop_peer program (a GTK window with
// a text field, see tests/platform/xvfb/desktop_peer.cpp), driven one command per line
// over a Unix socket in the test's folder.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "support/child_process.hpp"
#include "support/wait.hpp"

namespace test_support {

class DesktopPeer {
 public:
  // Starts `program` on the current DISPLAY with WM_CLASS class `window_class`.
  DesktopPeer(const std::filesystem::path& program, const std::filesystem::path& dir, const std::string& window_class);
  ~DesktopPeer();
  DesktopPeer(const DesktopPeer&) = delete;
  DesktopPeer& operator=(const DesktopPeer&) = delete;

  // The answer line without its newline; "no answer" after 10 s. `meanwhile` runs while
  // waiting (a test whose main loop must serve the peer's requests turns it there).
  std::string ask(const std::string& line, const std::function<void()>& meanwhile = {});

 private:
  std::filesystem::path socket_;
  ChildProcess child_;
  int fd_ = -1;
};

// Lower-case hex of the bytes, as the peer reports texts.
std::string hex_of(const std::string& bytes);

}  // namespace test_support
