/*
 * Answers the plugin commands that pages invoke and streams numbered messages back to them. An
 * invoke first passes the grant check, then has its arguments parsed, and is then looked up in a
 * fixed table and after that in the commands subsystems added at run time. Handlers answer through
 * the invoke's reply, while longer exchanges use a page channel whose copies share one counter and
 * one closed flag. The added commands live in the app's state container behind their own mutex,
 * since they may be registered from any thread.
 */
#include "framework/plugin_commands.hpp"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <mutex>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "capabilities/capabilities.hpp"
#include "framework/app.hpp"
#include "framework/plugins.hpp"
#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/reader_errors.hpp"
#include "logging/log.hpp"
#include "platform/permissions.hpp"
#include "platform/windows.hpp"

namespace framework {

namespace {

using nlohmann::json;
using Command = std::function<void(App&, Invoke&, const json& args)>;

// The first variable that is set and not empty decides, even when it names no language: with
// LC_ALL=C and LANG=th_TH.UTF-8 the result is nullopt, and LANG is not read.
std::optional<std::string> os_locale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value && *value) return bcp47_locale(value);
  }
  return std::nullopt;
}

// Success has no value, so the page gets JSON null. A failure sends the detail text, or the error
// code when the detail is empty, so the page does not receive an empty reason.
void answer(Invoke& invoke, const utils::Result<void>& done) {
  if (done) {
    invoke.reply.resolve("null");
  } else {
    invoke.reply.reject(json_string(done.error().detail.empty() ? done.error().code : done.error().detail));
  }
}

// Built on the first call and shared afterwards. These entries are looked up before the added
// ones, so a command added under one of these names is not reached.
const std::map<std::string, Command, std::less<>>& commands() {
  static const std::map<std::string, Command, std::less<>> table = {
      {"plugin:app|version",
       [](App& app, Invoke& i, const json&) { i.reply.resolve(json_string(app.context().version)); }},
      {"plugin:app|name",
       [](App& app, Invoke& i, const json&) { i.reply.resolve(json_string(app.context().product_name)); }},
      {"plugin:os|platform",
       [](App&, Invoke& i, const json&) { i.reply.resolve(json_string(OsInfoPlugin::platform_name())); }},
      {"plugin:os|arch", [](App&, Invoke& i, const json&) { i.reply.resolve(json_string(OsInfoPlugin::arch())); }},
      {"plugin:os|version",
       [](App&, Invoke& i, const json&) { i.reply.resolve(json_string(OsInfoPlugin::kernel_version())); }},
      {"plugin:os|locale",
       [](App&, Invoke& i, const json&) {
         auto locale = os_locale();
         i.reply.resolve(locale ? json_string(*locale) : "null");
       }},
      {"plugin:os|hostname",
       [](App&, Invoke& i, const json&) {
         // The buffer starts zeroed and the call is told of one byte less, so even a name cut to
         // 255 bytes ends in a zero.
         char name[256] = {};
         i.reply.resolve(::gethostname(name, sizeof name - 1) == 0 ? json_string(name) : "null");
       }},
      {"plugin:opener|open_url",
       [](App& app, Invoke& i, const json& args) {
         // The order of the tests matters: on a const json, operator[] with an absent key is
         // undefined behaviour.
         if (!args.contains("url") || !args["url"].is_string()) return i.reply.reject(json_string("missing url"));
         answer(i, app.plugin<OpenerPlugin>()->open_url(args["url"].get<std::string>()));
       }},
      {"plugin:process|exit",
       [](App& app, Invoke& i, const json& args) {
         // A missing code means status 0. A code that is present but does not read as a 32-bit
         // integer rejects the invoke, and the app keeps running.
         int code = 0;
         if (auto it = args.find("code"); it != args.end()) {
           auto read = ::json::read_i32(*it);
           if (!read) return i.reply.reject(json_string(::json::invalid_args("code", "exit", read.error().detail)));
           code = *read;
         }
         // The answer is posted before the loop is asked to end, because a loop that is gone
         // refuses posts and the page would hear nothing.
         i.reply.resolve("null");
         app.exit(code);
       }},
      {"plugin:process|restart",
       [](App& app, Invoke& i, const json&) { answer(i, app.plugin<ProcessPlugin>()->restart()); }},
      {"plugin:macos-permissions|check_microphone_permission",
       [](App& app, Invoke& i, const json&) {
         bool granted = app.platform().permissions.microphone_status() == platform::MicStatus::Authorised;
         i.reply.resolve(granted ? "true" : "false");
       }},
      {"plugin:macos-permissions|request_microphone_permission",
       [](App& app, Invoke& i, const json&) {
         app.platform().permissions.request_microphone();
         i.reply.resolve("null");
       }},
      {"plugin:macos-permissions|check_accessibility_permission",
       [](App& app, Invoke& i, const json&) {
         i.reply.resolve(app.platform().permissions.accessibility_trusted() ? "true" : "false");
       }},
      {"plugin:macos-permissions|request_accessibility_permission",
       [](App& app, Invoke& i, const json&) {
         app.platform().permissions.request_accessibility();
         i.reply.resolve("null");
       }},
  };
  return table;
}

// Commands added by subsystems at set-up.
struct AddedCommands {
  std::mutex mutex;
  std::map<std::string, PluginCommand, std::less<>> table;
};

// Serves as get-or-create, which relies on manage() leaving an object that is already there in
// place; replacing it would lose the commands added so far.
std::shared_ptr<AddedCommands> added_commands(App& app) {
  app.state().manage(std::make_shared<AddedCommands>());
  return app.state().try_get<AddedCommands>();
}

}  // namespace

void add_plugin_command(App& app, const std::string& name, PluginCommand command) {
  auto added = added_commands(app);
  std::lock_guard lock(added->mutex);
  added->table[name] = std::move(command);
}

// Holds the app by reference, so the app must outlive every copy of the channel.
struct PageChannel::State {
  App& app;
  std::string label;
  std::uint32_t id;
  std::mutex mutex;
  std::uint64_t next = 0;
  bool closed = false;

  void deliver(json frame) {
    // Numbering and the closed check share one lock, so concurrent senders cannot get the same
    // index. The end marker takes a number too: two sends and a close give 0, 1 and 2, and a
    // further send or close is dropped without using one.
    std::lock_guard lock(mutex);
    if (closed) return;
    frame["index"] = next++;
    closed = frame.contains("end");
    // Posted under the lock: the main loop runs posts in order, so frames keep their order.
    app.run_on_main(
        [&app = app, label = label, id = id, text = frame.dump(-1, ' ', false, json::error_handler_t::replace)] {
          if (auto sent = app.platform().windows.send_channel(label, id, text); !sent) {
            LOG_WARN("channel {} of {} lost a message: {}", id, label, sent.error().detail);
          }
        });
  }
};

PageChannel::PageChannel(App& app, std::string label, std::uint32_t id)
    : state_(std::make_shared<State>(app, std::move(label), id)) {}

// Text that is not valid JSON does not throw here: it goes out as a null message and still takes
// an index.
void PageChannel::send(const std::string& message_json) const {
  auto message = json::parse(message_json, nullptr, false);
  state_->deliver(json{{"message", message.is_discarded() ? json(nullptr) : std::move(message)}});
}

void PageChannel::close() const {
  state_->deliver(json{{"end", true}});
}

// Accepts only an unsigned integer that fits 32 bits: {"__channel": 3} gives 3, while -1, 3.0 and
// 4294967296 give nullopt. The range is checked on the 64-bit value, before the cast could wrap
// it.
std::optional<std::uint32_t> channel_id(const std::string& value_json) {
  auto value = json::parse(value_json, nullptr, false);
  if (!value.is_object()) return std::nullopt;
  auto it = value.find("__channel");
  if (it == value.end() || !it->is_number_unsigned() || it->get<std::uint64_t>() > UINT32_MAX) return std::nullopt;
  return static_cast<std::uint32_t>(it->get<std::uint64_t>());
}

// The codeset and modifier are cut off before the name is compared, so "C.UTF-8" counts as "C" and
// gives nullopt, and "sr_RS@latin" becomes "sr-RS".
std::optional<std::string> bcp47_locale(const std::string& posix) {
  auto name = posix.substr(0, posix.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  for (auto& c : name) {
    if (c == '_') c = '-';
  }
  return name;
}

bool handle_plugin_command(App& app, Invoke& invoke) {
  if (!invoke.name.starts_with("plugin:")) return false;
  // The platform hands over invokes of the app's own pages only.
  auto allowed = capabilities::check(invoke.name, {invoke.label, true});
  if (!allowed) {
    invoke.reply.reject(json_string(allowed.error().detail));
    return true;
  }
  // Read with the same limits as every other page input; what cannot be read is answered.
  auto args = ::json::parse(invoke.args_json.empty() ? std::string_view("{}") : std::string_view(invoke.args_json));
  if (!args) {
    invoke.reply.reject(json_string(fmt::format("invalid args for command {}: {}", invoke.name, args.error().detail)));
    return true;
  }
  // Arguments that parse to something else, such as an array or null, count as an empty object, so
  // handlers can look up keys without checking the type.
  if (!args->is_object()) *args = json::object();
  if (auto it = commands().find(invoke.name); it != commands().end()) {
    it->second(app, invoke, *args);
    return true;
  }
  // The handler is copied out and called after the lock is released. A handler that itself adds a
  // command would otherwise lock the same mutex twice.
  PluginCommand added;
  {
    auto table = added_commands(app);
    std::lock_guard lock(table->mutex);
    if (auto it = table->table.find(invoke.name); it != table->table.end()) added = it->second;
  }
  if (!added) {
    // Granted, but its subsystem is not part of this run.
    invoke.reply.reject(json_string("not_implemented"));
    return true;
  }
  added(app, invoke, args->dump(-1, ' ', false, json::error_handler_t::replace));
  return true;
}

}  // namespace framework
