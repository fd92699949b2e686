/*
 * Keeps the registered shadows equal to what the settings and the secure entry state call for.
 * Each reconcile takes the previous result out of the state, plans the wanted shadows, unregisters
 * those the plan lacks, registers the new ones and stores the outcome; tray and status follow.
 * reconcile_lock spans all of that up to the store, while fallback_mutex is held just for the
 * exchange at each end. When no shadows are wanted the plan stays empty, so the same path removes
 * them.
 */
#include "secure_input/fallback.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "logging/log.hpp"
#include "olvo_keys/types/hotkey.hpp"
#include "platform/secure_input.hpp"
#include "secure_input/culprit.hpp"
#include "secure_input/service.hpp"
#include "settings/app_settings.hpp"
#include "settings/store.hpp"

namespace secure_input {

namespace {

struct PlannedShadow {
  std::string id;
  settings::ShortcutBinding binding;  // current_binding holds the shadow text
  bool degraded = false;
};

// uncovered holds the ids turned down while planning; those whose registration fails are added to
// the result later. immune is only a count for the log, since such bindings need no action.
struct Plan {
  std::vector<PlannedShadow> shadows;
  std::vector<std::string> uncovered;
  std::size_t immune = 0;
};

// The pointer is tested before it is used, as the host may have no registrar. A true answer
// therefore also tells apply_plan that it can call the registrar without a check.
bool wanted(SecureInputService& service, const settings::AppSettings& settings) {
  auto& shadows = service.host().shadows;
  return service.state().sustained.load() && shadows && shadows->shortcuts_initialized() &&
         settings.keyboard_implementation == settings::KeyboardImplementation::OlvoKeys;
}

// Each kind held on one side only is widened to either side: the framework's shortcuts
// cannot tell the sides apart.
olvo_keys::Hotkey widen(olvo_keys::Hotkey hotkey, bool& degraded) {
  degraded = false;
  for (const auto& kind : olvo_keys::modifier_kinds()) {
    auto both = kind.left | kind.right;
    auto held = hotkey.modifiers & both;
    // A kind the binding does not use must stay out of it. With left as 1 and right as 2, held 0
    // is skipped, held 1 becomes 3 and marks the shadow degraded, and held 3 stays as it is.
    if (held == 0) continue;
    if (held != both) degraded = true;
    hotkey.modifiers |= both;
  }
  return hotkey;
}

void plan_binding(const std::string& id, const settings::ShortcutBinding& binding, Plan& plan) {
  const auto& text = binding.current_binding;
  auto hotkey = olvo_keys::Hotkey::from_str(text);
  if (!hotkey) {
    LOG_WARN("SecureInput fallback: '{}' has unparseable binding '{}', skipping", id, text);
    plan.uncovered.push_back(id);
    return;
  }
  if (!hotkey->key) {
    LOG_DEBUG("SecureInput fallback: '{}' ('{}') is modifier-only — immune, no shadow needed", id, text);
    ++plan.immune;
    return;
  }
  if (is_mouse_key(*hotkey->key)) {
    LOG_DEBUG("SecureInput fallback: '{}' ('{}') is mouse-based — immune, no shadow needed", id, text);
    ++plan.immune;
    return;
  }
  // Tested after the two immune cases, so FN alone or with a mouse button never gets here; only FN
  // with a main key is uncovered.
  if (hotkey->modifiers & olvo_keys::mods::FN) {
    LOG_WARN("SecureInput fallback: '{}' ('{}') cannot be expressed via Carbon", id, text);
    plan.uncovered.push_back(id);
    return;
  }
  bool degraded = false;
  // Works on a copy: the id and the other fields carry over, and the text in the settings stays
  // what the user chose.
  auto shadow = binding;
  shadow.current_binding = widen(*hotkey, degraded).to_olvo_string();
  plan.shadows.push_back(PlannedShadow{id, std::move(shadow), degraded});
}

Plan make_plan(SecureInputService& service, const settings::AppSettings& settings) {
  Plan plan;
  bool cancel_active = service.state().cancel_active.load();
  for (const auto& [id, binding] : settings.bindings) {
    // These two get no shadow and appear in none of the plan's lists or counts.
    if (id == "command" || id == "paste_last") continue;
    // The cancel key is planned only while it is live; set_cancel_active starts the reconcile that
    // adds or removes its shadow.
    if (id == "cancel" && !cancel_active) continue;
    if (settings::binding_is_inactive(settings, binding)) continue;
    plan_binding(id, binding, plan);
  }
  return plan;
}

// Id and text must both match. A binding whose text changed is stale under the old text, so it is
// removed here and registered again by apply_plan.
bool stays(const settings::ShortcutBinding& old, const Plan& plan) {
  return std::ranges::any_of(plan.shadows, [&](const PlannedShadow& p) {
    return p.id == old.id && p.binding.current_binding == old.current_binding;
  });
}

void remove_stale(ShadowRegistrar* registrar, const std::vector<settings::ShortcutBinding>& old, const Plan& plan,
                  std::vector<settings::ShortcutBinding>& kept) {
  std::vector<settings::ShortcutBinding> removed;
  for (const auto& registration : old) (stays(registration, plan) ? kept : removed).push_back(registration);
  if (removed.empty()) return;
  LOG_INFO("SecureInput fallback reconciling: removing {} Carbon shadow(s), keeping {}", removed.size(), kept.size());
  for (const auto& registration : removed) {
    // A null registrar takes the same path as a failed removal: a warning, and the loop goes on to
    // the next registration.
    auto gone = registrar ? registrar->unregister_shadow(registration)
                          : std::expected<void, std::string>(std::unexpected("no shortcut engine"));
    if (!gone) LOG_WARN("SecureInput fallback: failed to unregister '{}': {}", registration.id, gone.error());
  }
}

// A shadow stands in for the own engine only while secure entry keeps the keys from it.
// Once secure entry ends the engine sees the key itself, and a shadow left until the
// monitor's next sample would fire the binding a second time.
std::function<bool()> while_secure(SecureInputService& service) {
  // Captures the object, not its present answer, so each call asks afresh. The object must outlive
  // the shadows registered with this function.
  return [&secure = service.host().secure_input] { return secure.enabled(); };
}

void apply_plan(SecureInputService& service, ShadowRegistrar* registrar, const Plan& plan,
                const std::vector<settings::ShortcutBinding>& kept, SecureInputFallback& next) {
  for (const auto& shadow : plan.shadows) {
    const auto& text = shadow.binding.current_binding;
    bool left = std::ranges::any_of(kept, [&](const settings::ShortcutBinding& k) {
      return k.id == shadow.id && k.current_binding == text;
    });
    // Registering a kept shadow again would duplicate it, but it is still recorded in next below,
    // or the following reconcile would not know that it exists.
    if (left) {
      LOG_DEBUG("SecureInput fallback: '{}' still registered via Carbon as '{}', left untouched", shadow.id, text);
    } else if (auto made = registrar->register_shadow(shadow.binding, while_secure(service)); !made) {
      LOG_WARN("SecureInput fallback: could not cover '{}' ('{}'): {}", shadow.id, text, made.error());
      // A failed shadow stays out of registrations, so no later reconcile tries to unregister it.
      next.uncovered.push_back(shadow.id);
      continue;
    } else {
      LOG_INFO("SecureInput fallback: '{}' registered via Carbon as '{}'{}", shadow.id, text,
               shadow.degraded ? " (widened to either side)" : "");
    }
    next.registrations.push_back(shadow.binding);
    (shadow.degraded ? next.degraded : next.covered).push_back(shadow.id);
  }
}

}  // namespace

void reconcile_fallback(SecureInputService& service) {
  auto& state = service.state();
  {
    std::unique_lock reconciling(state.reconcile_lock);
    SecureInputFallback old;
    {
      std::lock_guard lock(state.fallback_mutex);
      // Leaves an empty result behind, which is what readers find until the new one is stored.
      // Taking it out means fallback_mutex need not be held during the calls to the registrar.
      old = std::exchange(state.fallback, SecureInputFallback{});
    }
    // Read after reconcile_lock is taken, so a reconcile that waited for another plans from
    // current settings, not from those at the time it was asked for.
    auto settings = service.host().store.get_settings();
    bool want = wanted(service, settings);
    Plan plan;
    if (want) plan = make_plan(service, settings);
    auto* registrar = service.host().shadows.get();
    std::vector<settings::ShortcutBinding> kept;
    // Must come before apply_plan: it fills kept, which decides what is left alone, and it frees
    // the old text of a changed binding before the new one is registered.
    remove_stale(registrar, old.registrations, plan, kept);
    SecureInputFallback next;
    next.uncovered = plan.uncovered;
    if (want) apply_plan(service, registrar, plan, kept, next);
    if (want) {
      // A widened shadow counts as impact because it also fires for the modifier side the user did
      // not choose.
      bool impact = !next.degraded.empty() || !next.uncovered.empty();
      LOG_INFO("SecureInput fallback active: {} covered, {} degraded, {} uncovered, {} immune (user impact: {})",
               next.covered.size(), next.degraded.size(), next.uncovered.size(), plan.immune, impact);
    } else if (state.sustained.load() && !(registrar && registrar->shortcuts_initialized())) {
      LOG_DEBUG("SecureInput fallback deferred until shortcuts are initialized");
    }
    std::lock_guard lock(state.fallback_mutex);
    state.fallback = std::move(next);
  }
  // Both locks are released by now, so the tray callback and the listeners to the status run
  // without holding up another reconcile.
  if (service.host().tray_sync) service.host().tray_sync();
  emit_changed(service);
}

void spawn_reconcile(SecureInputService& service) {
  // The job holds a reference, so the service must outlive it. Without a spawn function the
  // reconcile runs right here and the caller waits for it.
  auto job = [&service] { reconcile_fallback(service); };
  if (service.host().spawn) return service.host().spawn(job);
  job();
}

void set_cancel_active(SecureInputService& service, bool active) {
  // Stored before the reconcile starts, since make_plan reads it, and stored even when the stretch
  // is not sustained so that a later reconcile finds the right value.
  service.state().cancel_active.store(active);
  if (service.state().sustained.load()) spawn_reconcile(service);
}

}  // namespace secure_input
