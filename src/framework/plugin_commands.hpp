#pragma once
// The framework plugins' own commands ("plugin:<plugin>|<command>"), checked against the
// window grants before a plugin sees them. Event listen/unlisten/emit never get here:
// the pages' bridge keeps listeners itself.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "framework/invoke.hpp"

namespace framework {

class App;

// True when the invoke named a plugin command; it is then answered (or refused) here.
// Main thread.
bool handle_plugin_command(App& app, Invoke& invoke);

// A plugin command served by a subsystem outside the framework (the updater's). It runs
// on the main thread after the window's grant was checked; `args_json` is an object.
using PluginCommand = std::function<void(App&, Invoke&, const std::string& args_json)>;
// Adds or replaces `name` ("plugin:<plugin>|<command>"). Any thread.
void add_plugin_command(App& app, const std::string& name, PluginCommand command);

// A one-shot message channel a page passed as a command argument ({"__channel": id}).
// Frames reach the page of the invoking window in send order, numbered from 0; the page
// closes the channel at the end marker. Copies share one sequence. Any thread.
class PageChannel {
 public:
  PageChannel(App& app, std::string label, std::uint32_t id);
  // `message_json` is the message's JSON text.
  void send(const std::string& message_json) const;
  // The end marker; later sends are dropped.
  void close() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// The channel id of an argument value such as {"__channel": 3}, or nullopt.
std::optional<std::uint32_t> channel_id(const std::string& value_json);

// BCP 47 form of a POSIX locale name ("th_TH.UTF-8" → "th-TH"); nullopt for C, POSIX or
// empty.
std::optional<std::string> bcp47_locale(const std::string& posix);

}  // namespace framework
