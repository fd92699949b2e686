#pragma once
// The start-up step that prepares the data folders.
#include <filesystem>
#include <string>

namespace queue {
class Queue;
}

namespace lib {

// Creates the application data folder (0700) and its queue folder, forces the queue
// folder to 0700 even when it already existed, and fills the folder slots of the account
// API and the run's retry queue. Never fails; a queue folder that cannot be made is logged.
void prepare_data_folders(const std::filesystem::path& app_data, queue::Queue& queue);

}  // namespace lib
