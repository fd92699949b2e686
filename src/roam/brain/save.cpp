#include "roam/brain/save.hpp"

#include "logging/log.hpp"
#include "roam/saved/state_file.hpp"

namespace roam {

void save(const State& state) {
  if (!state.state_path) return;
  auto saved = save_roam_state(state.saved, *state.state_path);
  if (!saved) {
    // The pet's warnings carry the pet's own target, whichever file of it writes them.
    logging::log(logging::Level::Warn, "mirn_app_lib::roam", __FILE__, __LINE__, "pet: cannot save {}: {}", STATE_FILE,
                 saved.error().detail.empty() ? saved.error().code : saved.error().detail);
  }
}

}  // namespace roam
