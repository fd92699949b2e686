/*
 * Carries samples from one writing thread to one reading thread without a lock. The producer asks
 * for free slots, fills the spans it reserves and commits them; the consumer asks what is
 * available, reads the spans and releases them. Positions only grow, so their difference is the
 * fill level and a full ring is never mistaken for an empty one.
 */
#include "audio_toolkit/audio/capture_ring.hpp"

#include <algorithm>
#include <cstdlib>

#include "logging/log.hpp"

namespace audio_toolkit::audio {

struct RingStorage {
  explicit RingStorage(std::size_t n) : capacity(n), slots(new float[n]) {}
  const std::size_t capacity;
  const std::unique_ptr<float[]> slots;
  // Separate cache lines: the two ends write them from different threads.
  alignas(64) std::atomic<std::uint64_t> write_pos{0};
  alignas(64) std::atomic<std::uint64_t> read_pos{0};

  // With capacity 8, from 14 and count 5, start is 6, so first covers slots 6 and 7 and second the
  // 3 slots from 0.
  RingRuns runs(std::uint64_t from, std::size_t count) const {
    std::size_t start = from % capacity;
    std::size_t first = std::min(count, capacity - start);
    return {{slots.get() + start, first}, {slots.get(), count - first}};
  }
};

std::size_t RingProducer::free_slots() {
  cached_read_ = storage_->read_pos.load(std::memory_order_acquire);
  return storage_->capacity - static_cast<std::size_t>(write_ - cached_read_);
}

RingRuns RingProducer::reserve(std::size_t count) { return storage_->runs(write_, count); }

void RingProducer::commit(std::size_t count) {
  write_ += count;
  // Release order makes the samples visible before the new position, so the slots must be filled
  // before this call.
  storage_->write_pos.store(write_, std::memory_order_release);
}

std::size_t RingProducer::capacity() const { return storage_->capacity; }

std::size_t RingConsumer::available() {
  return static_cast<std::size_t>(storage_->write_pos.load(std::memory_order_acquire) - read_);
}

RingRuns RingConsumer::peek(std::size_t count) { return storage_->runs(read_, count); }

void RingConsumer::release(std::size_t count) {
  read_ += count;
  // From here the producer may overwrite the slots, so spans from peek() must no longer be read.
  storage_->read_pos.store(read_, std::memory_order_release);
}

std::size_t RingConsumer::capacity() const { return storage_->capacity; }

std::pair<RingProducer, RingConsumer> CaptureRing::create(std::size_t capacity) {
  // At least 1, because runs() takes a remainder by the capacity.
  auto storage = std::make_shared<RingStorage>(std::max<std::size_t>(capacity, 1));
  RingProducer producer(storage);
  RingConsumer consumer(storage);
  std::size_t free = producer.free_slots();
  if (free != storage->capacity) {
    LOG_ERROR("new audio ring has its full capacity available");
    std::abort();
  }
  auto w = producer.reserve(free);
  std::fill(w.first.begin(), w.first.end(), 0.0f);
  std::fill(w.second.begin(), w.second.end(), 0.0f);
  producer.commit(free);
  consumer.release(consumer.available());
  return {std::move(producer), std::move(consumer)};
}

}  // namespace audio_toolkit::audio
