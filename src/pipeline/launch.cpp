#include "pipeline/launch.hpp"

#include <string>
#include <utility>
#include <vector>

#include "api/api.hpp"
#include "api/unsettled.hpp"
#include "logging/log.hpp"
#include "queue/queue.hpp"

namespace pipeline {

runtime::Task<void> reconcile_at_launch(std::function<api::Api&()> web_service, queue::Queue& queue) {
  api::Api& api = web_service();
  auto me = co_await api.fetch_me();
  if (!me) {
    LOG_WARN("launch /api/me failed: {}", me.error());
    co_return;
  }
  // Read once, before the first settle: a queued recording's session must stay open for
  // its retry to name.
  std::vector<std::string> keep = queue.retry_ofs();
  co_await api::unsettled::settle_late(api, std::move(keep));
}

}  // namespace pipeline
