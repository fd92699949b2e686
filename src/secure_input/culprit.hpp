#pragma once
// Which process holds secure keyboard entry: the session's registry names its pid, `ps`
// names the program. Both tools run by absolute path without a shell.
#include <optional>
#include <string_view>

#include "olvo_keys/types/key.hpp"
#include "secure_input/state.hpp"

namespace platform {
class ProcessRunner;
}

namespace secure_input {

inline constexpr const char* IOREG_PATH = "/usr/sbin/ioreg";
inline constexpr const char* PS_PATH = "/bin/ps";
inline constexpr std::string_view NO_LONGER_RUNNING = "(process no longer running)";

// The pid after the first `"kCGSSessionSecureInputPID"=` of the registry dump; none when
// the key is missing, has no digits, or the number does not fit 32 signed bits.
std::optional<std::int32_t> holder_pid(std::string_view registry_dump);
// The program name of `ps -o comm=` output: trimmed, after the last "/".
std::optional<std::string> program_name(std::string_view ps_output);

// None when ioreg cannot run or names no holder; a holder whose name cannot be read is
// "(process no longer running)".
std::optional<Culprit> lookup_culprit(platform::ProcessRunner& processes);

// The five mouse-button keys (their display text begins with "mouse", any case).
bool is_mouse_key(olvo_keys::Key key);

}  // namespace secure_input
