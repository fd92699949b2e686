/*
 * Defines the process-wide pet-widget flag, which starts out false.
 */
#include "overlay/flags.hpp"

namespace overlay {

std::atomic<bool> PET_WIDGET_SESSION{false};

}  // namespace overlay
