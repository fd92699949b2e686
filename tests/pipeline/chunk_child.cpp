// One attempt at a queued recording in a process of its own, as the retry worker makes it:
// the item's audio and stored chunk plan run through the pipeline against the web
// service. The resume test kills this process between two chunks.
//   pipeline_chunk_child <app data folder> <service origin> <CA file> <item id>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "pipeline/core.hpp"
#include "pipeline/session.hpp"
#include "pipeline/stream_router.hpp"
#include "platform/sim/sim_identity.hpp"
#include "platform/sim/sim_keychain.hpp"
#include "queue/queue.hpp"
#include "runtime/async.hpp"
#include "settings/app_settings.hpp"

namespace {

// Tries the .batch.pcm file first and falls back to .pcm, so the batch copy wins when both exist.
// Only a file that cannot be opened moves the search on; an empty file yields empty audio rather
// than nullopt.
std::optional<pipeline::Pcm> read_audio(const std::filesystem::path& folder, const std::string& id) {
  for (const char* suffix : {".batch.pcm", ".pcm"}) {
    std::ifstream in(folder / (id + suffix), std::ios::binary);
    if (in) return pipeline::Pcm(std::istreambuf_iterator<char>(in), {});
  }
  return std::nullopt;
}

}  // namespace

// The exit code is the whole result for the parent process: 0 when the pipeline ends in Done, 1
// for any other outcome, 2 for a wrong argument count and 3 when the item, its audio or its
// manifest is not found.
int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::filesystem::path home = argv[1];
  // Succeeds when the folder is already there, so a later process started on the same home reuses
  // the same book folder.
  std::filesystem::create_directories(home / "child-book");
  // The client receives this book by address, so it is declared first and is destroyed after the
  // client.
  api::unsettled::Book book(home / "child-book");
  runtime::Runtime rt;
  platform::sim::SimKeychain keychain;
  platform::sim::SimIdentity identity({.platform_uuid = "C0FFEE00-1111-2222-3333-444455556667",
                                       .computer_name = "Child Mac",
                                       .os_version = "14.4.1"});
  api::Api client(api::ApiDeps{
      .rt = rt,
      .keychain = keychain,
      .identity = identity,
      .private_dir = [home]() -> std::optional<std::filesystem::path> { return home / "child-private"; },
      .origin = argv[2],
      .trust = {argv[3]},
      .unsettled = &book,
  });
  queue::Queue q{utils::real_clock()};
  q.init(home);
  const std::string id = argv[4];
  std::optional<queue::QueueItem> item;
  for (auto& listed : q.list())
    if (listed.id == id) item = listed;
  auto audio = read_audio(*q.folder(), id);
  auto manifest = queue::Queue::read_manifest(*q.folder(), id);
  // All three are dereferenced below, so the process leaves here before any pipeline object
  // exists.
  if (!item || !audio || !manifest) return 3;

  pipeline::StreamRouter router{utils::real_clock()};
  pipeline::LiveState state;
  pipeline::Deps deps{rt,
                      utils::real_clock(),
                      [] {
                        // History is switched on here, but the history callback below returns a
                        // null pointer, so this process has no history manager to save through.
                        settings::AppSettings s = settings::get_default_settings();
                        s.history_enabled = true;
                        return s;
                      },
                      client,
                      q,
                      router,
                      [] { return std::shared_ptr<managers::history::HistoryManager>(); },
                      [] { return std::string(); },
                      {}};
  pipeline::Core core(std::move(deps), nullptr, state);
  // Built from the manifest on disk, so a process started after a kill goes on from the plan
  // stored there instead of making a new one.
  pipeline::ChunkPlan plan{*manifest, item->recorded_at};
  // Blocks until the attempt is over. The item's own key and id go along, so the run belongs to
  // the queued recording and not to a new one.
  auto result = runtime::block_on(rt, pipeline::run_recorded(core, std::move(*audio), item->app_bundle_id,
                                                             item->retry_of, item->key(), item->id, std::move(plan)));
  return std::holds_alternative<pipeline::Done>(result) ? 0 : 1;
}
