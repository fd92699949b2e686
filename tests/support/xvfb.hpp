#pragma once
// A private X server (Xvfb) on a free display number, for tests of the desktop shell.
#include <sys/types.h>

#include <optional>
#include <string>

namespace test_support {

class Xvfb {
 public:
  Xvfb();   // starts the server; check display()
  ~Xvfb();  // ends it
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N" once the server accepts clients; nullopt when it could not start.
  const std::optional<std::string>& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::optional<std::string> display_;
};

}  // namespace test_support
