#include "lib/run.hpp"

#include "logging/facility.hpp"

namespace lib {

int run(int argc, char** argv) {
  (void)argc;
  (void)argv;
  auto parsed = logging::console_filter_from_env();
  logging::install({std::move(parsed.filter), true, std::nullopt});
  if (parsed.warning) LOG_WARN("{}", *parsed.warning);
  LOG_INFO("mirn 4.0.0 starting");
  logging::flush();
  return 0;
}

}  // namespace lib
