/*
 * Connects three page commands to the queue: two read a snapshot and answer with JSON, the third
 * starts a retry and answers null or the error text. The handlers hold the queue by reference.
 */
#include "queue/commands.hpp"

#include <nlohmann/json.hpp>

#include "bridge/dispatcher.hpp"
#include "json/value.hpp"
#include "queue/item.hpp"
#include "queue/queue.hpp"

namespace queue {

namespace {

json::OrderedValue status_json(const RecoveryStatus& status) {
  json::OrderedValue v = json::OrderedValue::object();
  v["active"] = status.active;
  v["pending"] = status.pending;
  v["failed"] = status.failed;
  v["blocked"] = status.blocked;
  // Written as null when there is no expiry, so the key is present in each answer.
  v["expires_at"] = status.expires_at ? json::OrderedValue(*status.expires_at) : json::OrderedValue(nullptr);
  return v;
}

}  // namespace

void install_commands(bridge::Dispatcher& dispatcher, Queue& queue) {
  dispatcher.set(bridge::CommandId::get_retry_queue,
                 [&queue](bridge::Call call) { call.resolve_json(items_json(queue.list())); });
  dispatcher.set(bridge::CommandId::get_recovery_status,
                 [&queue](bridge::Call call) { call.resolve(status_json(queue.recovery_status())); });
  dispatcher.set(bridge::CommandId::retry_queue_now, [&queue](bridge::Call call) {
    // Passes no value, so no particular item is named here.
    auto retried = queue.retry_now(std::nullopt);
    if (!retried) return call.reject_text(retried.error());
    call.resolve_null();
  });
}

}  // namespace queue
