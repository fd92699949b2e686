#pragma once
// A process-wide slot written once and read from any thread afterwards; later writes are
// refused, so the first writer wins.
#include <mutex>
#include <optional>

namespace utils {

template <typename T>
class SetOnce {
 public:
  // True when this call stored the value.
  bool set(T value) {
    std::lock_guard lock(mutex_);
    if (value_) return false;
    value_ = std::move(value);
    return true;
  }
  // A copy of the value; nullopt while unset.
  std::optional<T> get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<T> value_;
};

}  // namespace utils
