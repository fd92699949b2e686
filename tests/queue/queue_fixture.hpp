/*
 * Gives queue tests a real on-disk queue whose time they control. QueueFixture initialises the
 * queue below a temporary folder, and its helpers then write, read, probe and age files in the
 * queue's folder directly, without going through the queue. item() builds records to save there,
 * and mode_of() reads back permission bits.
 */
#pragma once
// A fresh queue over a temporary application data folder, on a fake clock.
#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "queue/queue.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"

namespace queue_test {

inline constexpr std::int64_t T0 = 1'700'000'000;  // the fake clock's wall start, Unix seconds
inline const std::string ID_A = "0f8fad5b-d9cb-469f-a165-70867728950e";
inline const std::string ID_B = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
inline const std::string ID_C = "16fd2706-8baf-433b-82eb-8c7fada847da";

struct QueueFixture {
  // Declaration order matters: clock is built before q, which takes it, and tmp before dir, which
  // is derived from it.
  test_support::TempDir tmp;
  utils::FakeClock clock{utils::Clock::WallTime{std::chrono::seconds{T0}}};
  queue::Queue q{clock};
  std::filesystem::path dir = tmp.path() / "app" / "queue";

  QueueFixture() { q.init(tmp.path() / "app"); }

  std::filesystem::path file(const std::string& name) const { return dir / name; }
  void put(const std::string& name, const std::string& bytes) const {
    std::ofstream(file(name), std::ios::binary) << bytes;
  }
  std::string bytes(const std::string& name) const {
    std::ifstream in(file(name), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  bool exists(const std::string& name) const {
    // lstat looks at the name itself, so a dangling link also counts as existing.
    struct stat st {};
    return ::lstat(file(name).c_str(), &st) == 0;
  }
  // Sets a file's modification time `age_s` seconds before the fake clock's now.
  void age(const std::string& name, double age_s) const {
    // An age of 60.5 gives second T0 - 61 plus 500'000'000 ns; a negative age lies in the future.
    auto when = clock.wall_now().time_since_epoch() -
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(age_s));
    auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when).count();
    timespec times[2] = {{ns / 1'000'000'000, ns % 1'000'000'000}, {ns / 1'000'000'000, ns % 1'000'000'000}};
    ::utimensat(AT_FDCWD, file(name).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
};

inline unsigned mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

inline queue::QueueItem item(const std::string& id, std::int64_t recorded_at = T0) {
  queue::QueueItem it;
  it.id = id;
  it.recorded_at = recorded_at;
  // At T0 a default item is therefore not yet due.
  it.next_at = recorded_at + 5;
  return it;
}

}  // namespace queue_test
