/*
 * Connects the learn commands to the functions that carry them out. A handler with arguments reads
 * them in order and rejects the call at the first bad one, then runs the operation and answers
 * null; the list is answered as JSON. Argument errors go through reject, failures of the operation
 * through reject_text.
 */
#include "learn/commands.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/read.hpp"
#include "learn/derive.hpp"
#include "learn/error_codes.hpp"
#include "learn/suggestion_json.hpp"

namespace learn {
namespace {

// A page may only resolve what the watcher could have stored: every key it dismisses is
// kept, so an unbounded one would grow the store past what it can read back.
utils::Result<Suggestion> read_page_suggestion(const json::Value& value) {
  // The shape is checked first and its error passed on unchanged. The limits use the same
  // fits_side_limits as is_learnable, so a suggestion from derive_suggestion passes them.
  auto suggestion = read_suggestion(value);
  if (!suggestion) return suggestion;
  if (!fits_side_limits(suggestion->wrong) || !fits_side_limits(suggestion->right)) {
    return utils::fail(TOO_LONG, fmt::format("each side of a correction holds at most {} characters and {} words",
                                             MAX_SIDE_CHARS, MAX_SIDE_WORDS));
  }
  return suggestion;
}

}  // namespace

void install_learn_commands(bridge::Dispatcher& dispatcher, const LearnDeps& deps) {
  // Handlers copy this pointer, not the dependencies, so they stay valid after this function
  // returns only while `deps` itself lives.
  const auto* d = &deps;
  dispatcher.set(bridge::CommandId::learn_list, [d](bridge::Call call) { call.resolve_json(to_json(list(*d))); });
  dispatcher.set(bridge::CommandId::learn_resolve, [d](bridge::Call call) {
    auto suggestion = call.arg("suggestion", read_page_suggestion);
    if (!suggestion) return call.reject(suggestion.error());
    auto accepted = call.arg("accepted", json::read_bool);
    if (!accepted) return call.reject(accepted.error());
    auto resolved = resolve(*d, *suggestion, *accepted);
    if (!resolved) return call.reject_text(resolved.error());
    call.resolve_null();
  });
  dispatcher.set(bridge::CommandId::change_learn_from_edits_setting, [d](bridge::Call call) {
    auto enabled = call.arg("enabled", json::read_bool);
    if (!enabled) return call.reject(enabled.error());
    if (auto done = change_learn_from_edits(*d, *enabled); !done) return call.reject_text(done.error());
    call.resolve_null();
  });
}

}  // namespace learn
