/*
 * Runs the launch protocol with a real lock file and socket in a temporary folder. Acquire returns
 * a role and an instance: the caller becomes the primary, or it hands its arguments to the
 * primary, whose callback answers whether it takes them. A refused launch waits until the lock is
 * free. What the callbacks record is guarded by a mutex and awaited through a condition variable,
 * so the tests do not depend on the thread a callback runs on.
 */
#include "framework/single_instance.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "framework/error_codes.hpp"
#include "support/temp_dir.hpp"

namespace {

using framework::HandOver;
using framework::SingleInstance;

TEST(SingleInstance, ASecondLaunchHandsItsArgumentsToTheFirst) {
  test_support::TempDir dir;
  auto folder = dir.path() / "instance";
  std::mutex mutex;
  std::condition_variable cv;
  std::vector<HandOver> received;
  // The callback holds references to the mutex, the condition variable and the list. They are
  // declared before the instance, so they are destroyed after it.
  auto first = SingleInstance::acquire(folder, {{"mirn"}, "/"}, [&](const HandOver& h) {
    std::lock_guard lock(mutex);
    received.push_back(h);
    cv.notify_all();
    return true;
  });
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first, SingleInstance::Role::Primary);
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type bits that st_mode also carries. The folder did not exist before,
  // so acquire made it with access for its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Text outside ASCII and a different working folder show that both belong to the new launch and
  // arrive unchanged.
  auto second = SingleInstance::acquire(folder, {{"mirn", "--flag", "ไทย"}, "/home/x"}, [](const HandOver&) { return true; });
  ASSERT_TRUE(second);
  EXPECT_EQ(second->first, SingleInstance::Role::HandedOver);
  std::unique_lock lock(mutex);
  // The predicate covers a callback that ran before the wait began. The ten seconds are only a
  // bound after which the test fails instead of hanging.
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return !received.empty(); }));
  EXPECT_EQ(received[0].arguments, (std::vector<std::string>{"mirn", "--flag", "ไทย"}));
  EXPECT_EQ(received[0].working_folder, "/home/x");
  // The callback takes this same mutex, so it is given up before the instance is shut down.
  lock.unlock();

  // Release frees the lock while the object still exists, so the third launch can become primary
  // within the same process.
  first->second->release();
  auto third = SingleInstance::acquire(folder, {{"mirn"}, "/"}, [](const HandOver&) { return true; });
  ASSERT_TRUE(third);
  EXPECT_EQ(third->first, SingleInstance::Role::Primary);
}

// A launch the running instance does not take (its app is quitting) waits for the lock
// and becomes the running instance once the old one is gone.
TEST(SingleInstance, ALaunchNotTakenStartsOnceTheRunningInstanceIsGone) {
  test_support::TempDir dir;
  auto folder = dir.path() / "instance";
  std::mutex mutex;
  std::condition_variable cv;
  int offered = 0;
  auto first = SingleInstance::acquire(folder, {{"mirn"}, "/"}, [&](const HandOver&) {
    std::lock_guard lock(mutex);
    ++offered;
    cv.notify_all();
    return false;
  });
  ASSERT_TRUE(first);
  // This acquire blocks until the lock is free, so it needs its own thread. A deferred task would
  // start only at get, and the wait for the offer below would time out.
  auto second = std::async(std::launch::async, [&] {
    return SingleInstance::acquire(folder, {{"mirn"}, "/"}, [](const HandOver&) { return true; });
  });
  {
    std::unique_lock lock(mutex);
    // The test asks for at least one offer, not exactly one, so a waiting launch may offer itself
    // again.
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return offered > 0; }));
  }
  // Shutdown has two steps: after stop_taking the socket file is gone, and after release the
  // waiting launch can finish as the primary.
  first->second->stop_taking();
  EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
  first->second->release();
  auto started = second.get();
  ASSERT_TRUE(started) << started.error().detail;
  EXPECT_EQ(started->first, SingleInstance::Role::Primary);
}

// After the app is gone the lock stays taken until the process ends; nobody listens any
// more.
TEST(SingleInstance, HeldUntilExitTheLockOutlivesTheInstance) {
  test_support::TempDir dir;
  auto folder = dir.path() / "instance";
  auto first = SingleInstance::acquire(folder, {{"mirn"}, "/"}, [](const HandOver&) { return true; });
  ASSERT_TRUE(first);
  // This has to come before the object is destroyed, since it decides what its destruction leaves
  // behind: the socket goes, the lock stays.
  first->second->hold_until_exit();
  first->second.reset();
  EXPECT_FALSE(std::filesystem::exists(folder / "instance.sock"));
  // An flock lock belongs to the open file, not to the process. A second open in this process
  // therefore conflicts just as a new launch would, and LOCK_NB turns the wait into an error.
  const int probe = ::open((folder / "instance.lock").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "a new launch would have started beside the old process";
  ::close(probe);
}

TEST(SingleInstance, RefusesAFolderOthersCanEnter) {
  test_support::TempDir dir;
  auto folder = dir.path() / "open";
  ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
  // The mode given to mkdir is narrowed by the umask, so chmod sets exactly 0755. Acquire must
  // refuse such a folder.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  auto taken = SingleInstance::acquire(folder, {{"mirn"}, "/"}, [](const HandOver&) { return true; });
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().code, framework::UNSAFE);
}

TEST(SingleInstance, FolderNameHangsOffTheAppDataPath) {
  ::setenv("XDG_RUNTIME_DIR", "/run/user/1000", 1);
  // Both paths end in the same name, so the difference must come from the rest of the path.
  auto a = framework::instance_folder("/home/a/Library/Application Support/app.mirn.mac");
  auto b = framework::instance_folder("/home/b/Library/Application Support/app.mirn.mac");
  EXPECT_NE(a, b);
  EXPECT_EQ(a.parent_path(), "/run/user/1000");
  // The prefix has 13 characters and the suffix 16, which makes 29 whatever the length of the data
  // path.
  EXPECT_EQ(a.filename().string().size(), std::string("app.mirn.mac-").size() + 16);
  ::unsetenv("XDG_RUNTIME_DIR");
  // Without the runtime folder variable the parent is /tmp. The prefix stays the same even for
  // "/x", so it is fixed and not taken from the path.
  EXPECT_TRUE(framework::instance_folder("/x").string().starts_with("/tmp/app.mirn.mac-"));
}

}  // namespace

// Pages and logs receive these bytes; a renamed constant must not change them.
TEST(FrameworkErrorCodes, KeepTheirTexts) {
  EXPECT_STREQ(framework::INVALID_EVENT, "invalid_event");
  EXPECT_STREQ(framework::UNSAFE, "unsafe");
}
