/*
 * Exposes the updater to pages as plugin commands. The handlers share one Service, which reads the
 * arguments, hands the slow work to the blocking pool and answers through a copied reply. Found
 * updates and downloaded packages stay on this side in a handle table, and the page holds only
 * their numbers: check yields a handle, download takes it and yields another, and install needs
 * both. Handles stay in the table until the page closes them.
 */
#include "updater/updater_commands.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <variant>

#include <nlohmann/json.hpp>

#include "api/http_client.hpp"
#include "framework/app.hpp"
#include "framework/invoke.hpp"
#include "framework/plugin_commands.hpp"
#include "logging/log.hpp"
#include "updater/package_install.hpp"

namespace updater {

namespace {

using nlohmann::json;

// With the default error handler, dump throws on invalid UTF-8; replace writes a substitute
// character instead.
std::string dump(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A downloaded, verified package and the update it belongs to.
struct Download {
  UpdateManifest update;
  // Shared so that copying a Download out of the table copies a pointer, not the package, and so
  // that closing the handle during an install leaves the bytes alive.
  std::shared_ptr<const std::string> package;
};

using Resource = std::variant<UpdateManifest, Download>;

class Service {
 public:
  explicit Service(CommandsConfig config) : config_(std::move(config)), updater_(config_.fetch, config_.settings) {}

  void check(framework::Invoke& invoke) {
    if (refused_by_lock(invoke)) return;
    // invoke belongs to the caller, so the work takes its own copy of the reply.
    run(invoke, [this, reply = invoke.reply] {
      auto found = updater_.check();
      if (!found) return reject(reply, found.error());
      if (!found->has_value()) return reply.resolve("null");
      const auto& update = **found;
      const auto& current = config_.settings.current;
      reply.resolve(dump(json{{"rid", add(update)},
                              {"version", update.version},
                              {"currentVersion", std::to_string(current.major) + "." + std::to_string(current.minor) +
                                                     "." + std::to_string(current.patch)},
                              {"date", update.pub_date.empty() ? json(nullptr) : json(update.pub_date)},
                              {"body", update.notes}}));
    });
  }

  // Arguments are resolved before the work is queued, so a bad handle is answered at once. With
  // and_install the package goes straight to the installer and never gets a handle; otherwise the
  // answer is the new handle's number.
  void download(framework::App& app, framework::Invoke& invoke, const json& args, bool and_install) {
    if (refused_by_lock(invoke)) return;
    auto update = take_update(invoke, args, "rid");
    if (!update) return;
    auto channel = progress_channel(app, invoke, args);
    run(invoke, [this, reply = invoke.reply, update = *update, channel, and_install] {
      auto package = updater_.download(update, progress_of(channel));
      // Closed on success and failure alike, and before the reply, so no progress event follows
      // the answer.
      if (channel) channel->close();
      if (!package) return reject(reply, package.error());
      if (!and_install) {
        return reply.resolve(
            std::to_string(add(Download{update, std::make_shared<const std::string>(std::move(*package))})));
      }
      answer_install(reply, update, *package);
    });
  }

  // "rid" names the update and "updateRid" the download.
  void install(framework::Invoke& invoke, const json& args) {
    if (refused_by_lock(invoke)) return;
    auto update = take_update(invoke, args, "rid");
    if (!update) return;
    auto download = find<Download>(args, "updateRid");
    if (!download) return invoke.reply.reject(framework::json_string("unknown download handle"));
    // The two handles are chosen separately by the page. Comparing version and address keeps a
    // package from being installed under another update's manifest.
    if (download->update.version != update->version || download->update.url != update->url) {
      return invoke.reply.reject(framework::json_string("the download belongs to another update"));
    }
    run(invoke, [this, reply = invoke.reply, update = *update, package = download->package] {
      answer_install(reply, update, *package);
    });
  }

  // Not subject to the update lock, so handles can still be released while updates are refused.
  // Closing a handle twice is an error.
  void close(framework::Invoke& invoke, const json& args) {
    auto rid = handle_of(args, "rid");
    std::lock_guard lock(mutex_);
    if (!rid || resources_.erase(*rid) == 0) {
      return invoke.reply.reject(framework::json_string("unknown handle"));
    }
    invoke.reply.resolve("null");
  }

 private:
  static void reject(const framework::Reply& reply, const utils::Error& error) {
    reply.reject(framework::json_string(error.detail.empty() ? error.code : error.code + ": " + error.detail));
  }

  // Asked on each command, so a change of the lock takes effect without a restart. Without a
  // callback nothing is locked. On true the reply has been sent and the caller must just return.
  bool refused_by_lock(framework::Invoke& invoke) const {
    if (!config_.locked || !config_.locked()) return false;
    invoke.reply.reject(framework::json_string("updates are locked on this installation"));
    return true;
  }

  // When the pool is absent or declines the work, the rejection is sent here; otherwise the work
  // itself must answer.
  void run(framework::Invoke& invoke, std::function<void()> work) const {
    if (!config_.spawn_blocking || !config_.spawn_blocking(std::move(work))) {
      invoke.reply.reject(framework::json_string("the app is shutting down"));
    }
  }

  void answer_install(const framework::Reply& reply, const UpdateManifest& update, const std::string& package) {
    // One install at a time: both would swap the same folder.
    std::lock_guard lock(install_mutex_);
    auto installed = updater_.install(update, package);
    if (!installed) return reject(reply, installed.error());
    reply.resolve("null");
  }

  static std::optional<std::uint32_t> handle_of(const json& args, const char* key) {
    auto it = args.find(key);
    // The range is checked at 64 bits before narrowing; otherwise 4294967297 would turn into
    // handle 1. Negative numbers, fractions and strings give nothing.
    if (it == args.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
    return static_cast<std::uint32_t>(it->get<std::uint64_t>());
  }

  // Returns a copy, because another command may erase the entry once the lock is released. A
  // handle of the other kind is treated like an unknown one.
  template <typename T>
  std::optional<T> find(const json& args, const char* key) {
    auto rid = handle_of(args, key);
    if (!rid) return std::nullopt;
    std::lock_guard lock(mutex_);
    auto it = resources_.find(*rid);
    if (it == resources_.end() || !std::holds_alternative<T>(it->second)) return std::nullopt;
    return std::get<T>(it->second);
  }

  // Leaves the update in the table, so one handle serves both download and install. When it
  // returns nothing, it has already rejected the call.
  std::optional<UpdateManifest> take_update(framework::Invoke& invoke, const json& args, const char* key) {
    auto update = find<UpdateManifest>(args, key);
    if (!update) invoke.reply.reject(framework::json_string("unknown update handle"));
    return update;
  }

  std::uint32_t add(Resource resource) {
    std::lock_guard lock(mutex_);
    auto rid = next_++;
    resources_.emplace(rid, std::move(resource));
    return rid;
  }

  // Progress is optional: without a usable channel id this gives null and the download runs
  // without events.
  static std::shared_ptr<framework::PageChannel> progress_channel(framework::App& app, framework::Invoke& invoke,
                                                                  const json& args) {
    auto it = args.find("onEvent");
    if (it == args.end()) return nullptr;
    auto id = framework::channel_id(dump(*it));
    if (!id) return nullptr;
    return std::make_shared<framework::PageChannel>(app, invoke.label, *id);
  }

  // Each callback holds a share of the channel, which keeps it alive for as long as the fetch may
  // report. The Started event leaves out contentLength when the length is unknown.
  static DownloadProgress progress_of(const std::shared_ptr<framework::PageChannel>& channel) {
    if (!channel) return {};
    return DownloadProgress{
        [channel](std::optional<std::uint64_t> length) {
          json data = json::object();
          if (length) data["contentLength"] = *length;
          channel->send(dump(json{{"event", "Started"}, {"data", data}}));
        },
        [channel](std::size_t chunk) {
          channel->send(dump(json{{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}}));
        },
        [channel] {
          channel->send(dump(json{{"event", "Finished"}}));
        },
    };
  }

  // Must stay declared before updater_: members are initialised in declaration order, and updater_
  // is built from config_.
  CommandsConfig config_;
  Updater updater_;
  // Guards next_ and resources_.
  std::mutex mutex_;
  std::uint32_t next_ = 1;
  std::map<std::uint32_t, Resource> resources_;
  // Separate from mutex_, so a long install does not block handle lookups by other commands.
  std::mutex install_mutex_;
};

}  // namespace

void install_commands(framework::App& app, CommandsConfig config) {
  // Runs before the commands are registered, so it cannot delete the staging folder of an install
  // started through them. An empty path means the app is not running from a bundle.
  if (!config.settings.bundle.empty()) remove_replaced_bundles(config.settings.bundle);
  auto service = std::make_shared<Service>(std::move(config));
  // Text that is not a JSON object becomes an empty object, so the handlers can look up keys
  // without checking, and a missing handle is reported as unknown.
  auto with_args = [](const std::string& text) {
    auto args = json::parse(text, nullptr, false);
    return args.is_object() ? args : json::object();
  };
  framework::add_plugin_command(
      app, "plugin:updater|check",
      [service](framework::App&, framework::Invoke& invoke, const std::string&) { service->check(invoke); });
  framework::add_plugin_command(
      app, "plugin:updater|download",
      [service, with_args](framework::App& a, framework::Invoke& invoke, const std::string& args) {
        service->download(a, invoke, with_args(args), false);
      });
  framework::add_plugin_command(
      app, "plugin:updater|download_and_install",
      [service, with_args](framework::App& a, framework::Invoke& invoke, const std::string& args) {
        service->download(a, invoke, with_args(args), true);
      });
  framework::add_plugin_command(
      app, "plugin:updater|install",
      [service, with_args](framework::App&, framework::Invoke& invoke, const std::string& args) {
        service->install(invoke, with_args(args));
      });
  framework::add_plugin_command(
      app, "plugin:resources|close",
      [service, with_args](framework::App&, framework::Invoke& invoke, const std::string& args) {
        service->close(invoke, with_args(args));
      });
}

// The returned function shares one client among its copies. Only max_bytes tells the two uses
// apart: a check passes exactly MAX_MANIFEST_BYTES and gets 30 seconds, while a package passes 256
// MiB and gets 30 minutes.
Fetch https_fetch(utils::NetConfig trust) {
  auto client = std::make_shared<api::HttpClient>(std::move(trust));
  return [client](const std::string& url, std::size_t max_bytes,
                  const DownloadProgress& progress) -> utils::Result<HttpAnswer> {
    api::HttpRequest request;
    request.url = url;
    request.max_bytes = max_bytes;
    // A package may take a while on a slow line; a manifest may not.
    request.timeout = max_bytes > MAX_MANIFEST_BYTES ? std::chrono::milliseconds(std::chrono::minutes(30))
                                                     : std::chrono::milliseconds(30'000);
    request.on_start = progress.started;
    request.on_chunk = progress.chunk;
    auto answer = client->perform(request);
    if (!answer) return std::unexpected(answer.error());
    return HttpAnswer{answer->status, std::move(answer->body)};
  };
}

// Walks up three folders and checks each name, so "/x/mirn.app/Contents/MacOS/mirn" gives
// "/x/mirn.app". Any other layout, such as a bare executable in a build folder, gives an empty
// path.
std::filesystem::path bundle_of(const std::filesystem::path& executable) {
  auto macos = executable.parent_path();
  auto contents = macos.parent_path();
  auto bundle = contents.parent_path();
  if (executable.filename() != "mirn" || macos.filename() != "MacOS" || contents.filename() != "Contents" ||
      bundle.filename() != "mirn.app") {
    return {};
  }
  return bundle;
}

}  // namespace updater
