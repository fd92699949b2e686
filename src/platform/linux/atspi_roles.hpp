#pragma once
// AT-SPI roles in the role names the delivery code knows. Kept apart from the bus code
// so the table reads at a glance.
#include <string>

namespace platform::linux_impl {

struct AtspiTraits {
  bool editable = false;     // the state set holds "editable"
  bool single_line = false;  // the state set holds "single line"
  bool has_text = false;     // the element offers the text interface
};

// `role` is an AtspiRole value.
std::string ax_role_name(int role, const AtspiTraits& traits);
// "AXSecureTextField" for password text, else empty.
std::string ax_subrole_name(int role);

}  // namespace platform::linux_impl
