/*
 * Binds the five notes commands to their handlers. Each handler reads its arguments from the call,
 * runs the matching function on the shared deps and answers with JSON. An argument that cannot be
 * read is rejected with the reader's own error before the notes are touched; a failure of the
 * command itself is rejected with its code as text.
 */
#include "notes/commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/read.hpp"

namespace notes {
namespace {

using bridge::Call;
using bridge::CommandId;

void answer(const Call& call, const NoteResult& note) {
  if (!note) return call.reject_text(note.error());
  call.resolve_json(to_json(*note));
}

}  // namespace

void install_notes_commands(bridge::Dispatcher& dispatcher, const NotesDeps& deps) {
  // The handlers run after this function has returned, so they capture this pointer by value and
  // not the reference parameter.
  const auto* d = &deps;
  dispatcher.set(CommandId::notes_list, [d](Call call) {
    auto notes = list(*d);
    if (!notes) return call.reject_text(notes.error());
    call.resolve_json(to_json(*notes));
  });
  dispatcher.set(CommandId::notes_create, [d](Call call) {
    auto text = call.arg("text", json::read_string);
    if (!text) return call.reject(text.error());
    answer(call, create(*d, *text));
  });
  dispatcher.set(CommandId::notes_update, [d](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    auto text = call.arg("text", json::read_string);
    if (!text) return call.reject(text.error());
    answer(call, update(*d, *id, *text));
  });
  dispatcher.set(CommandId::notes_set_pinned, [d](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    auto pinned = call.arg("pinned", json::read_bool);
    if (!pinned) return call.reject(pinned.error());
    answer(call, set_pinned(*d, *id, *pinned));
  });
  dispatcher.set(CommandId::notes_delete, [d](Call call) {
    auto id = call.arg("id", json::read_string);
    if (!id) return call.reject(id.error());
    // Success has no note left to send back, so it is answered with null.
    auto removed = remove(*d, *id);
    if (!removed) return call.reject_text(removed.error());
    call.resolve_null();
  });
}

}  // namespace notes
