#pragma once
// XInput2 raw events of the root window on a connection and thread of their own: what
// the user presses anywhere, seen without taking it from the application it goes to.
#include <functional>
#include <initializer_list>
#include <memory>

struct _XDisplay;

namespace platform::linux_impl {

class Xi2RawWatch {
 public:
  // Runs on the watch's own thread for each raw event: its XI type and detail (the key
  // code or the button number).
  using Handler = std::function<void(int type, int detail)>;
  // Runs on the watch's connection before the first event and again, on its thread, each
  // time the keyboard mapping changes: for a handler that reads key codes.
  using KeymapReader = std::function<void(_XDisplay* display)>;

  // Absent without a display or XInput 2.2. Events after this returns are seen.
  static std::unique_ptr<Xi2RawWatch> open(std::initializer_list<int> raw_types, Handler handler,
                                           KeymapReader read_keymap = {});
  ~Xi2RawWatch();
  Xi2RawWatch(const Xi2RawWatch&) = delete;
  Xi2RawWatch& operator=(const Xi2RawWatch&) = delete;

  struct Impl;

 private:
  explicit Xi2RawWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform::linux_impl
