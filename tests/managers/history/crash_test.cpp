// A process killed in the middle of a burst of writes leaves a database that opens,
// passes its integrity check and keeps every row it reported as saved.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "managers/history/history_fixture.hpp"

namespace {

using history_test::Env;

TEST(HistoryCrash, KilledWriterLeavesAConsistentFile) {
  Env env;
  ASSERT_TRUE(env.start());
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipe_fds[0]);
    auto m = managers::history::HistoryManager::create(env.app_data);
    if (!m) ::_exit(2);
    for (int i = 0;; ++i) {
      auto saved = (*m)->save_entry("mirn-1.wav", std::string(2000, 'a' + i % 26), true, std::nullopt, std::nullopt);
      if (!saved) ::_exit(3);
      if (i % 3 == 0) (void)(*m)->update_transcription(saved->id, "แก้ไขแล้ว", std::string("x"), std::nullopt);
      if (i % 5 == 0) (void)(*m)->delete_entry(saved->id - 1);
      char done = 1;
      if (::write(pipe_fds[1], &done, 1) != 1) ::_exit(4);
    }
  }
  ::close(pipe_fds[1]);
  // Let the writer report a hundred commits, then kill it without warning.
  int reported = 0;
  char byte;
  while (reported < 100 && ::read(pipe_fds[0], &byte, 1) == 1) ++reported;
  ASSERT_EQ(::kill(child, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::close(pipe_fds[0]);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped on its own: " << WEXITSTATUS(status);
  EXPECT_EQ(reported, 100);

  // The next start opens the file and finds at least the rows reported before the kill.
  auto m = env.start();
  ASSERT_TRUE(m);
  auto page = m->get_entries_page(std::nullopt, std::nullopt);
  ASSERT_TRUE(page);
  EXPECT_GE(page->entries.size(), 100u - 100u / 5);
  // The fixture checks the file's integrity as it ends.
}

}  // namespace
