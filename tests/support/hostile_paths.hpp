#pragma once
// What a user's disk may hold where the app expects its own file or folder: a named pipe,
// a link to something else, a folder, or a file the app may not read. Tests put one in
// place, run the app's call, and check the call ended and the thing was left as it was.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace test_support {

enum class Hostile { Pipe, Link, Folder, Unreadable };

inline constexpr Hostile ALL_HOSTILE[] = {Hostile::Pipe, Hostile::Link, Hostile::Folder, Hostile::Unreadable};

const char* hostile_name(Hostile kind);

// The user that unreadable files keep out (nobody): root reads every file, so a test of
// an unreadable file runs its call as this user.
inline constexpr uid_t UNPRIVILEGED_UID = 65534;

// What the app keeps at a path: one of its files, or one of its folders.
enum class Slot { File, Folder };

// Puts `kind` at `path` (its parent must exist). A link leads to a sibling
// "<name>.target": for a file slot a file with `bytes`, mode 0644, for a folder slot a
// folder (0755) holding a file "inside" with `bytes`, so that a chmod, a read or a write
// through the link shows. A folder holds that file "inside" too; an unreadable file holds
// `bytes` with mode 0.
void make_hostile(const std::filesystem::path& path, Hostile kind, Slot slot, const std::string& bytes = "kept");

// Empty when `path` still is what make_hostile left there (and a link's target is
// unchanged); else what changed.
std::string hostile_changes(const std::filesystem::path& path, Hostile kind, Slot slot,
                            const std::string& bytes = "kept");

// Runs `call` on a thread of its own and answers whether it returned within `limit`. When
// it did not, every pipe given is opened from the other side, so that a reader or writer
// stalled on one goes on and the test fails instead of hanging.
bool returns_in_time(const std::function<void()>& call, const std::vector<std::filesystem::path>& pipes,
                     std::chrono::seconds limit = std::chrono::seconds(20));

// Runs `check` in a child process as UNPRIVILEGED_UID; true when it returned true. The
// folders on the way must let that user through.
bool as_unprivileged_user(const std::function<bool()>& check);

}  // namespace test_support
