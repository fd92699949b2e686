#pragma once
// The user's local stores in the run (notes, snippets, learned corrections): their
// commands, and the parts the dictation reaches at its end.
#include <memory>

namespace bridge {
class Dispatcher;
}
namespace commands::local_data {
struct LocalDataParts;
}
namespace framework {
class App;
}
namespace utils {
class Clock;
}

namespace lib {

// Installs the stores' commands and registers their parts for the run; a learn notice goes
// to the capsule. Set-up, main thread, once.
void install_local_data(framework::App& app, bridge::Dispatcher& dispatcher, utils::Clock& clock);

// The parts install_local_data registered; null before. Any thread.
std::shared_ptr<commands::local_data::LocalDataParts> local_data(framework::App& app);

}  // namespace lib
