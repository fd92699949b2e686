#pragma once
// The command dispatch: every application invoke a page sends arrives here, is matched
// by exact name against the catalogue, checked against the window grants and handed,
// with its answer, to the command's handler: synchronous commands on the invoking (main)
// thread, asynchronous ones as tasks on the runtime.
#include <array>
#include <functional>

#include "bridge/call.hpp"
#include "bridge/command_id.hpp"

namespace bridge {

// Runs one command: reads its arguments (rejecting at the first that fails), does the
// work and answers through the call exactly once, from any thread.
using Handler = std::function<void(Call call)>;
// Puts work on the asynchronous runtime; any thread.
using Spawn = std::function<void(std::function<void()> work)>;

class Dispatcher {
 public:
  // Every command starts with a handler that rejects with "not_implemented".
  explicit Dispatcher(Spawn spawn);

  // Replaces a command's handler. During set-up, before the first invoke.
  void set(CommandId id, Handler handler);

  // False when the name is no command: the request is dropped unanswered. Otherwise the
  // request belongs to the handler (or is rejected for a window without the grant) and,
  // for an asynchronous command, is answered after this returns.
  bool invoke_dispatch(Request request) const;
  // The transport's entry: as invoke_dispatch, rejecting unknown names with
  // "Command {} not found".
  void handle(Request request) const;

 private:
  void dispatch(const CommandSpec& spec, Request request) const;

  Spawn spawn_;
  std::array<Handler, COMMAND_COUNT> handlers_;
};

}  // namespace bridge
