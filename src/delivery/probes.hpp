#pragma once
// The accessibility probes run on the blocking pool while the user speaks: which field
// has the focus (asking Chromium-family and Electron applications to build their tree
// first when they report none), and the text before the caret for the polish context.
#include <optional>
#include <string>

#include "delivery/destination.hpp"

namespace delivery {
struct Core;
}

namespace delivery {

inline constexpr const char* CHROMIUM_FAMILY[] = {
    "com.google.Chrome",         "com.microsoft.edgemac",   "com.brave.Browser",     "company.thebrowser.Browser",
    "com.vivaldi.Vivaldi",       "com.operasoftware.Opera", "org.chromium.Chromium",
};
bool is_chromium_family(const std::string& bundle_id);

// Blocks for up to about 300 ms; fills the slot once.
void capture_destination(delivery::Core& core, const CapturedDestination& captured);

// At most 300 characters before the caret of the captured field.
std::optional<std::string> capture_context(delivery::Core& core, const CapturedDestination& captured);

}  // namespace delivery
