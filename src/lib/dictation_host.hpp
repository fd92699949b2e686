#pragma once
// The running app as the dictation's host: the capsule and tray, the pages, the shell,
// delivery, the coordinator, local data and the statistics, joined here so that the
// pipeline itself knows none of them.
#include <functional>
#include <memory>

namespace actions {
struct Context;
}
namespace framework {
class App;
}
namespace pipeline {
class Host;
}

namespace lib {

// `context` answers the dictation context (built after the pipeline; used only once a
// dictation runs). The app is borrowed for the run.
std::unique_ptr<pipeline::Host> make_dictation_host(framework::App& app, std::function<actions::Context&()> context);

}  // namespace lib
