/*
 * Joins the secure-entry service and the shortcut subsystem through two small adapters, so that
 * neither needs the other's concrete type. Calls from the shortcut side go through Port to the
 * service's state and reconciles; calls from the reconcile go through FrameworkShadows to the
 * shortcut engine. Port shares ownership of the service, while FrameworkShadows keeps only a
 * look-up function and asks it again on each call.
 */
#include "secure_input/shortcut_port.hpp"

#include "platform/secure_input.hpp"
#include "secure_input/service.hpp"
#include "shortcut/shortcuts.hpp"

namespace secure_input {

namespace {

class Port final : public shortcut::SecureInput {
 public:
  explicit Port(std::shared_ptr<SecureInputService> service) : service_(std::move(service)) {}
  // Asks the platform now; the monitor's last sample may be up to a period old.
  bool enabled() override { return service_->host().secure_input.enabled(); }
  void set_cancel_active(bool active) override { service_->state().cancel_active.store(active); }
  bool sustained() override { return service_->state().sustained.load(); }
  // Answers the value from before the call: false for the first refusal, true while one already
  // stands.
  bool block_recorder() override { return service_->state().recorder_blocked.exchange(true); }
  // The namespace must be spelled out here and in the next two methods, because the member of the
  // same name hides the free function.
  void reconcile_fallback() override { secure_input::reconcile_fallback(*service_); }
  void spawn_reconcile() override { secure_input::spawn_reconcile(*service_); }
  void emit_changed() override { secure_input::emit_changed(*service_); }

 private:
  std::shared_ptr<SecureInputService> service_;
};

class FrameworkShadows final : public ShadowRegistrar {
 public:
  explicit FrameworkShadows(std::function<std::shared_ptr<shortcut::Shortcuts>()> find) : find_(std::move(find)) {}
  bool shortcuts_initialized() override {
    // The local pointer keeps the engine alive until the call returns.
    auto shortcuts = find_();
    return shortcuts && shortcuts->initialized();
  }
  std::expected<void, std::string> register_shadow(const settings::ShortcutBinding& shadow,
                                                   std::function<bool()> stands_in) override {
    auto shortcuts = find_();
    if (!shortcuts) return std::unexpected("no shortcut engine");
    return shortcuts->framework().register_framework_shortcut(shadow, std::move(stands_in));
  }
  std::expected<void, std::string> unregister_shadow(const settings::ShortcutBinding& shadow) override {
    auto shortcuts = find_();
    if (!shortcuts) return std::unexpected("no shortcut engine");
    return shortcuts->framework().unregister_framework_shortcut(shadow);
  }

 private:
  std::function<std::shared_ptr<shortcut::Shortcuts>()> find_;
};

}  // namespace

std::shared_ptr<shortcut::SecureInput> shortcut_port(std::shared_ptr<SecureInputService> service) {
  return std::make_shared<Port>(std::move(service));
}

std::shared_ptr<ShadowRegistrar> framework_shadows(std::function<std::shared_ptr<shortcut::Shortcuts>()> find) {
  return std::make_shared<FrameworkShadows>(std::move(find));
}

}  // namespace secure_input
