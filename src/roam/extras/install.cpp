/*
 * Binds six page commands to one shared ExtrasStore. A handler that takes arguments reads them in
 * turn and rejects the call at the first one that does not read; after that the call is settled
 * with what the store answered. The two jobs that use the network settle their call later, from
 * the blocking runner, while the rest settle it before the handler returns. Handlers and jobs each
 * hold the store by shared_ptr, so a queued job keeps it alive.
 */
#include "roam/extras/install.hpp"

#include <nlohmann/json.hpp>

#include "api/base.hpp"
#include "bridge/call.hpp"
#include "bridge/dispatcher.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "platform/paths.hpp"

namespace roam::extras {
namespace {

using bridge::Call;
using bridge::CommandId;

// A store error is passed on as the rejection text, unchanged. Answer<void> carries no value, so
// success resolves to null; `if constexpr` is needed because `*result` could not become JSON
// there.
template <typename T>
void answer(const Call& call, const Answer<T>& result) {
  if (!result) return call.reject_text(result.error());
  if constexpr (std::is_void_v<T>) {
    call.resolve_null();
  } else {
    call.resolve(json::Value(*result));
  }
}

utils::Result<std::vector<std::string>> read_names(const json::Value& v) {
  return json::read_vec(v, json::read_string);
}

}  // namespace

void install_handlers(bridge::Dispatcher& d, std::shared_ptr<ExtrasStore> store, Blocking blocking) {
  d.set(CommandId::pet_extras_index, [store, blocking](Call call) {
    blocking([store, call] { answer(call, store->index()); });
  });
  d.set(CommandId::pet_extras_download, [store, blocking](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    auto files = call.arg("files", read_names);
    if (!files) return call.reject(files.error());
    // The arguments move into the job, which may run after this handler's locals are gone.
    blocking([store, call, id = std::move(*id), files = std::move(*files)] {
      answer(call, store->download(id, files));
    });
  });
  d.set(CommandId::pet_extras_have, [store](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    call.resolve(json::Value(store->have(*id)));
  });
  d.set(CommandId::pet_extras_downloaded, [store](Call call) { call.resolve(json::Value(store->downloaded())); });
  d.set(CommandId::pet_extras_remove, [store](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    answer(call, store->remove(*id));
  });
  d.set(CommandId::pet_extra_strip, [store](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    auto file = call.arg("file", json::read_string);
    if (!file) return call.reject(file.error());
    answer(call, store->strip(*id, *file));
  });
}

std::shared_ptr<ExtrasStore> install_commands(framework::App& app, bridge::Dispatcher& dispatcher, Blocking blocking) {
  // `paths` and `app` are captured by reference, so both must outlive the store and every job
  // still holding it. `limits` is not named here and keeps the defaults of Limits.
  auto store = std::make_shared<ExtrasStore>(StoreDeps{
      .app_data = [&paths = app.platform().paths] { return platform::app_data_dir(paths); },
      .base = api::api_base(),
      .trust = utils::net_config_from_env(),
      .emit = [&app](std::string_view event, const std::string& payload) {
        (void)app.emit(std::string(event), payload);
      },
  });
  install_handlers(dispatcher, store, std::move(blocking));
  return store;
}

}  // namespace roam::extras
