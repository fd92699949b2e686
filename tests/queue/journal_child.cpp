// A recording in a process of its own, for the crash test: journals `frames` frames of a
// known pattern, waits until they are all in the file, announces that with a ready file
// and then keeps recording until it is killed.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "queue/capture/capture.hpp"
#include "queue/queue.hpp"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  std::filesystem::path app = argv[1];
  const int frames = std::atoi(argv[2]);
  queue::Queue q{utils::real_clock()};
  q.init(app);
  queue::QueueItem item;
  item.id = *queue::new_id();
  item.operation_id = "op-crash";
  item.app_bundle_id = "com.apple.TextEdit";
  item.recorded_at = q.now_s();
  item.next_at = item.recorded_at + 5;
  item.last_error = "recording";
  auto journal = queue::capture::Capture::start(q, item);
  if (!journal) return 3;
  journal->allow();
  constexpr int FRAME = 1600;  // 100 ms
  std::vector<float> frame(FRAME);
  for (int n = 0; n < frames; ++n) {
    for (int i = 0; i < FRAME; ++i) frame[i] = static_cast<float>(((n * FRAME + i) % 200) - 100) / 100.0f;
    journal->push(frame);
  }
  auto pcm = q.folder().value() / (item.id + ".pcm");
  const off_t expected = static_cast<off_t>(frames) * FRAME * 2;
  for (;;) {
    struct stat st {};
    if (::stat(pcm.c_str(), &st) == 0 && st.st_size == expected) break;
    ::usleep(1000);
  }
  std::ofstream(app / "ready") << item.id;
  for (;;) ::pause();
}
