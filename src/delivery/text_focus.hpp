#pragma once
// Whether the keys of a paste chord would reach something that takes text. A focused
// plain control (a button, a checkbox) would lose the keys or, worse, act on them, unless
// a text area behind it or a floating input window of another application really
// receives them. Whenever it cannot decide, the answer is paste.
namespace platform {
struct Desktop;
}

namespace delivery {

// Main thread. True: paste; false: no text field.
bool text_focus_test(const platform::Desktop& desktop);

}  // namespace delivery
