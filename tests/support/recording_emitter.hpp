#pragma once
// An event emitter that records every event (name, JSON payload) and can be told to
// fail. Thread-safe: background loops emit through it while the test reads.
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/commands.hpp"

namespace test_support {

class RecordingEmitter final : public settings::Emitter {
 public:
  utils::Result<void> emit(std::string_view event, std::string_view payload) override {
    std::lock_guard lock(mutex_);
    sent_.emplace_back(event, payload);
    if (fail_) return utils::fail("emit", "no window");
    return {};
  }
  std::vector<std::pair<std::string, std::string>> sent() const {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (auto& [name, payload] : sent()) out.push_back(name);
    return out;
  }
  void set_fail(bool fail) {
    std::lock_guard lock(mutex_);
    fail_ = fail;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> sent_;
  bool fail_ = false;
};

}  // namespace test_support
