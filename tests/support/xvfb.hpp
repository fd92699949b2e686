#pragma once
// A private X server for tests that need a display (GTK, WebKit). Starts Xvfb on a free
// display number, points DISPLAY at it, and stops it on destruction.
#include <sys/types.h>

#include <string>

namespace test_support {

class Xvfb {
 public:
  // Throws when Xvfb cannot be started.
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace test_support
