#pragma once
// The dictation commands behind the dispatch.
namespace actions {
struct Context;
}
namespace bridge {
class Dispatcher;
}

namespace lib {

// `ctx` must outlive the dispatcher's use.
void install_dictation_handlers(bridge::Dispatcher& dispatcher, actions::Context& ctx);

}  // namespace lib
