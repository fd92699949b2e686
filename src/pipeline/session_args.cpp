#include "pipeline/session_args.hpp"

namespace pipeline {

PlanState plan_state(const std::optional<ChunkPlan>& plan) {
  if (!plan) return PlanState::None;
  return plan->manifest ? PlanState::WithManifest : PlanState::WithoutManifest;
}

utils::Receiver<Frame> SessionArgs::closed_frames() {
  auto [tx, rx] = utils::channel<Frame>();
  return std::move(rx);  // the sender goes here: the channel has ended
}

}  // namespace pipeline
