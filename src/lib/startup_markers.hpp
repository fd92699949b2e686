#pragma once
// The start-up steps that prepare the data folders.
#include <filesystem>
#include <optional>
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

// Removes what writes killed by an earlier run left in the data folder: the atomic
// writer's random-named temporaries and the extras' partial downloads. Runs first in
// set-up, while the single-instance lock is held and nothing of this run writes yet.
void remove_interrupted_writes(const std::optional<std::filesystem::path>& app_data);

}  // namespace lib
