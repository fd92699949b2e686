/*
 * Joins the capsule's display control to the app's platform, events and neighbours, and hands out
 * three handles that share ownership of one Installed object. The dictation actions call
 * DictationCapsule, which forwards to the display or, for the tray, to the neighbours; what the
 * display emits leaves through AppEvents and the app. An emit observer notes the events meant for
 * the capsule page, and get_overlay_state answers from those notes. Installed has to be filled in
 * before the capsule is built, since the capsule dereferences its display at once.
 */
#include "overlay/install.hpp"

#include "actions/dictation_state.hpp"
#include "bridge/dispatcher.hpp"
#include "bridge/events.hpp"
#include "framework/app.hpp"
#include "overlay/display.hpp"
#include "overlay/page_state.hpp"
#include "platform/screens.hpp"
#include "settings/store.hpp"

namespace overlay {

namespace {

class AppEvents final : public bridge::EventSink {
 public:
  explicit AppEvents(framework::App& app) : app_(app) {}
  utils::Result<void> emit(const std::string& name, const std::string& payload_json) override {
    return app_.emit(name, payload_json);
  }
  utils::Result<void> emit_to(const std::string& label, const std::string& name,
                              const std::string& payload_json) override {
    return app_.emit_to(label, name, payload_json);
  }

 private:
  framework::App& app_;
};

// The display control with what it borrows, shared by whoever holds a part of it.
struct Installed {
  explicit Installed(framework::App& app) : events(app) {}
  // Declared before the display, which refers to it and to the state: members are destroyed in
  // reverse order, so this object's hold on the display goes first.
  AppEvents events;
  std::shared_ptr<actions::DictationState> state;
  std::shared_ptr<Display> display;
  std::shared_ptr<PageState> page = std::make_shared<PageState>();
  CapsuleNeighbours neighbours;
};

class DictationCapsule final : public actions::Capsule {
 public:
  // installed_ is declared before display_, so it is already set when display_ is bound through
  // it; the parameter has been moved from by then.
  explicit DictationCapsule(std::shared_ptr<Installed> installed)
      : installed_(std::move(installed)), display_(*installed_->display) {}

  void show(std::string_view mode) override { display_.show(mode); }
  void hide_recording_overlay() override { display_.hide_recording_overlay(); }
  void emit_recording_ready() override { display_.emit_recording_ready(); }
  void show_notice(const std::string& text) override { display_.show_notice(text); }
  void set_offline(bool offline) override { display_.set_offline(offline); }
  void show_copy_notice(const std::string& notice, const std::string& text, bool can_copy) override {
    display_.show_copy_notice(notice, text, can_copy);
  }
  void show_done(const std::string& text, bool copyable) override { display_.show_done(text, copyable); }
  void notice_or_hide(const std::optional<std::string>& notice) override { display_.notice_or_hide(notice); }
  void release_panel_from_pet() override { display_.release_from_pet(); }
  void set_tray_state(actions::TrayState state) override { installed_->neighbours.set_tray_state(state); }
  std::optional<std::string> latest_transcript() override { return installed_->neighbours.latest_transcript(); }

 private:
  std::shared_ptr<Installed> installed_;
  Display& display_;
};

}  // namespace

InstalledCapsule install_dictation_capsule(framework::App& app, utils::Clock& clock, settings::SettingsStore& store,
                                           std::shared_ptr<actions::DictationState> state,
                                           std::function<bool()> pointer_readable, CapsuleNeighbours neighbours) {
  // On the heap before the display exists, because the display takes references to events and
  // state and those addresses must not change.
  auto installed = std::make_shared<Installed>(app);
  installed->state = std::move(state);
  // A copy, taken before stop_pet_walk and pet_redraw are moved out of the parameter below.
  installed->neighbours = neighbours;
  auto& p = app.platform();
  installed->display = Display::create(DisplayDeps{
      .loop = p.loop,
      .windows = p.windows,
      .panels = p.panels,
      .screens = p.screens,
      .keys = p.event_tap,
      .clipboard = p.clipboard,
      .events = installed->events,
      .clock = clock,
      .settings = [&store] { return store.get_settings(); },
      .state = *installed->state,
      .pointer_readable = std::move(pointer_readable),
      .tray_idle = [set = neighbours.set_tray_state] { set(actions::TrayState::Idle); },
      .stop_pet_walk = std::move(neighbours.stop_pet_walk),
      .pet_redraw = std::move(neighbours.pet_redraw),
  });
  // From here on, whatever the capsule page is handed is noted for a page that loads later.
  app.add_emit_observer([page = installed->page](const std::string& name, const std::optional<std::string>& target,
                                                 const std::string& payload_json) {
    // No target means a broadcast, which reaches the capsule page too; an event for another label
    // is skipped. The observer holds the notes alone, so it does not keep the display alive.
    if (!target || *target == LABEL) page->note(name, payload_json);
  });
  // The last two pointers share Installed's reference count while pointing at a member, so holding
  // either one keeps the state and events behind the display too.
  return InstalledCapsule{
      .capsule = std::make_unique<DictationCapsule>(installed),
      .display = std::shared_ptr<Display>(installed, installed->display.get()),
      .page = std::shared_ptr<PageState>(installed, installed->page.get()),
  };
}

void install_state_command(bridge::Dispatcher& dispatcher, std::function<std::shared_ptr<PageState>()> page) {
  dispatcher.set(bridge::CommandId::get_overlay_state, [page = std::move(page)](bridge::Call call) {
    auto notes = page();
    // page is asked on each call, so the command can be registered before the capsule is
    // installed; until then the answer is {"events":[]}.
    if (!notes) return call.resolve_json(PageState{}.read_json());
    // Noted as they are handed to the page, and answered at once on the main thread: what
    // reached the page before the answer is in it, what comes after is not. The page drops
    // the former and applies the latter.
    call.resolve_json(notes->read_json());
  });
}

}  // namespace overlay
