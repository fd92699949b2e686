#include "telemetry/events.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace telemetry {

utils::SetOnce<std::filesystem::path> DIR;
utils::Notifier FLUSH;

namespace {

constexpr std::size_t WAKE_AT = 20;
constexpr auto UPLOAD_PERIOD = std::chrono::seconds(60);

std::mutex buffer_mutex;
std::vector<Event> buffer;
std::atomic<std::uint64_t> passes{0};

}  // namespace

void event(Event e) {
  std::size_t size = 0;
  {
    std::lock_guard lock(buffer_mutex);
    buffer.push_back(std::move(e));
    size = buffer.size();
  }
  if (size >= WAKE_AT) FLUSH.notify_one();
}

std::vector<Event> buffered() {
  std::lock_guard lock(buffer_mutex);
  return buffer;
}

void once(const std::string& key, Event e) {
  auto dir = DIR.get();
  if (!dir) return;
  auto marker = *dir / ("telemetry." + key);
  // O_EXCL makes the marker's creation the test, so two starts cannot both record.
  int fd = ::open(marker.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ::close(fd);
  event(std::move(e));
}

runtime::Task<void> upload_loop(utils::Clock& clock) {
  for (;;) {
    (void)co_await runtime::with_timeout(runtime::notified(FLUSH), UPLOAD_PERIOD, clock);
    // Nothing is sent until the uploader lands, so the events stay buffered.
    passes.fetch_add(1);
  }
}

std::uint64_t upload_passes() {
  return passes.load();
}

}  // namespace telemetry
