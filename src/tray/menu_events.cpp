/*
 * Carries out clicks on tray menu items and serves the command that shows or hides the icon. A
 * click arrives as an item id on the main thread and is passed on through TrayDeps, as a
 * navigation, a call or a message to the pet. Hiding the pet until tomorrow needs the next local
 * 06:00, which is worked out here with the C time functions so that clock changes are respected.
 */
#include <ctime>

#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "platform/app_loop.hpp"
#include "settings/store.hpp"
#include "tray/tray.hpp"
#include "tray/tray_runtime.hpp"
#include "utils/check.hpp"

namespace tray {

namespace {

constexpr std::uint32_t HIDE_HOUR_MINUTES = 60;
constexpr std::int64_t SIX_AM_SECS = 6 * 3600;
constexpr std::int64_t FALLBACK_MS = 12 * 3600 * 1000;

// The local date `days` after the one in `tm`, at 06:00 with the given DST guess.
std::optional<std::time_t> local_six_am(std::tm day, int days_later, int isdst) {
  // The day may run past the month's end: January 31 plus one is 32, which mktime turns into
  // February 1.
  day.tm_mday += days_later;
  day.tm_hour = 6;
  day.tm_min = 0;
  day.tm_sec = 0;
  day.tm_isdst = isdst;
  // Copied before mktime, which rewrites its argument, so that the date check below starts from
  // the requested fields.
  std::tm wanted = day;
  const std::time_t t = std::mktime(&day);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  // mktime normalises a time the day does not have into another hour: reject it.
  std::tm back{};
  if (localtime_r(&t, &back) == nullptr || back.tm_hour != 6 || back.tm_min != 0) return std::nullopt;
  // Normalises the requested date by itself, so that day 32 can be compared with the calendar day
  // actually reached.
  std::tm normal = wanted;
  normal.tm_isdst = -1;
  (void)std::mktime(&normal);
  if (back.tm_mday != normal.tm_mday || back.tm_mon != normal.tm_mon) return std::nullopt;
  return t;
}

void check_updates(TrayRuntime& rt) {
  // The setting is read again at the click, because the menu may have been built from an older
  // value.
  if (!rt.deps.store.get_settings().update_checks_enabled || rt.deps.updates_locked) return;
  rt.deps.show_main_window();
  rt.deps.emit(update_ready(rt) ? "install-update" : "check-for-updates");
}

// A returned notice means there was nothing to paste; otherwise the user sees no message.
void paste_last(TrayRuntime& rt) {
  if (auto notice = rt.deps.paste_last()) rt.deps.show_notice(*notice);
}

roam::RoamMsg pet_message(roam::RoamMsg::Kind kind) {
  roam::RoamMsg message;
  message.kind = kind;
  return message;
}

}  // namespace

std::int64_t next_six_am_ms(std::chrono::system_clock::time_point now) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  const auto now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  std::tm local{};
  if (localtime_r(&secs, &local) == nullptr) return now_ms + FALLBACK_MS;
  // 05:59:59 is 21599, below 21600, so today's 06:00 is still ahead. At 06:00:00 exactly the next
  // day is taken, which keeps the result later than now.
  const std::int64_t of_day = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  const int days_later = of_day < SIX_AM_SECS ? 0 : 1;
  // Of two 06:00s (a repeated hour) the earlier one.
  std::optional<std::time_t> best;
  // Both DST guesses are tried. The guess that does not apply on that day usually lands an hour
  // off, at 05:00 or 07:00, and local_six_am rejects it.
  for (int isdst : {1, 0}) {
    auto t = local_six_am(local, days_later, isdst);
    if (t && (!best || *t < *best)) best = t;
  }
  if (!best) return now_ms + FALLBACK_MS;
  return static_cast<std::int64_t>(*best) * 1000;
}

void on_menu_event(TrayRuntime& rt, const std::string& id) {
  MIRN_CHECK(rt.app.platform().loop.on_main_thread());
  auto& deps = rt.deps;
  using Kind = roam::RoamMsg::Kind;
  // These ids double as the route names passed to navigate.
  if (id == "account" || id == "history") return deps.navigate(id);
  if (id == "settings" || id == "secure_input_warning") return deps.show_main_window();
  if (id == "open_ax_settings") return (void)deps.open_accessibility_settings();
  if (id == "check_updates") return check_updates(rt);
  if (id == "paste_last_transcript") return paste_last(rt);
  if (id == "help") return deps.open_url(deps.help_url);
  if (id == "cancel") return deps.cancel();
  if (id == "quit") return rt.app.exit(0);
  if (id == "pet_off") return deps.send_pet(pet_message(Kind::TurnOff));
  // Showing is sent as SnoozeUntil with until_ms left at its default, unlike pet_hide_tomorrow,
  // which sets it.
  if (id == "pet_show") return deps.send_pet(pet_message(Kind::SnoozeUntil));
  if (id == "pet_allow_display") return deps.send_pet(pet_message(Kind::AllowDisplay));
  if (id == "pet_settings") return deps.navigate("buddy");
  if (id == "pet_hide_hour") {
    auto message = pet_message(Kind::Snooze);
    message.minutes = HIDE_HOUR_MINUTES;
    message.origin = 2;  // the tray
    return deps.send_pet(std::move(message));
  }
  if (id == "pet_hide_tomorrow") {
    auto message = pet_message(Kind::SnoozeUntil);
    message.until_ms = next_six_am_ms(deps.clock.wall_now());
    return deps.send_pet(std::move(message));
  }
}

// The runtime is looked up on every call, not once here, so the command can be registered before
// the tray exists.
void install_commands(std::function<std::shared_ptr<TrayRuntime>()> runtime, bridge::Dispatcher& dispatcher) {
  dispatcher.set(bridge::CommandId::change_show_tray_icon_setting, [runtime = std::move(runtime)](bridge::Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    auto rt = runtime();
    if (!rt) return call.reject_text("tray not ready");
    const bool on = *enabled;
    // The setting is stored first; if that fails the call is rejected and the icon stays as it
    // was.
    if (auto stored = rt->deps.store.apply_change([on](settings::AppSettings& s) { s.show_tray_icon = on; }); !stored) {
      return call.reject_text(stored.error());
    }
    // Captures the app and the copied flag, not the runtime, so the task does not depend on rt
    // staying alive.
    rt->app.run_on_main([&app = rt->app, on] { apply_visibility(app, on); });
    call.resolve_null();
  });
}

}  // namespace tray
