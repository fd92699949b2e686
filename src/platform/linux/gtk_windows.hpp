#pragma once
// Windows with WebKitGTK web views serving the app's pages from mirn://localhost/, one web
// context shared by all views, navigation locked to that origin and a script-message
// bridge for invokes, replies and events. Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/opener.hpp"
#include "platform/windows.hpp"

struct _GtkWidget;
struct _WebKitWebContext;

namespace platform::linux_impl {

class GtkWindows final : public WindowSystem {
 public:
  // website_data: where pages keep local storage; opener takes links off the app origin.
  GtkWindows(std::optional<std::filesystem::path> website_data, Opener& opener, std::string os_version);
  ~GtkWindows() override;

  void set_asset_provider(AssetProvider provider) override;
  void set_invoke_handler(InvokeHandler handler) override;
  void set_page_event_handler(PageEventHandler handler) override;
  Subscription subscribe(std::function<void(const WindowEvent&)> fn) override;
  PResult<void> create(const WindowSpec& spec) override;
  bool exists(const std::string& label) const override;
  std::vector<std::string> labels() const override;
  PResult<void> show(const std::string& label) override;
  PResult<void> hide(const std::string& label) override;
  PResult<void> focus(const std::string& label) override;
  PResult<void> unminimize(const std::string& label) override;
  PResult<bool> is_visible(const std::string& label) const override;
  PResult<void> set_theme(const std::string& label, ThemeOverride theme) override;
  std::optional<Appearance> appearance(const std::string& label) const override;
  PResult<void> emit(const std::string& label, const std::string& name, const std::string& payload_json) override;
  PResult<void> send_channel(const std::string& label, std::uint32_t channel, const std::string& frame_json) override;

  // The toplevel of a label, for the floating-panel facility; nullptr when absent.
  _GtkWidget* toplevel(const std::string& label) const;

#ifdef MIRN_TEST_HOOKS
  // Test builds: runs `body` as the body of an async function in the page of `label` and
  // hands `done` its result as JSON text (true), or the failure's text (false). `done`
  // runs once, on the main thread.
  using ScriptDone = std::function<void(bool ok, const std::string& value)>;
  void run_page_script(const std::string& label, const std::string& body, ScriptDone done);
#endif

  struct View;
  struct Shared;

 private:
  std::unique_ptr<Shared> shared_;
  std::map<std::string, std::unique_ptr<View>> views_;
};

}  // namespace platform::linux_impl
