#pragma once
// The database wrapper's own codes, beside SQLITE_ERROR_CODE.

namespace sqlite {

inline constexpr const char* IDENTITY_MISMATCH = "identity_mismatch";  // the file SQLite opened is not the one checked

}  // namespace sqlite
