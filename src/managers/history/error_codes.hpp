#pragma once
// The codes the history store answers with beside the shared ones (utils/error_codes.hpp)
// and SQLite's. The texts reach the pages unchanged.

namespace managers::history {

inline constexpr const char* INVALID_DATABASE = "invalid_database";  // not a history file we may open
inline constexpr const char* SECURE_DELETE = "secure_delete";        // secure deletion cannot be switched on
inline constexpr const char* DAMAGED_SCHEMA = "damaged_schema";      // a schema version no build wrote
inline constexpr const char* NEWER_SCHEMA = "newer_schema";          // written by a newer build
inline constexpr const char* BUSY = "busy";                          // a cleanup could not finish its checkpoint
inline constexpr const char* INVALID_QUERY = "invalid_query";        // search text with a NUL character
inline constexpr const char* NO_ROWS = "no_rows";                    // a row that must be there is not
inline constexpr const char* INVALID_RECORDING_FILENAME = "invalid_recording_filename";
inline constexpr const char* INVALID_RECORDING_FILE = "invalid_recording_file";  // an entry that is not a regular file

}  // namespace managers::history
