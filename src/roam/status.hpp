#pragma once
// What the main window's pet settings show: whether the pet is out, off and why, hidden
// and why, paused until when, whether there is room, whether the microphone rule works
// here, and the two coding-agent hook snippets.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "roam/brain/types.hpp"
#include "roam/place/perimeter.hpp"

namespace roam {

struct PetRoamStatus {
  bool supported = false;
  bool roaming = false;
  std::optional<brain::Off> off;
  std::optional<place::NoRoom> no_room;
  std::optional<brain::Hidden> hidden;
  std::optional<std::uint64_t> snoozed_until_ms;
  bool mic_rule = false;
  std::string hook_claude;
  std::string hook_codex;
  bool hook_seen = false;
  bool operator==(const PetRoamStatus&) const = default;
};

// The compact JSON object, keys in the record's order; `snoozed_until_ms` left out when
// absent.
std::string to_json(const PetRoamStatus& status);

// The signal folder as the hook commands spell it: "$HOME/…" when it lies under `home`,
// else the whole path; empty without a folder.
std::string hook_folder_text(const std::optional<std::filesystem::path>& folder,
                             const std::optional<std::string>& home);
// The Claude Code settings block and the Codex configuration line that touch the markers
// in the folder. The folder is escaped for a double-quoted shell word, then the command
// for the JSON or TOML string around it.
std::string hook_claude(std::string_view folder_text);
std::string hook_codex(std::string_view folder_text);

// PET_STATUS: the pet thread's latest record. Any thread.
class StatusSlot {
 public:
  PetRoamStatus get() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // Stores the record; answers whether it differed from the stored one.
  bool store(PetRoamStatus status) {
    std::lock_guard lock(mutex_);
    bool changed = !(status == status_);
    status_ = std::move(status);
    return changed;
  }

 private:
  mutable std::mutex mutex_;
  PetRoamStatus status_;
};

}  // namespace roam
