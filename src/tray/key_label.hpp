#pragma once
// The dictation key as the tray's status line names it: "Right ⌥", "⌥ ขวา", "⌃ ⇧ Space".
#include <string>
#include <string_view>

namespace tray {

// `binding` is the stored shortcut text of the transcribe binding; text that does not
// parse is shown as it is. Thai sides when `language` starts with "th".
std::string key_label(std::string_view binding, std::string_view language);

}  // namespace tray
