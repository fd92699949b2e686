#pragma once
// The update commands behind the dispatch. set_update_downloaded is the dispatch's own (it
// stores into the flag the update checks share).
namespace bridge {
class Dispatcher;
}

namespace update_checks {

class UpdateChecks;

// `checks` must outlive the dispatcher's use.
void install_update_handlers(bridge::Dispatcher& dispatcher, UpdateChecks& checks);

}  // namespace update_checks
