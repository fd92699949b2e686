#pragma once
// Texts of the Accessibility watchdog that users see.
#include <string_view>

namespace ax {

// The system notification when the grant is withdrawn.
inline constexpr std::string_view AX_REVOKED_NOTICE =
    "มิรนยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์ Accessibility ให้ mirn อีกครั้ง";

}  // namespace ax
