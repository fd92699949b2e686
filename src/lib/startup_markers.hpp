#pragma once
// The start-up step that prepares the data folders.
#include <filesystem>
#include <string>

namespace api::unsettled {
class Book;
}
namespace queue {
class Queue;
}

namespace lib {

// Creates the application data folder (0700) and its queue folder, forces the queue
// folder to 0700 even when it already existed, and fills the folder slots of the run's
// unsettled book and retry queue. Never fails; a queue folder that cannot be made is logged.
void prepare_data_folders(const std::filesystem::path& app_data, queue::Queue& queue, api::unsettled::Book& unsettled);

}  // namespace lib
