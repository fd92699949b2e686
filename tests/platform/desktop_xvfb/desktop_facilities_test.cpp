// The desktop facilities text delivery reads, on a real X desktop (Xvfb with the openbox
// window manager, a private session bus and the accessibility bus it starts) against
// another application: a GTK window with a text field, a password field and a check box.
// Keys are typed through XTest as a user would type them.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "delivery/deliver.hpp"
#include "delivery/delivery_fixture.hpp"
#include "delivery/destination.hpp"
#include "delivery/text_focus.hpp"
#include "delivery/texts.hpp"
#include "logging/facility.hpp"
#include "platform/desktop.hpp"
#include "platform/linux/absent_desktop.hpp"
#include "platform/linux/atspi_accessibility.hpp"
#include "platform/linux/x_desktop.hpp"
#include "platform/linux/xss_idle_time.hpp"
#include "support/child_process.hpp"
#include "support/session_bus.hpp"
#include "support/temp_dir.hpp"
#include "support/xvfb.hpp"

// X11's macros clash with names inside GoogleTest: included last.
#include <X11/keysym.h>

#include "support/x_session.hpp"
#include "support/x_typist.hpp"

namespace {

using platform::AxElement;
using platform::AxError;
using platform::AxRange;
using platform::AxValue;
using namespace platform::linux_impl;

using test_support::pump_until;

constexpr double SLOW_ANSWER_S = 10.0;

void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  pump_until([&] { return std::chrono::steady_clock::now() >= end; });
}

std::string text_of(const platform::AxResult<AxValue>& value) {
  if (!value) return "<error " + std::to_string(static_cast<int>(value.error())) + ">";
  if (const auto* text = std::get_if<std::string>(&*value)) return *text;
  return "<not text>";
}

AxElement element_of(const platform::AxResult<AxValue>& value) {
  if (!value) return {};
  if (const auto* element = std::get_if<AxElement>(&*value)) return *element;
  return {};
}

std::optional<bool> bool_of(const platform::AxResult<AxValue>& value) {
  if (!value) return std::nullopt;
  if (const auto* b = std::get_if<bool>(&*value)) return *b;
  return std::nullopt;
}

std::optional<std::pair<std::int64_t, std::int64_t>> range_of(const platform::AxResult<AxValue>& value) {
  if (!value) return std::nullopt;
  if (const auto* range = std::get_if<AxRange>(&*value)) return std::pair{range->location, range->length};
  return std::nullopt;
}

class DesktopOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xvfb_ = std::make_unique<test_support::Xvfb>();
    home_ = std::make_unique<test_support::TempDir>();
    bus_ = std::make_unique<test_support::SessionBus>();
    wm_ = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{"/usr/bin/openbox", "--sm-disable"},
                                                       environment(), home_->path() / "openbox.log");
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    x_ = std::make_unique<XDesktop>();
    ASSERT_TRUE(pump_until([] {
      XDesktop::Reads x(*x_);
      return x.numbers(x.root(), "_NET_SUPPORTING_WM_CHECK").has_value();
    })) << "openbox did not start";
    // The set the default Linux platform assembles.
    desktop_ = std::make_unique<AbsentDesktop>(*x_);
    ax_ = &desktop_->accessibility;
    workspace_ = &desktop_->workspace;
    windows_ = &desktop_->windows;
    // A loaded machine answers slowly; the time-out has a test of its own.
    ax_->set_messaging_timeout(ax_->system_wide(), SLOW_ANSWER_S);
  }
  static void TearDownTestSuite() {
    desktop_.reset();
    x_.reset();
    wm_.reset();
    bus_.reset();
    home_.reset();
    xvfb_.reset();
  }

  static std::map<std::string, std::string> environment() {
    return {{"DISPLAY", xvfb_->display()},
            {"DBUS_SESSION_BUS_ADDRESS", bus_->address()},
            {"HOME", home_->path().string()},
            {"GSETTINGS_BACKEND", "memory"}};
  }

  // The other application, frontmost with its text field focused.
  std::unique_ptr<test_support::ChildProcess> start_fields(const std::string& initial, bool panels = false,
                                                           bool accessible = true) {
    std::vector<std::string> argv{TEXT_FIELDS_APP, initial};
    if (panels) argv.emplace_back("--panels");
    auto env = environment();
    if (!accessible) env["NO_AT_BRIDGE"] = "1";
    auto app = std::make_unique<test_support::ChildProcess>(argv, env, home_->path() / "fields.log");
    const int pid = app->pid();
    EXPECT_TRUE(pump_until([&] {
      auto front = workspace_->frontmost();
      return front && front->pid == pid;
    })) << "the fields window never became frontmost";
    return app;
  }

  AxElement focused() { return element_of(ax_->attribute(ax_->system_wide(), "AXFocusedUIElement")); }

  // Waits until the focused element has the role and reads as focused: focus events travel
  // over the bus, and the toolkit's focus event can come before its focused state.
  AxElement wait_for_focus(const std::string& role, const std::string& subrole) {
    AxElement element;
    pump_until([&] {
      element = focused();
      if (!element || text_of(ax_->attribute(element, "AXRole")) != role) return false;
      auto sub = ax_->attribute(element, "AXSubrole");
      if (subrole.empty() ? sub.has_value() : text_of(sub) != subrole) return false;
      return bool_of(ax_->attribute(element, "AXFocused")) == true;
    });
    return element;
  }

  static inline std::unique_ptr<test_support::Xvfb> xvfb_;
  static inline std::unique_ptr<test_support::TempDir> home_;
  static inline std::unique_ptr<test_support::SessionBus> bus_;
  static inline std::unique_ptr<test_support::ChildProcess> wm_;
  static inline std::unique_ptr<XDesktop> x_;
  // The X facilities under test with the fixture's simulated clipboard and keys.
  static platform::Desktop facilities_with(delivery_test::Fixture& f) {
    return desktop_->facilities(f.desktop.facilities().pasteboard, f.desktop.keys, f.desktop.layout);
  }
  static inline std::unique_ptr<AbsentDesktop> desktop_;
  static inline platform::Accessibility* ax_ = nullptr;
  static inline platform::Workspace* workspace_ = nullptr;
  static inline platform::WindowList* windows_ = nullptr;
  test_support::XTypist keys_;
};

TEST_F(DesktopOnX, TheFocusedFieldReadsAsTheUserSeesIt) {
  // One non-BMP character: offsets are counted in UTF-16 units.
  auto app = start_fields("a\xF0\x9F\x98\x80" "b");
  const AxElement field = wait_for_focus("AXTextField", "");
  ASSERT_TRUE(field);
  EXPECT_EQ(ax_->pid(field), app->pid());
  EXPECT_EQ(text_of(ax_->attribute(field, "AXValue")), "a\xF0\x9F\x98\x80" "b");
  EXPECT_EQ(ax_->is_settable(field, "AXValue"), true);
  const AxElement window = element_of(ax_->attribute(field, "AXWindow"));
  EXPECT_EQ(text_of(ax_->attribute(window, "AXRole")), "AXWindow");
  const AxElement app_element = ax_->application(app->pid());
  EXPECT_EQ(text_of(ax_->attribute(app_element, "AXRole")), "AXApplication");
  EXPECT_EQ(element_of(ax_->attribute(app_element, "AXFocusedWindow")), window);

  struct Step {
    const char* name;
    std::vector<long> keys;
    std::string value;
    std::pair<std::int64_t, std::int64_t> range;
    std::string selected;
  };
  const std::vector<Step> steps = {
      {"caret to the end", {XK_End, -XK_End}, "a\xF0\x9F\x98\x80" "b", {4, 0}, ""},
      {"typing", {XK_x, -XK_x, XK_y, -XK_y}, "a\xF0\x9F\x98\x80" "bxy", {6, 0}, ""},
      {"selecting back over the emoji",
       {XK_Shift_L, XK_Left, -XK_Left, XK_Left, -XK_Left, XK_Left, -XK_Left, XK_Left, -XK_Left, -XK_Shift_L},
       "a\xF0\x9F\x98\x80" "bxy",
       {1, 5},
       "\xF0\x9F\x98\x80" "bxy"},
      {"caret to the start", {XK_Home, -XK_Home}, "a\xF0\x9F\x98\x80" "bxy", {0, 0}, ""},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    for (long key : step.keys) keys_.type({key});
    EXPECT_TRUE(pump_until([&] {
      return text_of(ax_->attribute(field, "AXValue")) == step.value &&
             range_of(ax_->attribute(field, "AXSelectedTextRange")) == step.range;
    })) << text_of(ax_->attribute(field, "AXValue"));
    EXPECT_EQ(text_of(ax_->attribute(field, "AXSelectedText")), step.selected);
    EXPECT_EQ(focused(), field);
  }
}

TEST_F(DesktopOnX, PasswordFieldsAreSecureAndControlsTakeNoText) {
  auto app = start_fields("name");
  ASSERT_TRUE(wait_for_focus("AXTextField", ""));
  struct Row {
    const char* name;
    std::string role;
    std::string subrole;
    bool settable;
  };
  // Tab walks the window's focus chain: text field, password field, check box.
  const std::vector<Row> rows = {
      {"password field", "AXTextField", "AXSecureTextField", true},
      {"check box", "AXCheckBox", "", false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    keys_.tap(XK_Tab);
    const AxElement element = wait_for_focus(row.role, row.subrole);
    ASSERT_TRUE(element);
    EXPECT_EQ(ax_->is_settable(element, "AXValue"), row.settable);
    EXPECT_EQ(bool_of(ax_->attribute(element, "AXFocused")), true);
    EXPECT_EQ(ax_->pid(element), app->pid());
  }
  EXPECT_EQ(ax_->set_bool(ax_->application(app->pid()), "AXManualAccessibility", true).error(),
            AxError::AttributeUnsupported);
}

// A field focused before the app started (no focus event seen) is found in the active
// window of the frontmost application, also by one whose joining the bus was put off
// (its first call joins).
TEST_F(DesktopOnX, AFieldFocusedBeforeTheAppStartedIsFound) {
  auto app = start_fields("earlier");
  ASSERT_TRUE(wait_for_focus("AXTextField", ""));
  for (auto when : {AtspiAccessibility::Start::Now, AtspiAccessibility::Start::Later}) {
    SCOPED_TRACE(when == AtspiAccessibility::Start::Now ? "now" : "later");
    AtspiAccessibility late(desktop_->workspace, when);
    late.set_messaging_timeout(late.system_wide(), SLOW_ANSWER_S);
    const AxElement field = element_of(late.attribute(late.system_wide(), "AXFocusedUIElement"));
    ASSERT_TRUE(field);
    EXPECT_EQ(text_of(late.attribute(field, "AXValue")), "earlier");
    EXPECT_EQ(late.pid(field), app->pid());
  }
}

// While a passive key grab is active the toolkit reports its entry unfocused; the field
// the user typed in still counts as the focused one.
TEST_F(DesktopOnX, TheFocusedFieldSurvivesTheDictationKeyGrab) {
  auto app = start_fields("hello");
  const AxElement field = wait_for_focus("AXTextField", "");
  ASSERT_TRUE(field);
  const KeyCode key = XKeysymToKeycode(keys_.display(), XK_F8);
  XGrabKey(keys_.display(), key, AnyModifier, DefaultRootWindow(keys_.display()), False, GrabModeAsync,
           GrabModeAsync);
  XSync(keys_.display(), False);
  keys_.type({XK_F8});
  EXPECT_TRUE(pump_until([&] { return bool_of(ax_->attribute(field, "AXFocused")) == false; }))
      << "the grab never took the focus from the entry";
  EXPECT_EQ(focused(), field);
  keys_.type({-XK_F8});
  XUngrabKey(keys_.display(), key, AnyModifier, DefaultRootWindow(keys_.display()));
  XSync(keys_.display(), False);
  EXPECT_TRUE(pump_until([&] { return bool_of(ax_->attribute(field, "AXFocused")) == true; }));
  EXPECT_EQ(focused(), field);
}

TEST_F(DesktopOnX, DeliveryTellsFieldsFromPasswordsAndControls) {
  struct Row {
    const char* name;
    bool panels;
    int tabs;
    std::string role;
    std::string subrole;
    delivery::DestinationCheck check;
    bool paste;
  };
  const std::vector<Row> rows = {
      {"text field", false, 0, "AXTextField", "", delivery::DestinationCheck::Ready, true},
      {"password field", false, 1, "AXTextField", "AXSecureTextField", delivery::DestinationCheck::Secure, true},
      {"check box", false, 2, "AXCheckBox", "", delivery::DestinationCheck::Ready, false},
      // The floating window may be the one taking the keys.
      {"check box below a floating window", true, 2, "AXCheckBox", "", delivery::DestinationCheck::Ready, true},
  };
  delivery_test::Fixture f;  // the clipboard and keys play no part in the focus test
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    auto app = start_fields("text", row.panels);
    ASSERT_TRUE(wait_for_focus("AXTextField", ""));
    for (int i = 0; i < row.tabs; ++i) keys_.tap(XK_Tab);
    ASSERT_TRUE(wait_for_focus(row.role, row.subrole));
    const delivery::Destination destination = delivery::focused_now(*ax_);
    EXPECT_EQ(delivery::check_destination(*ax_, destination.element, destination.window), row.check);
    EXPECT_EQ(delivery::text_focus_test(facilities_with(f)), row.paste);
  }
}

// An application that offers no accessibility (as most terminals do; here the fields
// window without its accessibility bridge) is known by its active window: that window is
// the destination, ready for the paste while it stays in front. Another window of the same
// application put in front of it makes the text go to the clipboard with a notice instead.
TEST_F(DesktopOnX, AnApplicationWithoutAccessibilityIsKnownByItsWindow) {
  auto first = start_fields("text", false, false);
  const delivery::Destination captured = delivery::focused_now(*ax_);
  ASSERT_TRUE(captured.element);
  EXPECT_EQ(captured.window, captured.element);
  EXPECT_EQ(text_of(ax_->attribute(captured.element, "AXRole")), "AXWindow");
  EXPECT_EQ(ax_->pid(captured.element), first->pid());
  EXPECT_EQ(bool_of(ax_->attribute(captured.element, "AXFocused")), true);
  EXPECT_EQ(delivery::focused_now(*ax_).element, captured.element) << "the same window reads as the same element";
  EXPECT_EQ(delivery::check_destination(*ax_, captured.element, captured.window), delivery::DestinationCheck::Ready);
  EXPECT_FALSE(delivery::focused_is_secure(*ax_));
  delivery_test::Fixture f;
  EXPECT_TRUE(delivery::text_focus_test(facilities_with(f)));

  auto second = start_fields("text", false, false);
  EXPECT_EQ(bool_of(ax_->attribute(captured.element, "AXFocused")), false);
  EXPECT_EQ(delivery::check_destination(*ax_, captured.element, captured.window),
            delivery::DestinationCheck::WindowChanged);
  auto core = std::make_shared<delivery::Core>(facilities_with(f), f.sim.clipboard, f.clock, f.host,
                                               f.core->settings, "app.mirn.mac");
  logging::CaptureSink logs;
  EXPECT_EQ(delivery::deliver(core, {"text", "TextFields", true,
                                     std::make_shared<const delivery::Destination>(captured), std::nullopt}),
            delivery::DeliveryOutcome::Handled);
  EXPECT_TRUE(logs.contains("paste_delivery outcome=copy reason=destination_WindowChanged"));
  EXPECT_EQ(f.host.notices, (std::vector<delivery_test::Notice>{{delivery::texts::FIELD_CHANGED, "text", false}}));
  EXPECT_EQ(f.clipboard(), std::vector<platform::PasteboardItem>{delivery_test::text_item("text")});
}

TEST_F(DesktopOnX, AHungApplicationCostsItsTimeOutNotAHang) {
  auto app = start_fields("still here");
  const AxElement field = wait_for_focus("AXTextField", "");
  ASSERT_TRUE(field);
  ax_->set_messaging_timeout(field, 0.1);
  app->signal(SIGSTOP);
  EXPECT_EQ(ax_->attribute(field, "AXValue").error(), AxError::CannotComplete);
  app->signal(SIGCONT);
  EXPECT_TRUE(pump_until([&] { return text_of(ax_->attribute(field, "AXValue")) == "still here"; }));
}

TEST_F(DesktopOnX, CallsFromOtherThreadsAreAnsweredByTheMainLoop) {
  auto app = start_fields("shared");
  const AxElement field = wait_for_focus("AXTextField", "");
  ASSERT_TRUE(field);
  platform::AxResult<AxValue> while_pumping = std::unexpected(AxError::Failure);
  std::thread reader([&] { while_pumping = ax_->attribute(field, "AXValue"); });
  pump_until([&] { return while_pumping.has_value(); });
  reader.join();
  EXPECT_EQ(text_of(while_pumping), "shared");

  // A main loop that does not turn gives no answer rather than a stuck caller.
  platform::AxResult<AxValue> while_blocked = AxValue{};
  std::thread blocked([&] { while_blocked = ax_->attribute(field, "AXValue"); });
  blocked.join();
  EXPECT_EQ(while_blocked.error(), AxError::CannotComplete);
  pump_for(std::chrono::milliseconds(50));
}

TEST_F(DesktopOnX, FrontmostAppAndTheWindowsOnScreen) {
  auto app = start_fields("", true);
  auto front = workspace_->frontmost();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->bundle_id, "TextFields");
  EXPECT_EQ(front->pid, app->pid());
  EXPECT_EQ(windows_->display_tops(), std::vector<double>{0.0});

  struct Seen {
    std::int64_t layer;
    double top;
    double height;
  };
  std::vector<Seen> seen;
  ASSERT_TRUE(pump_until([&] {
    auto list = windows_->on_screen_windows();
    if (!list) return false;
    seen.clear();
    for (const auto& w : *list) {
      if (w.owner_pid == app->pid()) seen.push_back({w.layer, w.top, w.height});
    }
    return seen.size() == 3;
  }));
  // Front to back: the keep-above window and the top bar are in front of the normal one.
  EXPECT_EQ(seen.back().layer, 0);
  EXPECT_EQ(seen.back().height, 200);
  int floating = 0, top_bar = 0;
  for (const auto& w : seen) {
    if (w.layer == 3 && w.height == 100) ++floating;
    if (w.layer == 24 && w.top == 0 && w.height == 30) ++top_bar;
  }
  EXPECT_EQ(floating, 1);
  EXPECT_EQ(top_bar, 1);
}

TEST_F(DesktopOnX, HidingGivesTheFocusBackAndUnhidingDoesNotTakeIt) {
  auto app = start_fields("other");
  GtkWidget* own = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(own), 300, 150);
  gtk_widget_show_all(own);
  gtk_window_present(GTK_WINDOW(own));
  ASSERT_TRUE(pump_until([&] {
    auto front = workspace_->frontmost();
    return front && front->pid == ::getpid();
  }));
  EXPECT_EQ(workspace_->frontmost()->bundle_id, OWN_BUNDLE_ID);

  workspace_->hide_own_app();
  EXPECT_TRUE(pump_until([&] {
    auto front = workspace_->frontmost();
    return front && front->pid == app->pid();
  })) << "the previous application did not get the focus back";

  workspace_->unhide_own_app_without_activation();
  EXPECT_TRUE(pump_until([&] {
    GdkWindow* window = gtk_widget_get_window(own);
    return !(gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) && gdk_window_is_viewable(window);
  })) << "the own window did not come back";
  // The window manager activates a window leaving the iconic state; the focus goes back to
  // the other application once it is mapped, and stays there.
  ASSERT_TRUE(test_support::window_manager_caught_up());
  EXPECT_TRUE(pump_until([&] {
    auto front = workspace_->frontmost();
    return front && front->pid == app->pid();
  })) << "the own window kept the focus";
  ASSERT_TRUE(test_support::window_manager_caught_up());
  auto front = workspace_->frontmost();
  ASSERT_TRUE(front);
  EXPECT_EQ(front->pid, app->pid());
  gtk_widget_destroy(own);
}

TEST_F(DesktopOnX, IdleTimeGrowsAndResetsOnInput) {
  platform::linux_impl::XssIdleTime idle(*x_);
  keys_.tap(XK_Shift_L);
  const double start = idle.seconds_since_input();
  ASSERT_FALSE(std::isnan(start));
  double later = start;
  EXPECT_TRUE(pump_until([&] {
    later = idle.seconds_since_input();
    return later >= start + 0.2;
  }));
  keys_.tap(XK_Shift_L);
  EXPECT_LT(idle.seconds_since_input(), later);
}

TEST(DesktopWithoutX, EveryFactIsUnknown) {
  ::setenv("DISPLAY", ":1999", 1);
  XDesktop x;
  EwmhWorkspace workspace(x);
  EwmhWindowList windows(x);
  XssIdleTime idle(x);
  EXPECT_FALSE(workspace.frontmost().has_value());
  EXPECT_EQ(workspace.own_pid(), ::getpid());
  EXPECT_FALSE(windows.on_screen_windows().has_value());
  EXPECT_TRUE(windows.display_tops().empty());
  EXPECT_TRUE(std::isnan(idle.seconds_since_input()));
}

}  // namespace
