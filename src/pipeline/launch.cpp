#include "pipeline/launch.hpp"

#include "logging/log.hpp"

namespace pipeline {

void on_launch() {
  LOG_DEBUG("launch task ran");
}

void abort_live(StreamRouter& router) {
  router.close();
}

}  // namespace pipeline
