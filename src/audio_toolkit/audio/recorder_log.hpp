#pragma once
// The capture path's log lines carry the recorder's own target.
#include "logging/log.hpp"

#undef MIRN_LOG_TARGET
#define MIRN_LOG_TARGET "mirn_app_lib::audio_toolkit::audio::recorder"
