/*
 * Keeps the tray icon and menu in step with the program. set_state and sync take a rising request
 * number and call refresh, which builds a full model on the calling thread, stores it as the
 * desired one unless a newer request got there first, and posts apply when none is pending. apply
 * runs on the main thread, compares the desired model with what was last shown and sends the
 * platform just the differences. The shared state sits behind state.mutex, which is released
 * during file reads and platform calls. Until create_icon has finished, refresh and apply return
 * at once.
 */
#include "tray/tray.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "framework/app.hpp"
#include "logging/log.hpp"
#include "platform/app_loop.hpp"
#include "platform/paths.hpp"
#include "platform/tray.hpp"
#include "platform/windows.hpp"
#include "roam/tray_link.hpp"
#include "settings/store.hpp"
#include "stats/stats_line.hpp"
#include "tray/icon_file.hpp"
#include "tray/key_label.hpp"
#include "tray/menu.hpp"
#include "tray/tray_runtime.hpp"
#include "tray_i18n/tray_i18n.hpp"
#include "utils/check.hpp"
#include "utils/debug_fmt.hpp"

namespace tray {

namespace {

constexpr std::string_view MAIN_LABEL = "main";

// Keeps only the file name, so "resources/tray_idle.png" is looked up directly in the platform's
// resources directory.
std::filesystem::path resolve(framework::App& app, const std::string& resource) {
  return platform::resources_dir(app.platform().paths) / std::filesystem::path(resource).filename();
}

// The posted task holds a reference, so rt must outlive it. If posting fails, apply_pending is
// cleared again; left set, it would make every later refresh believe an apply is on its way, and
// the tray would stop updating.
void schedule_apply(TrayRuntime& rt) {
  auto posted = rt.app.platform().loop.post([&rt] { apply(rt); });
  if (posted) return;
  LOG_ERROR("Failed to dispatch tray update to the main thread: {}", posted.error().detail);
  std::lock_guard lock(rt.state.mutex);
  rt.state.apply_pending = false;
}

void refresh(TrayRuntime& rt, std::uint64_t seq, std::uint8_t activity) {
  if (!rt.icon_registered.load()) return;
  framework::App& app = rt.app;
  auto model = menu_model(rt, activity);
  bool cached = false;
  {
    // The lock covers just the lookup. The file is read without it, so two threads may load the
    // same icon; insert_or_assign below makes that harmless.
    std::lock_guard lock(rt.state.mutex);
    cached = rt.state.icon_cache.contains(model.icon);
  }
  std::optional<IconImage> loaded;
  if (!cached) {
    const auto path = resolve(app, model.icon);
    if (auto image = load_icon(path)) {
      loaded = std::move(*image);
    } else {
      // A failed load does not end the request: the menu part is still stored and applied. The
      // icon stays out of the cache, so the next refresh tries the file again.
      LOG_ERROR("Failed to load tray icon '{}': {}", path.string(), image.error().detail);
    }
  }
  bool was_pending = false;
  {
    std::lock_guard lock(rt.state.mutex);
    auto& st = rt.state;
    // Cached before the sequence test, so the loaded image is kept even when this request turns
    // out to be superseded.
    if (loaded) st.icon_cache.insert_or_assign(model.icon, std::move(*loaded));
    // Models are built without the lock and can finish out of order. If request 5 has stored its
    // model, a late request 4 is dropped here and cannot bring back older content.
    if (seq < st.stored_seq) {
      LOG_TRACE("tray sync: request {} superseded by {}", seq, st.stored_seq);
      return;
    }
    st.desired = std::move(model);
    st.stored_seq = seq;
    was_pending = st.apply_pending;
    st.apply_pending = true;
  }
  // Posted after the lock is released, since schedule_apply takes the same mutex when posting
  // fails. If an apply was already pending, it will pick up the model just stored.
  if (!was_pending) {
    schedule_apply(rt);
  } else {
    LOG_TRACE("tray sync: apply already pending");
  }
}

void raise_quiet_window(TrayRuntime& rt) { rt.deps.pet_link.raise_quiet(rt.deps.clock.now()); }

// Falls back to "option_right" when the settings hold no transcribe binding.
std::string transcribe_binding(const settings::AppSettings& s) {
  auto found = s.bindings.find("transcribe");
  return found == s.bindings.end() ? std::string("option_right") : found->second.current_binding;
}

}  // namespace

std::shared_ptr<TrayRuntime> install(framework::App& app, TrayDeps deps) {
  return std::make_shared<TrayRuntime>(app, std::move(deps));
}

void set_state(TrayRuntime& rt, std::uint8_t activity) {
  const bool busy = activity != 0;
  // exchange returns the old value, so the pet hears about changes between idle and busy only.
  // Going from 1 (recording) to 2 (transcribing) keeps busy true and sends nothing, while the tray
  // itself is still refreshed below.
  if (rt.deps.pet_link.RECORDING.exchange(busy) != busy) {
    if (!busy) raise_quiet_window(rt);
    rt.deps.send_pet(roam::RoamMsg{.kind = roam::RoamMsg::Kind::Input, .input = roam::brain::input::Recording{busy}});
  }
  rt.BUSY.store(busy);
  std::uint64_t seq = 0;
  {
    // Activity and number change under one lock, so a higher number goes with an equally new or
    // newer activity.
    std::lock_guard lock(rt.state.mutex);
    rt.state.activity = activity;
    seq = ++rt.state.request_seq;
  }
  refresh(rt, seq, activity);
}

void sync(TrayRuntime& rt) {
  // The theme can only be read on the main thread; other threads use the last reading.
  if (rt.app.platform().loop.on_main_thread()) rt.dark_icons.store(use_dark_icons(rt.app));
  std::uint64_t seq = 0;
  std::uint8_t activity = 0;
  {
    std::lock_guard lock(rt.state.mutex);
    // Takes a new number but reuses the stored activity, so a sync during a recording keeps the
    // recording icon.
    seq = ++rt.state.request_seq;
    activity = rt.state.activity;
  }
  refresh(rt, seq, activity);
}

void apply(TrayRuntime& rt) {
  framework::App& app = rt.app;
  MIRN_CHECK(app.platform().loop.on_main_thread());
  const auto started = std::chrono::steady_clock::now();
  if (!rt.icon_registered.load()) return;
  TrayModel model;
  bool icon_changed = false;
  bool menu_changed = false;
  bool have_image = false;
  {
    std::lock_guard lock(rt.state.mutex);
    auto& st = rt.state;
    // Cleared in the same locked step that copies the desired model. A request that stores its
    // model after this sees no pending apply and posts another, so no update is lost.
    st.apply_pending = false;
    if (!st.desired) return;
    model = *st.desired;
    // An empty applied value means nothing has been set yet, so the first apply sends both icon
    // and menu.
    icon_changed = !st.applied_icon || *st.applied_icon != model.icon;
    menu_changed = !st.applied_menu || *st.applied_menu != model.menu;
    if (!icon_changed && !menu_changed) {
      LOG_TRACE("tray apply: nothing changed");
      return;
    }
    have_image = st.icon_cache.contains(model.icon);
  }
  auto& icon = app.platform().tray;
  bool icon_ok = false;
  if (icon_changed) {
    // The platform is given a path, not the cached bytes; the cache serves as proof that the file
    // was read and has a valid header.
    if (!have_image) {
      LOG_ERROR("Tray icon '{}' is not loaded", model.icon);
    } else if (auto set = icon.set_icon(resolve(app, model.icon), true); !set) {
      LOG_ERROR("Failed to update tray icon '{}': {}", model.icon, set.error().detail);
    } else {
      icon_ok = true;
    }
  }
  bool menu_ok = false;
  if (menu_changed) {
    auto built = build_menu(model.menu, rt.deps.version_text, rt.deps.updates_locked);
    if (auto set = icon.set_menu(built.items); !set) {
      LOG_ERROR("Failed to set tray menu: {}", set.error().detail);
    } else {
      menu_ok = true;
      if (auto tip = icon.set_tooltip(built.tooltip); !tip) LOG_ERROR("Failed to set tray tooltip: {}", tip.error().detail);
    }
  }
  {
    // Records just the parts that succeeded. A failed icon or menu still differs from the desired
    // model, so the next apply tries it again.
    std::lock_guard lock(rt.state.mutex);
    if (icon_ok) rt.state.applied_icon = model.icon;
    if (menu_ok) rt.state.applied_menu = model.menu;
  }
  LOG_DEBUG("tray apply: icon={} menu={} busy={} took={}", icon_ok ? model.icon : std::string("unchanged"),
            menu_ok ? "rebuilt" : "unchanged", model.menu.busy, utils::debug_value(std::chrono::steady_clock::now() - started));
}

// Gathers everything from the calling thread and must be called without state.mutex or
// update_mutex held, as update_ready locks the latter.
TrayModel menu_model(TrayRuntime& rt, std::uint8_t activity) {
  const auto& deps = rt.deps;
  const auto s = deps.store.get_settings();
  TrayModel model;
  auto& m = model.menu;
  m.language = s.app_language;
  m.key_label = key_label(transcribe_binding(s), s.app_language);
  m.update_version = update_ready(rt);
  m.logged_out = deps.logged_out();
  m.stats_line = stats::stats_line(s.dictation_stats, tray_i18n::tr(s.app_language));
  const auto pet = rt.deps.pet_link.pet_tray_flags();
  m.pet_out = pet.out;
  m.pet_hidden = pet.hidden;
  m.pet_display_blocked = pet.display_blocked;
  m.busy = activity != 0;
  m.secure_input_warning = deps.secure_input_warning();
  // Only 2 (not trusted) raises the warning; 0 (not known yet) does not.
  m.accessibility_missing = deps.ax_trust_state() == 2;
  m.updates_enabled = s.update_checks_enabled;
  model.icon = icon_path(static_cast<TrayActivity>(activity), m.accessibility_missing || m.secure_input_warning,
                         rt.deps.pet_link.FLAG_UP.load(), rt.dark_icons.load());
  return model;
}

// An appearance that cannot be read counts as not light, which selects the files without "_dark".
bool use_dark_icons(framework::App& app) {
  auto appearance = app.platform().windows.appearance(std::string(MAIN_LABEL));
  return appearance && *appearance == platform::Appearance::Light;
}

utils::Result<void> create_icon(TrayRuntime& rt) {
  framework::App& app = rt.app;
  MIRN_CHECK(app.platform().loop.on_main_thread());
  const bool dark = use_dark_icons(app);
  rt.dark_icons.store(dark);
  const auto path = resolve(app, icon_path(TrayActivity::Idle, false, false, dark));
  // Loaded just to report a missing or invalid file before the icon is created; the image itself
  // is not kept.
  if (auto image = load_icon(path); !image) return std::unexpected(image.error());
  auto& tray = app.platform().tray;
  if (auto created = tray.create({path, true, rt.deps.version_text, true}); !created) {
    return std::unexpected(created.error());
  }
  if (!tray.host_present()) LOG_INFO("No tray host: the tray icon runs degraded");
  rt.menu_events = tray.subscribe_menu([&rt](const std::string& id) { on_menu_event(rt, id); });
  // Set last, after creation and click routing, because this flag is what lets refresh and apply
  // touch the icon.
  rt.icon_registered.store(true);
  return {};
}

void apply_visibility(framework::App& app, bool visible) {
  if (auto set = app.platform().tray.set_visible(visible); !set) {
    LOG_ERROR("Failed to set tray visibility: {}", set.error().detail);
    return;
  }
  LOG_INFO("Tray visibility set to: {}", visible);
}

void recreate(TrayRuntime& rt) {
  if (!rt.icon_registered.load() || !rt.deps.store.get_settings().show_tray_icon) return;
  LOG_INFO("Recreating tray icon on relaunch");
  auto& tray = rt.app.platform().tray;
  auto shown = tray.set_visible(false);
  // Shown again only if hiding worked; the one check below reports a failure of either step.
  if (shown) shown = tray.set_visible(true);
  if (!shown) LOG_ERROR("Failed to recreate tray icon: {}", shown.error().detail);
}

std::optional<std::string> update_ready(TrayRuntime& rt) {
  std::lock_guard lock(rt.update_mutex);
  return rt.UPDATE_READY;
}

void set_update_ready(TrayRuntime& rt, std::optional<std::string> version) {
  {
    // A found update stays announced for the rest of the run.
    std::lock_guard lock(rt.update_mutex);
    // An empty or absent version leaves the stored one untouched, so this function cannot withdraw
    // an update.
    if (version && !version->empty()) rt.UPDATE_READY = std::move(version);
  }
  // Must stay outside the lock: sync builds a model, which calls update_ready and takes
  // update_mutex again.
  sync(rt);
}

bool busy(TrayRuntime& rt) {
  return rt.BUSY.load();
}

}  // namespace tray
