#pragma once
// The statistics' commands for the pages.
#include "stats/stats.hpp"

namespace bridge {
class Dispatcher;
}

namespace stats {

// get_dictation_summary, get_stats_line and reset_dictation_stats; `deps` outlives the
// dispatcher.
void install_stats_commands(bridge::Dispatcher& dispatcher, const StatsDeps& deps);

}  // namespace stats
