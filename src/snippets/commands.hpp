#pragma once
// The snippet editor's two commands in the app's dispatch.
#include "snippets/snippets.hpp"

namespace bridge {
class Dispatcher;
}

namespace snippets {

// Set-up, once; `deps` outlives the dispatcher's use of it.
void install_snippets_commands(bridge::Dispatcher& dispatcher, const SnippetsDeps& deps);

}  // namespace snippets
