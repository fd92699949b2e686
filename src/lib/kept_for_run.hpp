#pragma once
// Objects a module's install hands back for the whole run (the parts its commands borrow):
// the assembly keeps them in the app's state, which outlives every command and thread.
#include <memory>

namespace framework {
class App;
}

namespace lib {

// Keeps `object` until the app goes. Any thread.
void keep_for_run(framework::App& app, std::shared_ptr<void> object);

}  // namespace lib
