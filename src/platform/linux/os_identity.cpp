/*
 * Answers each identity question from a preferred source and, for the name and the version, falls
 * back to a system call when the file has no usable value. Helpers turn missing files, absent keys
 * and empty values alike into nullopt, which is what lets the callers chain one source after
 * another. Nothing is cached, so each call reads the system again.
 */
#include "platform/linux/os_identity.hpp"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

namespace platform::lnx {

namespace {

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

std::optional<std::string> read_small_file(const char* path) {
  std::ifstream in(path);
  if (!in) return std::nullopt;
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The value of KEY=value in an os-release style file, quotes removed.
std::optional<std::string> env_file_value(const char* path, std::string_view key) {
  const auto text = read_small_file(path);
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    // The length test comes first so that line[key.size()] exists. Requiring '=' right there keeps
    // key VERSION from matching "VERSION_ID=24".
    if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=') continue;
    std::string value = trim(std::string_view(line).substr(key.size() + 1));
    // One pair of matching quotes is removed; the size test keeps a lone quote character from
    // counting as both ends.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    // The first matching line decides: an empty value ends the search, and the caller takes its
    // fallback.
    if (value.empty()) return std::nullopt;
    return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> OsIdentity::platform_uuid() const {
  const auto id = read_small_file("/etc/machine-id");
  if (!id) return std::nullopt;
  auto value = trim(*id);
  if (value.empty()) return std::nullopt;
  return value;
}

std::optional<std::string> OsIdentity::computer_name() const {
  if (auto pretty = env_file_value("/etc/machine-info", "PRETTY_HOSTNAME")) return pretty;
  char host[256] = {};
  // Passing one byte less than the zeroed buffer leaves a terminator even when the name is cut
  // short.
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == '\0') return std::nullopt;
  return std::string(host);
}

std::optional<std::string> OsIdentity::os_version() const {
  if (auto version = env_file_value("/etc/os-release", "VERSION_ID")) return version;
  utsname names{};
  if (uname(&names) != 0) return std::nullopt;
  return std::string(names.release);
}

std::optional<std::string> OsIdentity::os_locale() const {
  // The first variable that is set and not empty decides, even if it has no language: LC_ALL=C
  // with LANG=th_TH gives nullopt.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return locale_to_bcp47(value);
  }
  return std::nullopt;
}

std::optional<std::string> locale_to_bcp47(std::string_view value) {
  // Encoding and modifier are both cut, so "sr_RS@latin" becomes "sr-RS". Without either, cut is
  // npos and substr keeps the whole value.
  const auto cut = value.find_first_of(".@");
  std::string tag(value.substr(0, cut));
  if (tag.empty() || tag == "C" || tag == "POSIX") return std::nullopt;
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

}  // namespace platform::lnx
