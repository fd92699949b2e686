#pragma once
// The dictation commands of the pages, as plain functions with typed arguments; the
// command bridge decodes the arguments and writes the answers (none and an absent
// optional answer null).
#include <optional>
#include <string>

namespace actions {

struct Context;

// cancel_operation: cancels the running dictation; its samples are discarded.
void cancel_operation(Context& ctx);
// paste_last_transcript: the notice text when paste-last produced one.
std::optional<std::string> paste_last_transcript(Context& ctx);
// get_last_transcript: the latest history text.
std::optional<std::string> get_last_transcript(Context& ctx);
// try_dictation: the onboarding's press-and-hold button. Acts like the dictation key
// (shortcut text "in-app") only while the bindings are not initialised or the
// accessibility permission is missing; otherwise the real key does the job.
void try_dictation(Context& ctx, bool pressed);

}  // namespace actions
