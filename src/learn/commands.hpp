#pragma once
// The learn commands in the app's dispatch: the pending list, a verdict on one suggestion
// and the switch itself.
#include "learn/learn.hpp"

namespace bridge {
class Dispatcher;
}

namespace learn {

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_learn_commands(bridge::Dispatcher& dispatcher, const LearnDeps& deps);

}  // namespace learn
