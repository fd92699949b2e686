#pragma once
// The dictation commands behind the dispatch.
namespace bridge {
class Dispatcher;
}

namespace actions {

struct Context;

// `ctx` must outlive the dispatcher's use.
void install_dictation_handlers(bridge::Dispatcher& dispatcher, Context& ctx);

}  // namespace actions
