#pragma once
// The statistics' commands for the pages, and the statistics' place in the running app.
#include <cstdint>
#include <string_view>

#include "stats/stats.hpp"

namespace bridge {
class Dispatcher;
}
namespace framework {
class App;
}

namespace stats {

// get_dictation_summary, get_stats_line and reset_dictation_stats; `deps` outlives the
// dispatcher.
void install_stats_commands(bridge::Dispatcher& dispatcher, const StatsDeps& deps);

// Keeps `deps` in the app's state for the run and installs the commands.
void install(framework::App& app, bridge::Dispatcher& dispatcher, StatsDeps deps);

// record_paste of the running app; does nothing before install. Main thread (the
// closure that finishes a dictation).
void record_paste(framework::App& app, std::string_view text, std::uint64_t speak_ms, bool counted);

}  // namespace stats
