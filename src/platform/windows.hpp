#pragma once
// Windows holding the app's web views, found by label: creation, visibility, appearance,
// the invokes pages send (with the receiving window's label) and the events sent to them.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/platform_error.hpp"
#include "platform/subscription.hpp"
#include "platform/web_asset.hpp"

namespace platform {

enum class Appearance { Light, Dark };
enum class ThemeOverride { System, Light, Dark };

struct WindowSpec {
  std::string label;
  std::string path;  // page path on the app origin, e.g. "/" or "src/overlay/index.html"
  std::string title;
  Size size;
  std::optional<Size> min_size;
  std::optional<Point> position;  // top-left corner
  bool resizable = true;
  bool maximizable = true;
  bool visible = false;
  bool decorations = true;
  bool transparent = false;  // window and web view
  bool focusable = true;
};

enum class WindowEventKind { CloseRequested, ThemeChanged };

struct WindowEvent {
  std::string label;
  WindowEventKind kind;
  Appearance appearance = Appearance::Light;  // ThemeChanged only
};

// An invoke from a page. The label is the receiving view's own, never taken from the
// message. `reply` must be called once, on the main thread.
struct PageInvoke {
  std::string label;
  std::string name;
  std::string args_json;
  std::function<void(bool resolved, const std::string& value_json)> reply;
};

// An event a page emitted for the pages (never for native handlers).
struct PageEvent {
  std::string label;
  std::string name;
  std::string payload_json;
};

class WindowSystem {
 public:
  using InvokeHandler = std::function<void(PageInvoke)>;
  using PageEventHandler = std::function<void(const PageEvent&)>;
  virtual ~WindowSystem() = default;

  // Set once before the first window; called on the main thread.
  virtual void set_asset_provider(AssetProvider provider) = 0;
  virtual void set_invoke_handler(InvokeHandler handler) = 0;
  virtual void set_page_event_handler(PageEventHandler handler) = 0;
  // fn runs on the main thread.
  virtual Subscription subscribe(std::function<void(const WindowEvent&)> fn) = 0;

  // All below: main thread.
  [[nodiscard]] virtual PResult<void> create(const WindowSpec& spec) = 0;
  virtual bool exists(const std::string& label) const = 0;
  virtual std::vector<std::string> labels() const = 0;
  [[nodiscard]] virtual PResult<void> show(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> hide(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> focus(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> unminimize(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<bool> is_visible(const std::string& label) const = 0;
  [[nodiscard]] virtual PResult<void> set_theme(const std::string& label, ThemeOverride theme) = 0;
  virtual std::optional<Appearance> appearance(const std::string& label) const = 0;
  // Sends an event to one window's page; delivery order per window is kept.
  [[nodiscard]] virtual PResult<void> emit(const std::string& label, const std::string& name,
                                           const std::string& payload_json) = 0;
  // Delivers one frame ({"index":i,"message":…} or {"index":i,"end":true}) to a message
  // channel the page of `label` created and passed as a command argument.
  [[nodiscard]] virtual PResult<void> send_channel(const std::string& label, std::uint32_t channel,
                                                   const std::string& frame_json) = 0;
};

}  // namespace platform
