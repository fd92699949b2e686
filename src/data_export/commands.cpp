/*
 * Connects the preview and save commands to blocking jobs. A handler reads its arguments at once
 * and rejects the call itself if one cannot be read; otherwise run hands over a job that does the
 * export work and answers the call. Parts bundles what those jobs borrow, so it has to stay alive
 * as long as a handler or job can run.
 */
#include "data_export/commands.hpp"

#include <exception>
#include <memory>

#include <nlohmann/json.hpp>

#include "api/api.hpp"
#include "bridge/dispatcher.hpp"
#include "data_export/file_io.hpp"
#include "framework/app.hpp"
#include "json/read.hpp"
#include "platform/paths.hpp"

namespace data_export {
namespace {

using bridge::Call;
using bridge::CommandId;

// The answer of a job that did not complete normally, or could not start.
template <typename Work>
void run(const SpawnBlocking& spawn, const Call& call, std::string_view broken, Work work) {
  // The job may run after the handler has returned, so it owns a copy of the call and the work
  // with its captures. `broken` is only a view, and its text must outlive the job.
  auto job = [call, broken, work = std::move(work)] {
    try {
      work(call);
    } catch (const std::exception&) {
      call.reject_text(broken);
    }
  };
  // The job has been moved away, but `call` is still the handler's own, so a refused start is
  // answered too.
  if (!spawn(std::move(job))) call.reject_text(broken);
}

// No client or no cached record gives nullopt, which differs from an account whose dictionary is
// empty.
std::optional<std::vector<ArchiveWord>> cached_dictionary(const std::function<api::Api&()>& web_service) {
  if (!web_service) return std::nullopt;
  auto me = web_service().cached_me();
  if (!me) return std::nullopt;
  std::vector<ArchiveWord> out;
  out.reserve(me->dictionary.size());
  for (auto& entry : me->dictionary) out.push_back({std::move(entry.term), std::move(entry.heard)});
  return out;
}

// The sources are lambdas, so the account record and data folder are looked up when asked for, not
// at set-up. `app` is captured by reference and must outlive this object.
struct Parts {
  Parts(framework::App& app, utils::Clock& clock, std::function<api::Api&()> web_service)
      : deps{{[web_service = std::move(web_service)] { return cached_dictionary(web_service); },
              [&app] { return platform::app_data_dir(app.platform().paths); }},
             clock,
             app.platform().save_dialog} {}
  ExportDeps deps;
};

}  // namespace

void install_commands(bridge::Dispatcher& dispatcher, const ExportDeps& deps, SpawnBlocking spawn) {
  const auto* d = &deps;
  dispatcher.set(CommandId::preview_data_export, [d, spawn](Call call) {
    auto include = call.arg("includeHistory", json::read_bool);
    if (!include) return call.reject(include.error());
    run(spawn, call, READ, [d, include = *include](const Call& c) {
      auto preview = build_preview(*d, include);
      if (!preview) return c.reject_text(preview.error());
      c.resolve_json(to_json(*preview));
    });
  });
  dispatcher.set(CommandId::save_data_export, [d, spawn](Call call) {
    auto include = call.arg("includeHistory", json::read_bool);
    if (!include) return call.reject(include.error());
    auto expected = call.arg("expectedFingerprint", json::read_string);
    if (!expected) return call.reject(expected.error());
    run(spawn, call, file_io::WRITE, [d, include = *include, expected = std::move(*expected)](const Call& c) {
      auto outcome = save_archive(*d, include, expected);
      if (!outcome) return c.reject_text(outcome.error());
      c.resolve_json(to_json(*outcome));
    });
  });
}

std::shared_ptr<void> install_data_export_commands(framework::App& app, bridge::Dispatcher& dispatcher,
                                                   utils::Clock& clock, SpawnBlocking spawn,
                                                   std::function<api::Api&()> web_service) {
  // The handlers keep the address of `parts->deps`; on the heap it stays put, and dropping the
  // returned pointer would leave them dangling.
  auto parts = std::make_shared<Parts>(app, clock, std::move(web_service));
  install_commands(dispatcher, parts->deps, std::move(spawn));
  return parts;
}

}  // namespace data_export
