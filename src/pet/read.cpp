/*
 * Turns the text of a garden answer into a PetSnapshot, or into an error. parse_snapshot parses
 * the body and hands the value to read_snapshot, which descends through one reader per record
 * type. Each record reader makes a local record, lists its fields with a reader for each, and lets
 * read_record fill it and move it out. A failure at any depth becomes the error of the whole
 * parse, so no partly filled snapshot is returned.
 */
#include "pet/read.hpp"

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/read.hpp"

namespace pet {
namespace {

using json::field;
using json::Value;

// A record reader as a plain function pointer; list_of deduces T from it.
template <typename T>
using Reader = utils::Result<T> (*)(const Value&);

// Binds the element reader, because a field's reader takes the value alone.
utils::Result<std::vector<std::string>> read_texts(const Value& v) {
  return json::read_vec(v, json::read_string);
}

// Two numbers, each 0 to 255: [3, 300] does not read, because 300 does not fit a byte.
utils::Result<std::array<std::uint8_t, 2>> read_face(const Value& v) {
  return json::read_array<2>(v, json::read_u8);
}

// The fields refer to members of `out`, so `out` must be the very record they were built from and
// must outlive the read_struct call.
template <typename T>
utils::Result<T> read_record(const Value& v, std::string_view name, const std::vector<json::Field>& fields, T& out) {
  auto read = json::read_struct(v, name, fields);
  if (!read) return std::unexpected(std::move(read.error()));
  // `out` is a reference, so without the move the whole record would be copied.
  return std::move(out);
}

utils::Result<PetStyle> read_style(const Value& v) {
  PetStyle r;
  return read_record(v, "PetStyle",
                     {field("body", r.body, json::read_string), field("accent", r.accent, json::read_string),
                      field<std::vector<std::string>>("accessories", r.accessories, read_texts),
                      field("name", r.name, json::read_string),
                      field<std::vector<std::string>>("pixels", r.pixels, read_texts),
                      field<std::array<std::uint8_t, 2>>("face", r.face, read_face)},
                     r);
}

utils::Result<PetPublic> read_public(const Value& v) {
  PetPublic r;
  return read_record(v, "PetPublic",
                     {field("id", r.id, json::read_string), field("name", r.name, json::read_string),
                      field("buddy", r.buddy, json::read_string), field<PetStyle>("style", r.style, read_style),
                      field("level", r.level, json::read_u32)},
                     r);
}

// Like read_public but without a level; in an object, a level sent anyway is an undeclared key and
// is skipped.
utils::Result<PetPreview> read_preview(const Value& v) {
  PetPreview r;
  return read_record(v, "PetPreview",
                     {field("id", r.id, json::read_string), field("name", r.name, json::read_string),
                      field("buddy", r.buddy, json::read_string), field<PetStyle>("style", r.style, read_style)},
                     r);
}

// Field order matters when a record comes as an array: title_th and title_en are both strings, so
// swapping their entries here would swap the titles without an error.
utils::Result<PetDiscovery> read_discovery(const Value& v) {
  PetDiscovery r;
  return read_record(v, "PetDiscovery",
                     {field("id", r.id, json::read_string), field("kind", r.kind, json::read_string),
                      field("title_th", r.title_th, json::read_string),
                      field("title_en", r.title_en, json::read_string),
                      field("earned_at", r.earned_at, json::read_string)},
                     r);
}

// Makes a list reader from a record reader. The lambda keeps a copy of the function pointer, so it
// stays valid after list_of returns.
template <typename T>
auto list_of(Reader<T> read) {
  return [read](const Value& v) { return json::read_vec(v, read); };
}

// Widths differ by field: the usage values have 64 bits, level 32 and the percent 8, so a percent
// of 256 refuses the answer.
utils::Result<PetProgress> read_progress(const Value& v) {
  PetProgress r;
  return read_record(v, "PetProgress",
                     {field("usage_ms", r.usage_ms, json::read_u64), field("usage_count", r.usage_count, json::read_u64),
                      field("level", r.level, json::read_u32),
                      field("level_progress_percent", r.level_progress_percent, json::read_u8),
                      field<std::vector<PetDiscovery>>("discoveries", r.discoveries, list_of(&read_discovery))},
                     r);
}

// A missing `pet` leaves the optional empty; one that is there but does not read still fails the
// invitation.
utils::Result<PetInvitation> read_invitation(const Value& v) {
  PetInvitation r;
  return read_record(v, "PetInvitation",
                     {field("id", r.id, json::read_string), json::optional_field("pet", r.pet, read_preview),
                      field("expires_at", r.expires_at, json::read_string)},
                     r);
}

utils::Result<PetWave> read_wave(const Value& v) {
  PetWave r;
  return read_record(v, "PetWave",
                     {field("id", r.id, json::read_string), field<PetPublic>("pet", r.pet, read_public),
                      field("created_at", r.created_at, json::read_string)},
                     r);
}

utils::Result<PetBlocked> read_blocked(const Value& v) {
  PetBlocked r;
  return read_record(v, "PetBlocked", {field("id", r.id, json::read_string), field("name", r.name, json::read_string)},
                     r);
}

utils::Result<PetSocial> read_social(const Value& v) {
  PetSocial r;
  return read_record(
      v, "PetSocial",
      {field("available", r.available, json::read_bool), field("enabled", r.enabled, json::read_bool),
       field("verified", r.verified, json::read_bool), json::optional_field("code", r.code, json::read_string),
       field<std::vector<PetPublic>>("friends", r.friends, list_of(&read_public)),
       field<std::vector<PetInvitation>>("incoming", r.incoming, list_of(&read_invitation)),
       field<std::vector<PetInvitation>>("outgoing", r.outgoing, list_of(&read_invitation)),
       field<std::vector<PetWave>>("waves", r.waves, list_of(&read_wave)),
       field<std::vector<PetBlocked>>("blocked", r.blocked, list_of(&read_blocked))},
      r);
}

utils::Result<PetSnapshot> read_snapshot(const Value& v) {
  PetSnapshot r;
  return read_record(v, "PetSnapshot",
                     {field<PetPublic>("pet", r.pet, read_public), field<PetProgress>("progress", r.progress, read_progress),
                      field<PetSocial>("social", r.social, read_social),
                      field("server_day", r.server_day, json::read_string)},
                     r);
}

}  // namespace

utils::Result<PetSnapshot> parse_snapshot(std::string_view body) {
  auto value = json::parse_strict(body);
  if (!value) return std::unexpected(std::move(value.error()));
  // The records own their strings, so the snapshot may outlive both `value` and `body`.
  return read_snapshot(*value);
}

}  // namespace pet
