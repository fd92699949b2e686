#pragma once
// Puts one piece of text into the application in front of the user by the paste method
// the user chose: a clipboard paste with a synthesised chord (with read receipts when
// reliable paste is on), direct typing, the external script, or nothing; plus the
// trailing space, the auto-submit key and the optional copy left on the clipboard.
#include <expected>
#include <memory>
#include <string>

#include "delivery/destination.hpp"

namespace delivery {
struct Core;
}

namespace delivery::clipboard {

inline constexpr const char* SYNTH_NOT_INITIALISED = "Input simulator state not initialized";

// Main thread. Errors are the texts the delivery decision logs and shows.
[[nodiscard]] std::expected<void, std::string> paste_transcript(const std::shared_ptr<delivery::Core>& core,
                                                                std::string text, bool is_last,
                                                                const delivery::PasteTarget& target);

}  // namespace delivery::clipboard
