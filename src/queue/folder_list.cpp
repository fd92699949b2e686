/*
 * Lists a folder's entry names through a descriptor opened so that a link in place of the folder
 * is refused.
 */
#include "queue/folder_list.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace queue {

utils::IoResult<std::vector<std::string>> folder_names(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::unexpected(utils::IoError::last_os_error());
  // On success the stream owns the descriptor and closedir closes it; on failure it is still ours
  // to close.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    // Saved first, because close may overwrite errno.
    int err = errno;
    ::close(fd);
    return std::unexpected(utils::IoError::from_errno(err));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  return names;
}

}  // namespace queue
