#pragma once
// The framework plugins' own commands ("plugin:<plugin>|<command>"), checked against the
// window grants before a plugin sees them. Event listen/unlisten/emit never get here:
// the pages' bridge keeps listeners itself.
#include <optional>
#include <string>

#include "framework/invoke.hpp"

namespace framework {

class App;

// True when the invoke named a plugin command; it is then answered (or refused) here.
// Main thread.
bool handle_plugin_command(App& app, Invoke& invoke);

// BCP 47 form of a POSIX locale name ("th_TH.UTF-8" → "th-TH"); nullopt for C, POSIX or
// empty.
std::optional<std::string> bcp47_locale(const std::string& posix);

}  // namespace framework
