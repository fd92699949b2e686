#pragma once
// Accessibility over AT-SPI 2, answered in the attribute names, values and error codes
// the delivery code reads ("AXFocusedUIElement", "AXRole", "AXSubrole", "AXValue",
// "AXSelectedTextRange" …). Password text is the secure subrole; editable text is a
// settable value. Nothing is invented: a fact that cannot be read is an error.
//
// The focused element is followed from focus events: while the dictation key's passive
// grab is held X sends the focused window a FocusOut and toolkits report their entry as
// unfocused until the key is released, so the last element that gained the focus in the
// application owning the active window counts. Without such an
// element, the active window of that application is searched for a focused one.
//
// An application that offers no accessible focus at all (most terminals) has its active X
// window stand for the focused element: an "AXWindow" that is its own window, focused
// while it is the active window, so that a dictation's destination is still checked (the
// same window when the text arrives) rather than unknown.
//
// libatspi is bound to the main loop: the calls run on the main thread, inline there and
// posted from other threads, which wait at most a second and otherwise get
// CannotComplete. Each message to another application is bounded by the messaging
// time-out (the system-wide element's applies to elements without their own), so a hung
// application costs that time and gives CannotComplete.
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/accessibility.hpp"

namespace platform::linux_impl {

class EwmhWorkspace;

class AtspiAccessibility final : public Accessibility {
 public:
  enum class Start { Now, Later };

  // Main thread, after the toolkit started. Without an accessibility bus every read
  // fails with CannotComplete. Later leaves joining the bus to start() or the first call.
  explicit AtspiAccessibility(const EwmhWorkspace& workspace, Start when = Start::Now);
  ~AtspiAccessibility() override;
  AtspiAccessibility(const AtspiAccessibility&) = delete;
  AtspiAccessibility& operator=(const AtspiAccessibility&) = delete;

  // Always trusted: no permission guards the accessibility bus.
  bool trusted() const override { return true; }
  AxElement system_wide() override { return AxElement{SYSTEM_WIDE}; }
  AxElement application(int pid) override;
  void set_messaging_timeout(AxElement element, double seconds) override;
  [[nodiscard]] AxResult<AxValue> attribute(AxElement element, const std::string& name) override;
  [[nodiscard]] AxResult<bool> is_settable(AxElement element, const std::string& name) override;
  [[nodiscard]] AxResult<void> set_bool(AxElement element, const std::string& name, bool value) override;
  [[nodiscard]] AxResult<int> pid(AxElement element) override;

  // Main thread: joins the accessibility bus and starts following focus; once only.
  void start();

  static constexpr std::uint64_t SYSTEM_WIDE = 1;
  struct Model;

 private:
  std::shared_ptr<Model> model_;  // shared with calls posted to the main loop
  std::thread::id main_thread_;
};

}  // namespace platform::linux_impl
