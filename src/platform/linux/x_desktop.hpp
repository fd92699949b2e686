#pragma once
// An own connection to the X server for reading what the window manager publishes
// (active window, client stacking, window types and owners) from any thread. One lock
// serialises the connection; an X error during a series of reads (a window that closed
// between two of them) makes that series unreadable instead of ending the process.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct _XDisplay;

namespace platform::linux_impl {

using XId = unsigned long;

class XDesktop {
 public:
  // Opens $DISPLAY at the first series of reads; without a display every series is unreadable.
  XDesktop();
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // A series of reads under the connection's lock.
  class Reads {
   public:
    explicit Reads(XDesktop& owner);
    ~Reads();
    Reads(const Reads&) = delete;
    Reads& operator=(const Reads&) = delete;

    // A display is open and no X error happened since the series began.
    bool ok() const;
    _XDisplay* display() const { return owner_.display_; }
    XId root() const { return owner_.root_; }
    XId atom(const char* name) const;
    // A 32-bit property (CARDINAL, WINDOW, ATOM …) as numbers; nullopt when absent.
    std::optional<std::vector<unsigned long>> numbers(XId window, const char* property) const;
    // An 8-bit property's bytes; nullopt when absent.
    std::optional<std::string> bytes(XId window, const char* property) const;

   private:
    struct PropertyData {
      unsigned char* data = nullptr;
      unsigned long count = 0;
      ~PropertyData();
    };
    bool read(XId window, const char* property, int format, PropertyData& out) const;

    std::unique_lock<std::mutex> lock_;
    XDesktop& owner_;
  };

 private:
  void open_locked();

  std::mutex mutex_;
  bool opened_ = false;
  _XDisplay* display_ = nullptr;
  XId root_ = 0;
};

}  // namespace platform::linux_impl
