/*
 * Lets the dictation actions reach the app through the actions::Shell interface, so they need not
 * know the framework. Methods forward to the app, the telemetry buffer or a free function, and the
 * object holds nothing but two references.
 */
#include "lib/app_shell.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "commands/local_data/install.hpp"
#include "framework/app.hpp"
#include "lib/cancel.hpp"
#include "lib/main_window.hpp"
#include "platform/permissions.hpp"
#include "telemetry/buffer.hpp"

namespace lib {

namespace {

class AppShell final : public actions::Shell {
 public:
  AppShell(framework::App& app, telemetry::Buffer& telemetry) : app_(app), telemetry_(telemetry) {}
  // The result is dropped, so an action is not told when an event could not be sent.
  void emit(std::string_view event, std::string payload_json) override {
    (void)app_.emit(std::string(event), payload_json);
  }
  // The lib:: prefix is required: inside the class the plain name finds this method, which takes
  // no argument, and hides the free function. show_main_window needs it for the same reason.
  std::optional<std::vector<float>> cancel_and_take_samples() override { return lib::cancel_and_take_samples(app_); }
  void run_on_main(std::function<void()> fn) override { app_.run_on_main(std::move(fn)); }
  void show_main_window() override { lib::show_main_window(app_); }
  std::string app_name() override { return app_.context().product_name; }
  bool accessibility_trusted() override { return app_.platform().permissions.accessibility_trusted(); }
  void record_event(telemetry::TelemetryEvent event) override { telemetry_.event(std::move(event)); }
  void advance_learn_generation() override { commands::local_data::end_learn_watch(); }

 private:
  framework::App& app_;
  telemetry::Buffer& telemetry_;
};

}  // namespace

std::unique_ptr<actions::Shell> install_app_shell(framework::App& app, telemetry::Buffer& telemetry) {
  return std::make_unique<AppShell>(app, telemetry);
}

}  // namespace lib
