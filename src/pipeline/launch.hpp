#pragma once
// The launch task: once per process start it refreshes the account record and then
// settles, with the reason "late", every speech session the last runs left open, except
// those that recordings waiting in the retry queue will retry.
#include <functional>

#include "pipeline/stream_router.hpp"
#include "runtime/async.hpp"

namespace api {
class Api;
}
namespace queue {
class Queue;
}

namespace pipeline {

// `web_service` is asked for the client inside the task, so that building it never
// delays start-up. A failed account refresh only warns; nothing is settled in that run.
runtime::Task<void> reconcile_at_launch(std::function<api::Api&()> web_service, queue::Queue& queue);

}  // namespace pipeline
