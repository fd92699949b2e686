#pragma once
// The lock-free single-producer, single-consumer ring of mono float samples between the
// real-time input callback (producer) and the capture worker (consumer). Each end
// publishes its own position with a release store and reads the other's with an acquire
// load; nothing else is shared. Positions count samples since creation and are reduced
// modulo the capacity only to index the storage.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace audio_toolkit::audio {

// Up to two contiguous pieces of the ring; the second is empty unless the range wraps.
struct RingRuns {
  std::span<float> first;
  std::span<float> second;
  std::size_t size() const { return first.size() + second.size(); }
};

struct RingStorage;

// The writing end. Used by exactly one thread at a time (the real-time callback).
class RingProducer {
 public:
  RingProducer() = default;
  // Free slots; refreshes the cached read position (one acquire load).
  std::size_t free_slots();
  // The next `count` free slots (count ≤ the last free_slots()).
  RingRuns reserve(std::size_t count);
  // Publishes `count` written slots at once (one release store).
  void commit(std::size_t count);
  std::size_t capacity() const;

 private:
  friend class CaptureRing;
  explicit RingProducer(std::shared_ptr<RingStorage> storage) : storage_(std::move(storage)) {}
  std::shared_ptr<RingStorage> storage_;
  std::uint64_t write_ = 0;
  std::uint64_t cached_read_ = 0;
};

// The reading end. Used by exactly one thread at a time (the capture worker).
class RingConsumer {
 public:
  RingConsumer() = default;
  std::size_t available();  // one acquire load
  // The oldest `count` samples (count ≤ the last available()).
  RingRuns peek(std::size_t count);
  void release(std::size_t count);  // one release store
  std::size_t capacity() const;

 private:
  friend class CaptureRing;
  explicit RingConsumer(std::shared_ptr<RingStorage> storage) : storage_(std::move(storage)) {}
  std::shared_ptr<RingStorage> storage_;
  std::uint64_t read_ = 0;
};

class CaptureRing {
 public:
  // Allocates the storage and writes every slot once (zeros, published, then read back
  // and released) so that the real-time callback never faults a page. The ring starts
  // empty. capacity ≥ 1.
  static std::pair<RingProducer, RingConsumer> create(std::size_t capacity);
};

}  // namespace audio_toolkit::audio
