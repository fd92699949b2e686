/*
 * Answers a boolean preference from a JSON file that is opened, checked and parsed afresh on each
 * call, so an edit takes effect at the next query. The ownership and mode checks come before any
 * byte is read. A missing, rejected or malformed file gives nullopt, the same answer as an absent
 * key.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>

#include "platform/linux/pet_system.hpp"

namespace platform::linux_impl {

namespace {

constexpr std::string_view OWN_DOMAIN = "app.mirn.mac";
constexpr off_t MAX_FILE_BYTES = 64 * 1024;

// The file's text when it is a regular file the administrator alone can change.
std::optional<std::string> read_managed(const std::filesystem::path& file, bool require_root_owner) {
  // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
  // from hanging on a FIFO before the regular-file check.
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st {};
  // Checking the open descriptor, not the path, ties the verdict to the file that is then read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > MAX_FILE_BYTES) return std::nullopt;
  if (require_root_owner && st.st_uid != 0) return std::nullopt;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return std::nullopt;
  std::string text(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < text.size()) {
    ssize_t n = ::read(fd, text.data() + got, text.size() - got);
    if (n <= 0) return std::nullopt;
    got += static_cast<std::size_t>(n);
  }
  return text;
}

}  // namespace

std::optional<bool> ManagedPreferences::pref_bool(std::string_view domain, std::string_view key) const {
  if (domain != OWN_DOMAIN) return std::nullopt;
  auto text = read_managed(file_, require_root_owner_);
  if (!text) return std::nullopt;
  auto doc = nlohmann::json::parse(*text, nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) return std::nullopt;
  auto found = doc.find(std::string(key));
  if (found == doc.end()) return std::nullopt;
  if (found->is_boolean()) return found->get<bool>();
  // Numbers count as booleans: 0 is false, 1 or 0.5 is true. A string such as "true" falls through
  // to nullopt.
  if (found->is_number()) return found->get<double>() != 0;
  return std::nullopt;
}

}  // namespace platform::linux_impl
