#pragma once
// Builds the packaged configuration (identity, version, the embedded pages, the
// updater's settings). Runs on the configuration thread; throws on a fatal error.
#include "framework/context.hpp"

namespace lib {

framework::Context build_context();

}  // namespace lib
