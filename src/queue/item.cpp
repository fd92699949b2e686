/*
 * Converts queue items to and from JSON and handles their ids. The same item_json output serves as
 * a single record and as an element of the lists sent out. parse_item reads it back, and its field
 * names must stay in step with the writer's.
 */
#include "queue/item.hpp"

#include <nlohmann/json.hpp>

#include "json/parse.hpp"
#include "json/read.hpp"
#include "json/write.hpp"
#include "utils/uuid.hpp"

namespace queue {
namespace {

template <typename T>
json::OrderedValue or_null(const std::optional<T>& value) {
  // Two returns instead of a conditional expression, since nullptr and T need not share a common
  // type.
  if (!value) return nullptr;
  return *value;
}

// Readers and pages accept a null bundle id even though we always write a string.
utils::Result<std::string> read_bundle_id(const json::Value& v) {
  if (json::is_null(v)) return std::string();
  return json::read_string(v);
}

}  // namespace

bool valid_id(std::string_view text) {
  auto parsed = utils::parse_uuid(text);
  // The text must equal its own printed form, so each id has a single spelling. Ids become file
  // names and are compared as strings, where a second spelling would count as another item.
  return parsed && parsed->to_string() == text;
}

utils::Result<std::string> new_id() {
  auto id = utils::uuid_v4();
  if (!id) return std::unexpected(id.error());
  return id->to_string();
}

std::string item_json(const QueueItem& item) {
  json::OrderedValue v = json::OrderedValue::object();
  v["id"] = item.id;
  // Left out when absent, whereas the other optional fields are written as null.
  if (item.operation_id) v["operation_id"] = *item.operation_id;
  v["retry_of"] = or_null(item.retry_of);
  v["app_bundle_id"] = item.app_bundle_id;
  v["recorded_at"] = item.recorded_at;
  v["attempts"] = item.attempts;
  v["next_at"] = item.next_at;
  v["history_id"] = or_null(item.history_id);
  v["last_error"] = or_null(item.last_error);
  return json::dump(v);
}

std::string items_json(const std::vector<QueueItem>& items) {
  std::string out = "[";
  for (const auto& item : items) {
    // Only the opening bracket is present before the first item, so the comma starts with the
    // second. An empty list gives "[]".
    if (out.size() > 1) out += ',';
    out += item_json(item);
  }
  return out + "]";
}

// The list is already serialized, so the wrapper is added as text instead of parsing it again.
std::string queue_event_json(const std::vector<QueueItem>& items) { return "{\"items\":" + items_json(items) + "}"; }

utils::Result<QueueItem> parse_item(std::string_view text) {
  auto value = json::parse(text);
  if (!value) return std::unexpected(value.error());
  QueueItem item;
  // Each entry ties a JSON key to a member of item, which read_struct fills in. The id's form is
  // not checked here; checkpoint code compares it with the id it asked for.
  std::vector<json::Field> fields{
      json::field("id", item.id, json::read_string),
      json::optional_field("operation_id", item.operation_id, json::read_string),
      json::optional_field("retry_of", item.retry_of, json::read_string),
      json::field_or_keep("app_bundle_id", item.app_bundle_id, read_bundle_id),
      json::field("recorded_at", item.recorded_at, json::read_i64),
      json::field("attempts", item.attempts, json::read_u32),
      json::field("next_at", item.next_at, json::read_i64),
      json::optional_field("history_id", item.history_id, json::read_i64),
      json::optional_field("last_error", item.last_error, json::read_string),
  };
  if (auto read = json::read_struct(*value, "QueueItem", fields); !read) return std::unexpected(read.error());
  return item;
}

}  // namespace queue
