/*
 * A reader thread parses each line from the socket, appends it to a shared list under the mutex
 * and wakes the waiters. Requests are sent from the calling thread, and every wait searches the
 * list from its start, so an answer that arrived before the wait began is still found.
 */
#include "support/control_session.hpp"

namespace test_support {

using nlohmann::json;

std::string event_name(const json& line) {
  if (!line.is_object()) return {};
  auto found = line.find("event");
  return found != line.end() && found->is_string() ? found->get<std::string>() : std::string();
}

ControlSession::ControlSession(const std::filesystem::path& socket) : client_(socket) {
  reader_ = std::thread([this] {
    for (;;) {
      std::string line = client_.read_line();
      // Locked only after the blocking read, so other threads can use the list meanwhile.
      std::lock_guard lock(mutex_);
      if (line.empty()) {
        closed_ = true;
        changed_.notify_all();
        return;
      }
      // Parses without exceptions: a bad line is stored as a discarded value, where a throw would
      // end the process from this thread.
      lines_.push_back(json::parse(line, nullptr, false));
      changed_.notify_all();
    }
  });
}

// The app may outlive the session: ending the connection ends the reader.
ControlSession::~ControlSession() {
  // Must come before join(), or the reader could stay blocked in its read.
  client_.shut_down();
  reader_.join();
}

json ControlSession::ask(json request, std::chrono::milliseconds limit) {
  return answer(send(std::move(request)), limit);
}

int ControlSession::send(json request) {
  int id = 0;
  {
    std::lock_guard lock(mutex_);
    id = ++next_id_;
  }
  request["id"] = id;
  client_.send(request.dump());
  return id;
}

json ControlSession::answer(int id, std::chrono::milliseconds limit) {
  json answer;
  (void)wait(
      [&](const json& line) {
        // The caller's limit also covers answers that came earlier, as all stored lines are
        // tested.
        if (line.is_object() && line.contains("id") && line["id"] == id) answer = line;
        return !answer.is_null();
      },
      limit);
  return answer;
}

json ControlSession::invoke(const std::string& command, json args) {
  return ask({{"invoke", command}, {"args", std::move(args)}});
}

// `pred` runs with the mutex held, so it must not call methods of this session that lock it.
bool ControlSession::wait(const std::function<bool(const json&)>& pred, std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  // Kept across wake-ups, so each line is tested once per wait.
  std::size_t seen = 0;
  bool found = false;
  changed_.wait_for(lock, limit, [&] {
    for (; seen < lines_.size(); ++seen) {
      if (pred(lines_[seen])) {
        found = true;
        return true;
      }
    }
    // Reached after all stored lines were tested, so a match that came just before the close still
    // counts.
    return closed_;
  });
  return found;
}

bool ControlSession::wait_event(const std::string& name, std::chrono::milliseconds limit) {
  return wait([&](const json& line) { return event_name(line) == name; }, limit);
}

bool ControlSession::wait_closed(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return closed_; });
}

std::vector<json> ControlSession::events(const std::string& name) const {
  std::lock_guard lock(mutex_);
  std::vector<json> out;
  for (const auto& line : lines_) {
    if (event_name(line) == name) out.push_back(line["payload"]);
  }
  return out;
}

std::vector<json> ControlSession::lines() const {
  std::lock_guard lock(mutex_);
  return {lines_.begin(), lines_.end()};
}

}  // namespace test_support
