#pragma once
// Shared objects of the application, one per type. Every object registered here is
// shared by the container and whoever looks it up; registering a type again keeps the
// first object. Thread-safe.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace framework {

class StateContainer {
 public:
  // True when the object was stored, false when the type already had one.
  template <typename T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  template <typename T>
  std::shared_ptr<T> try_get() const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(std::type_index(typeid(T)));
    if (it == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(it->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace framework
