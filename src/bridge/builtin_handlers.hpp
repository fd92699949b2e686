#pragma once
// The commands answered inside the dispatch itself rather than by a subsystem.
#include <atomic>

namespace bridge {

class Dispatcher;

// set_update_downloaded stores into `update_downloaded` (read by the update restart
// watcher, which must outlive the dispatcher); get_windows_microphone_permission_status
// answers its fixed record.
void install_builtin_handlers(Dispatcher& dispatcher, std::atomic<bool>& update_downloaded);

}  // namespace bridge
