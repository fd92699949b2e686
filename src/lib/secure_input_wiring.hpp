#pragma once
// Secure keyboard entry of the running app, created on first use: the shortcut subsystem
// needs it while the dictation parts are built, before set-up starts its monitor.
#include <memory>

namespace framework {
class App;
}
namespace secure_input {
struct Installed;
}
namespace shortcut {
class SecureInput;
}

namespace lib {

struct CoreDeps;

// Any thread, after the build; the first call creates the service.
shortcut::SecureInput& app_secure_input(framework::App& app, CoreDeps& deps);
// The service app_secure_input created; null before. Any thread.
std::shared_ptr<secure_input::Installed> secure_input_of(framework::App& app);
// secure_input::blocks_shortcuts of the service; false before it exists. Any thread.
bool secure_input_blocks_shortcuts(framework::App& app);

}  // namespace lib
