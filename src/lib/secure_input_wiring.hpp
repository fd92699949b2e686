#pragma once
// Secure keyboard entry of the running app, created on first use: the shortcut subsystem
// needs it while the dictation parts are built, before set-up starts its monitor.
namespace framework {
class App;
}
namespace shortcut {
class SecureInput;
}

namespace lib {

struct CoreDeps;

// Any thread, after the build; the first call creates the service.
shortcut::SecureInput& app_secure_input(framework::App& app, CoreDeps& deps);

}  // namespace lib
