#pragma once
// The notes screen's five commands in the app's dispatch.
#include "notes/notes.hpp"

namespace bridge {
class Dispatcher;
}

namespace notes {

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_notes_commands(bridge::Dispatcher& dispatcher, const NotesDeps& deps);

}  // namespace notes
