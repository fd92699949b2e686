#pragma once
// The invoke transport: a named command from a page with JSON arguments, the label of
// the window whose view sent it, and a reply that answers the page exactly once.
#include <functional>
#include <memory>
#include <string>

namespace platform {
class AppLoop;
}

namespace framework {

// Copyable; all copies share one answer. resolve/reject may be called from any thread:
// the answer travels to the page on the main thread. Later answers are ignored.
class Reply {
 public:
  using Send = std::function<void(bool resolved, const std::string& value_json)>;
  Reply(platform::AppLoop& loop, Send send);

  void resolve(std::string value_json) const;
  void reject(std::string value_json) const;
  bool answered() const;

 private:
  struct State;
  void answer(bool resolved, std::string value_json) const;
  std::shared_ptr<State> state_;
};

struct Invoke {
  std::string label;
  std::string name;
  std::string args_json;
  Reply reply;
};

using InvokeHandler = std::function<void(Invoke)>;

// The JSON text of a string value (invalid UTF-8 replaced).
std::string json_string(const std::string& text);

}  // namespace framework
