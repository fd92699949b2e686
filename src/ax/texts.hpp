#pragma once
// Texts of the Accessibility watchdog that users see.
// A `capsule:` note names the buddy's face for a text and the piece of it the capsule
// matches; scripts/gen_notice_table.py writes the capsule's table from these notes.
#include <string_view>

namespace ax {

// The system notification when the grant is withdrawn.
// capsule: face oops "ยังใช้ในแอปอื่นไม่ได้"
inline constexpr std::string_view AX_REVOKED_NOTICE =
    "มิรนยังใช้ในแอปอื่นไม่ได้ — เปิดสิทธิ์ Accessibility ให้ mirn อีกครั้ง";

}  // namespace ax
