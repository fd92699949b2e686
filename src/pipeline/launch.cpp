#include "pipeline/launch.hpp"

#include "logging/log.hpp"

namespace pipeline {

void on_launch() {
  LOG_DEBUG("launch task ran");
}

}  // namespace pipeline
