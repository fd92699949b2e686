#pragma once
// Cancelling whatever dictation runs and returning the app to idle: the one place that
// knows every piece a running dictation touches, reset in a fixed order.
#include <optional>
#include <vector>

namespace framework {
class App;
}

namespace lib {

// Any thread. Answers the samples recorded so far (mono float at 16 kHz) when a recording
// was running and its recorder gave them; a second cancel right after answers nothing.
std::optional<std::vector<float>> cancel_and_take_samples(framework::App& app);

// cancel_and_take_samples, discarding the samples.
void cancel_current_operation(framework::App& app);

}  // namespace lib
