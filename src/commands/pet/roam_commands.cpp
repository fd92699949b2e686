/*
 * Binds the roaming pet's page commands to handlers that read their arguments from the call, hand
 * them on and answer. A handler returns at the first argument that cannot be read, so nothing is
 * passed on from a half-read request. Summon answers from a spawned task, after an await; the
 * other handlers settle the call themselves before they return.
 */
#include "commands/pet/roam_commands.hpp"

#include <cmath>

#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"
#include "json/read.hpp"
#include "roam/pet_settings.hpp"
#include "runtime/async.hpp"
#include "settings/nested.hpp"
#include "utils/error_codes.hpp"

namespace commands::pet {
namespace {

using bridge::Call;
using bridge::CommandId;

// One [x, y, width, height] of the page's points: finite, never negative in size.
utils::Result<platform::Rect> read_rect(const json::Value& v) {
  auto numbers = json::read_array<4>(v, json::read_f64);
  if (!numbers) return std::unexpected(numbers.error());
  const auto [x, y, w, h] = *numbers;
  // NaN passes the sign tests, because NaN < 0 is false, so finiteness is tested on its own. A
  // zero size is accepted and so is a negative position: [-5, 0, 10, 0] reads, [0, 0, -1, 4] does
  // not.
  if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w < 0 || h < 0) {
    return std::unexpected(utils::Error{utils::INVALID, "a rectangle needs finite numbers and a size"});
  }
  return platform::Rect{{x, y}, {w, h}};
}

// The call and the id are taken by value so that they live in the coroutine's frame across the
// await; `deps` is only referred to and must outlive the task.
runtime::Task<void> answer_summon(Call call, const roam::summon::SummonDeps& deps, std::string request_id) {
  auto answer = co_await roam::summon::summon_pet(deps, std::move(request_id));
  if (!answer) co_return call.reject_text(answer.error());
  call.resolve_json(roam::summon::to_json(*answer));
}

}  // namespace

void install_roam_commands(bridge::Dispatcher& dispatcher, const RoamCommandDeps& deps) {
  const RoamCommandDeps* d = &deps;
  const roam::GestureDeps* g = &deps.gestures;
  dispatcher.set(CommandId::pet_roam_click, [g](Call call) {
    roam::pet_roam_click(*g);
    call.resolve_null();
  });
  dispatcher.set(CommandId::pet_roam_drag, [g](Call call) {
    auto phase = call.arg("phase", json::read_string);
    if (!phase) return call.reject(phase.error());
    auto seq = call.arg("seq", json::read_u64);
    if (!seq) return call.reject(seq.error());
    auto dx = call.arg("dx", json::read_f64);
    if (!dx) return call.reject(dx.error());
    auto dy = call.arg("dy", json::read_f64);
    if (!dy) return call.reject(dy.error());
    roam::pet_roam_drag(*g, std::move(*phase), *seq, *dx, *dy);
    call.resolve_null();
  });
  dispatcher.set(CommandId::pet_roam_bubble, [g](Call call) {
    auto action = call.arg("action", json::read_string);
    if (!action) return call.reject(action.error());
    roam::pet_roam_bubble(*g, *action);
    call.resolve_null();
  });
  dispatcher.set(CommandId::pet_roam_note, [g](Call call) {
    auto kind = call.arg("kind", json::read_string);
    if (!kind) return call.reject(kind.error());
    roam::pet_roam_note(*g, *kind);
    call.resolve_null();
  });
  dispatcher.set(CommandId::pet_roam_shape, [d](Call call) {
    auto rects = call.arg("rects", [](const json::Value& v) { return json::read_vec(v, read_rect); });
    if (!rects) return call.reject(rects.error());
    // With no hook set the rectangles are dropped and the page still gets its null; calling an
    // empty std::function would throw.
    if (d->shape_panel) d->shape_panel(std::move(*rects));
    call.resolve_null();
  });
  dispatcher.set(CommandId::change_pet_roam_setting, [g](Call call) {
    auto record = call.arg("settings", settings::read_pet_roam);
    if (!record) return call.reject(record.error());
    auto stored = roam::change_pet_roam_setting(g->settings, g->pet, *record);
    // A setting that was read but could not be stored is answered as text, unlike an argument that
    // could not be read.
    if (!stored) return call.reject_text(stored.error());
    call.resolve_null();
  });
  dispatcher.set(CommandId::summon_pet, [d](Call call) {
    auto request_id = call.arg("requestId", json::read_string);
    if (!request_id) return call.reject(request_id.error());
    // The handler returns without an answer here; answer_summon settles the call later. The id is
    // moved into the task because the read result ends with the handler.
    runtime::spawn(d->rt, answer_summon(call, d->summon, std::move(*request_id)), "summon_pet");
  });
  dispatcher.set(CommandId::pet_summon_rendered, [d](Call call) {
    auto generation = call.arg("generation", json::read_u64);
    if (!generation) return call.reject(generation.error());
    const auto& s = d->summon;
    // The label comes from the call itself, not from an argument the page fills in.
    auto accepted = roam::summon::pet_summon_rendered(s.pet, s.clock, call.label(), *generation);
    if (!accepted) return call.reject_text(accepted.error());
    call.resolve_null();
  });
}

}  // namespace commands::pet
