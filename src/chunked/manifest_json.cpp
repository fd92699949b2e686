/*
 * Turns a chunk plan into compact JSON text and back. Writing goes from the manifest down through
 * its chunks to their states, and a state becomes an object tagged by "kind". Reading follows the
 * same shape through tables of fields, and the first failure is handed up unchanged as the error
 * of parse_manifest. Only the shape and the types are checked here: valid() is not called, so
 * offsets that do not fit together still parse.
 */
#include <nlohmann/json.hpp>

#include "chunked/error_codes.hpp"
#include "chunked/manifest.hpp"
#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"

namespace chunked {
namespace {

// OrderedValue keeps keys as they were inserted, so the order of these assignments is the order in
// the text. A finished chunk reads {"kind":"done","session_id":"s1","raw":"hi","audio_ms":1200}.
json::OrderedValue state_value(const State& state) {
  json::OrderedValue v = json::OrderedValue::object();
  if (std::holds_alternative<Pending>(state)) {
    v["kind"] = "pending";
  } else if (const auto* done = std::get_if<Done>(&state)) {
    v["kind"] = "done";
    v["session_id"] = done->session_id;
    v["raw"] = done->raw;
    v["audio_ms"] = done->audio_ms;
  } else {
    // Reached by elimination: with a fourth alternative in State, std::get would throw here.
    v["kind"] = "stopped";
    v["code"] = std::get<Stopped>(state).code;
  }
  return v;
}

// Reads the same object twice, first for "kind" alone and then for the fields that kind requires.
// The first pass relies on extra keys being skipped, since a done state carries three more.
utils::Result<State> read_state(const json::Value& v) {
  std::string kind;
  if (auto r = json::read_struct(v, "State", {json::field("kind", kind, json::read_string)}, {false}); !r) {
    return std::unexpected(r.error());
  }
  if (kind == "pending") return State{Pending{}};
  if (kind == "done") {
    Done done;
    std::vector<json::Field> fields{json::field("session_id", done.session_id, json::read_string),
                                    json::field("raw", done.raw, json::read_string),
                                    json::field("audio_ms", done.audio_ms, json::read_u64)};
    if (auto r = json::read_struct(v, "Done", fields, {false}); !r) return std::unexpected(r.error());
    return State{std::move(done)};
  }
  if (kind == "stopped") {
    Stopped stopped;
    if (auto r = json::read_struct(v, "Stopped", {json::field("code", stopped.code, json::read_string)}, {false});
        !r) {
      return std::unexpected(r.error());
    }
    return State{std::move(stopped)};
  }
  // An unknown kind is an error of its own and does not fall back to Pending, which would lose
  // what became of the chunk.
  return utils::fail(INVALID_MANIFEST, "unknown chunk state kind");
}

utils::Result<Chunk> read_chunk(const json::Value& v) {
  Chunk c;
  // The entries are bound to the members of c, so c has to exist before them and stay in place
  // until read_struct has run.
  std::vector<json::Field> fields{json::field("start", c.start, json::read_u64),
                                  json::field("end", c.end, json::read_u64),
                                  json::field("operation_id", c.operation_id, json::read_string),
                                  json::field("state", c.state, read_state)};
  if (auto r = json::read_struct(v, "Chunk", fields, {false}); !r) return std::unexpected(r.error());
  return c;
}

}  // namespace

std::string manifest_json(const Manifest& m) {
  json::OrderedValue chunks = json::OrderedValue::array();
  for (const auto& c : m.chunks) {
    json::OrderedValue cv = json::OrderedValue::object();
    cv["start"] = c.start;
    cv["end"] = c.end;
    cv["operation_id"] = c.operation_id;
    cv["state"] = state_value(c.state);
    chunks.push_back(std::move(cv));
  }
  json::OrderedValue v = json::OrderedValue::object();
  v["parent"] = m.parent;
  // A missing retry_of is written as null, so the key is present in the text either way.
  v["retry_of"] = m.retry_of ? json::OrderedValue(*m.retry_of) : json::OrderedValue(nullptr);
  v["recorded_at"] = m.recorded_at;
  v["len"] = m.len;
  v["chunks"] = std::move(chunks);
  return json::dump(v);
}

utils::Result<Manifest> parse_manifest(std::string_view text) {
  auto value = json::parse_strict(text);
  if (!value) return std::unexpected(value.error());
  Manifest m;
  std::vector<json::Field> fields{json::field("parent", m.parent, json::read_string),
                                  json::optional_field("retry_of", m.retry_of, json::read_string),
                                  json::field("recorded_at", m.recorded_at, json::read_i64),
                                  json::field("len", m.len, json::read_u64),
                                  json::field("chunks", m.chunks, [](const json::Value& v) {
                                    return json::read_vec(v, read_chunk);
                                  })};
  // On failure the partly filled manifest is dropped, and the caller gets only the error.
  if (auto r = json::read_struct(*value, "Manifest", fields, {false}); !r) return std::unexpected(r.error());
  return m;
}

}  // namespace chunked
