#include "pipeline/live.hpp"

#include "api/records.hpp"

namespace pipeline {

FinishWaiters::Entry::Entry(FinishWaiters& list, std::shared_ptr<utils::Notifier> wake)
    : list_(list), wake_(std::move(wake)) {
  {
    std::lock_guard lock(list_.mutex_);
    list_.waiting_.push_back(wake_);
  }
  list_.changed_.notify_all();
}

FinishWaiters::Entry::~Entry() {
  std::lock_guard lock(list_.mutex_);
  std::erase(list_.waiting_, wake_);
}

void FinishWaiters::wake_all() {
  std::vector<std::shared_ptr<utils::Notifier>> waiting;
  {
    std::lock_guard lock(mutex_);
    waiting = waiting_;
  }
  // Shared copies: a waiter that wakes and ends meanwhile leaves its notifier alive here.
  for (const auto& wake : waiting) wake->notify_one();
}

bool FinishWaiters::wait_for_waiting(std::size_t count, std::chrono::milliseconds limit) const {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [&] { return waiting_.size() >= count; });
}

bool LiveState::is_live(std::uint64_t gen) {
  std::lock_guard lock(live_mutex);
  return LIVE && LIVE->gen == gen;
}

namespace {

std::uint64_t whole_ms(utils::Clock::Instant from, utils::Clock::Instant to) {
  if (to <= from) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count());
}

}  // namespace

std::optional<std::uint64_t> ms_after(std::optional<utils::Clock::Instant> later, utils::Clock::Instant start) {
  if (!later) return std::nullopt;
  return whole_ms(start, *later);
}

std::optional<std::uint64_t> ms_until_now(std::optional<utils::Clock::Instant> earlier, utils::Clock::Instant now) {
  if (!earlier) return std::nullopt;
  return whole_ms(*earlier, now);
}

std::optional<std::string> min_version_of(const std::optional<api::Me>& me) {
  // The service leaves the minimum out when it has none; an empty text never reads as a
  // version, so it is no minimum either.
  if (!me || me->min_version.empty()) return std::nullopt;
  return me->min_version;
}

}  // namespace pipeline
