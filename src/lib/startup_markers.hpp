#pragma once
// The start-up steps that prepare the data folders and record how the previous run ended.
#include <filesystem>
#include <string>

namespace lib {

// Creates the application data folder (0700) and its queue folder, forces the queue
// folder to 0700 even when it already existed, and fills the folder slots of the account
// API and the retry queue. Never fails; a queue folder that cannot be made is logged.
void prepare_data_folders(const std::filesystem::path& app_data);

// The crash hook, the run marker (the previous run's unclean end becomes an event), the
// telemetry folder slot and the first-launch event, in that order.
void start_telemetry(const std::filesystem::path& app_data, const std::string& version);

}  // namespace lib
