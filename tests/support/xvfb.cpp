#include "support/xvfb.hpp"

#include <cstdlib>

#include "support/announcing_child.hpp"

namespace test_support {

Xvfb::Xvfb() {
  // Xvfb writes the display number it chose once it accepts clients. Without -noreset the
  // server resets when its last client leaves, and a test connecting in that moment is refused.
  auto child = start_announcing(
      {"Xvfb", "-displayfd", "{fd}", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"}, "Xvfb");
  pid_ = child.pid;
  display_ = ":" + child.line;
  ::setenv("DISPLAY", display_.c_str(), 1);
}

Xvfb::~Xvfb() { stop_child(pid_); }

}  // namespace test_support
