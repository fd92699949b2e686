#pragma once
// The codes of the start-up failures that end the process.

namespace lib {

inline constexpr const char* HISTORY_MANAGER = "history_manager";  // the history store did not open
inline constexpr const char* THREAD = "thread";                    // a loop could not get its thread
inline constexpr const char* CONFIG = "config";                    // MIRN_PLATFORM names neither set

}  // namespace lib
