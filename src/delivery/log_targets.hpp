#pragma once
// Delivery writes some of its lines under the targets users and tools filter on: the
// delivery outcome under "actions", the focus checks under "ax", the settings warnings
// under "shortcut".
#include "logging/log.hpp"

#define MIRN_LOG_AT(target, level, ...) \
  ::logging::log(level, "mirn_app_lib::" target, __FILE__, __LINE__, __VA_ARGS__)
#define LOG_ACTIONS_INFO(...) MIRN_LOG_AT("actions", ::logging::Level::Info, __VA_ARGS__)
#define LOG_ACTIONS_ERROR(...) MIRN_LOG_AT("actions", ::logging::Level::Error, __VA_ARGS__)
#define LOG_AX_INFO(...) MIRN_LOG_AT("ax", ::logging::Level::Info, __VA_ARGS__)
#define LOG_SHORTCUT_WARN(...) MIRN_LOG_AT("shortcut", ::logging::Level::Warn, __VA_ARGS__)
