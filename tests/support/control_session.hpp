#pragma once
// A running app's control socket, read on a thread of its own so that every wait is
// bounded: requests are answered in order among the events the app sends meanwhile.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/child_process.hpp"

namespace test_support {

class ControlSession {
 public:
  explicit ControlSession(const std::filesystem::path& socket);
  ~ControlSession();
  ControlSession(const ControlSession&) = delete;
  ControlSession& operator=(const ControlSession&) = delete;

  bool connected() const { return client_.connected(); }
  // Sends the request with a fresh id and returns its answer; null when none came in time.
  nlohmann::json ask(nlohmann::json request, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Sends the request with a fresh id, which it returns, without waiting for the answer.
  int send(nlohmann::json request);
  // The answer carrying `id`; null when none came in time.
  nlohmann::json answer(int id, std::chrono::milliseconds limit = std::chrono::seconds(20));
  nlohmann::json invoke(const std::string& command, nlohmann::json args = nlohmann::json::object());
  // Waits until a line (of all seen so far and to come) satisfies `pred`.
  bool wait(const std::function<bool(const nlohmann::json&)>& pred,
            std::chrono::milliseconds limit = std::chrono::seconds(20));
  bool wait_event(const std::string& name, std::chrono::milliseconds limit = std::chrono::seconds(20));
  // Waits until the app closed the socket.
  bool wait_closed(std::chrono::milliseconds limit = std::chrono::seconds(20));
  // The payloads of every event of that name seen so far.
  std::vector<nlohmann::json> events(const std::string& name) const;
  // Every line the app sent so far, for a failing test's report.
  std::vector<nlohmann::json> lines() const;

 private:
  LineClient client_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<nlohmann::json> lines_;
  bool closed_ = false;
  int next_id_ = 0;
};

// The event's name, empty for answers and other lines.
std::string event_name(const nlohmann::json& line);

}  // namespace test_support
