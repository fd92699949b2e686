#pragma once
// The text that paste-last pastes again: the newest completed history row's polished
// text, else its transcript; none when the history is empty, unreadable or holds only
// white space there. Any thread (reads the history database).
#include <optional>
#include <string>

namespace managers::history {
class HistoryManager;
}

namespace tray {

std::optional<std::string> latest_transcript(managers::history::HistoryManager& history);

}  // namespace tray
