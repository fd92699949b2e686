/*
 * Finds the holder of secure entry in two steps: the ioreg dump is scanned for a pid, and ps is
 * asked for that pid's program. The two parsers work on text alone and start nothing;
 * lookup_culprit runs the tools and feeds them. Without a pid the lookup ends, while a missing
 * name still yields a culprit.
 */
#include "secure_input/culprit.hpp"

#include <charconv>
#include <string>

#include "platform/process_runner.hpp"
#include "utils/unicode.hpp"

namespace secure_input {

namespace {

constexpr std::string_view PID_KEY = R"("kCGSSessionSecureInputPID"=)";

}  // namespace

std::optional<std::int32_t> holder_pid(std::string_view dump) {
  std::size_t start = 0;
  while (start <= dump.size()) {
    std::size_t end = dump.find('\n', start);
    std::string_view line = dump.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (auto at = line.find(PID_KEY); at != std::string_view::npos) {
      std::string_view rest = line.substr(at + PID_KEY.size());
      std::size_t digits = 0;
      while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
      // The first line holding the key decides, so a value without digits ends the search instead
      // of moving on.
      if (digits == 0) return std::nullopt;
      std::int32_t pid = 0;
      auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + digits, pid);
      // 2147483648 is all digits but one too large for the type, so from_chars sets ec and no pid
      // is returned.
      if (ec != std::errc() || ptr != rest.data() + digits) return std::nullopt;
      return pid;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> program_name(std::string_view output) {
  std::string_view trimmed = utils::trim(output);
  if (trimmed.empty()) return std::nullopt;
  if (auto slash = trimmed.rfind('/'); slash != std::string_view::npos) trimmed = trimmed.substr(slash + 1);
  return std::string(trimmed);
}

std::optional<Culprit> lookup_culprit(platform::ProcessRunner& processes) {
  auto registry = processes.run(IOREG_PATH, {"-l", "-w", "0"});
  if (!registry) return std::nullopt;
  auto pid = holder_pid(utils::to_utf8_lossy(registry->standard_output));
  if (!pid) return std::nullopt;
  // The "=" after comm leaves the column heading empty, so ps prints no header line that would end
  // up in the name.
  auto listing = processes.run(PS_PATH, {"-o", "comm=", "-p", std::to_string(*pid)});
  std::optional<std::string> name;
  if (listing) name = program_name(utils::to_utf8_lossy(listing->standard_output));
  return Culprit{name ? *name : std::string(NO_LONGER_RUNNING), *pid};
}

bool is_mouse_key(olvo_keys::Key key) {
  std::string display(olvo_keys::key_display(key));
  if (display.size() < 5) return false;
  std::string head = display.substr(0, 5);
  for (auto& c : head) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return head == "mouse";
}

}  // namespace secure_input
