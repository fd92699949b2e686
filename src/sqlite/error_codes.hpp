#pragma once
// The database wrapper's own codes, beside SQLITE_ERROR_CODE.

namespace sqlite {

inline constexpr const char* IDENTITY_MISMATCH = "identity_mismatch";  // the file SQLite opened is not the one checked
// The file is not a database, or its content is malformed: no retry will read it.
inline constexpr const char* DAMAGED = "damaged";

}  // namespace sqlite
