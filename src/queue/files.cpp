/*
 * Implements private file access for the queue on top of the shared atomic writer. Writes go
 * through a randomly named temporary file, and the writer's error codes are turned into the kinds
 * the queue branches on. Reads check the file's type and size before and during the read. Batch
 * audio is written once: an existing file is compared, not replaced. Only the batch store syncs
 * its folder itself; after write_private that is left to the caller.
 */
#include "queue/files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "fsutil/atomic_write.hpp"
#include "fsutil/unique_fd.hpp"
#include "queue/item.hpp"
#include "utils/error_codes.hpp"

namespace queue {
namespace {

std::unexpected<utils::IoError> os_fail(int err) {
  return std::unexpected(utils::IoError::from_errno(err));
}

// The shared writer reports codes; the queue's callers branch on kinds.
utils::IoError from_write_error(const utils::Error& e) {
  using K = utils::IoErrorKind;
  // Codes not listed stay Other. AlreadyExists has to survive the translation, because
  // write_batch_pcm uses it to recognise a lost race.
  K kind = K::Other;
  if (e.code == utils::NOT_FOUND) kind = K::NotFound;
  if (e.code == utils::PERMISSION_DENIED) kind = K::PermissionDenied;
  if (e.code == utils::EXISTS) kind = K::AlreadyExists;
  return utils::IoError::custom(kind, e.detail.empty() ? e.code : e.detail);
}

utils::IoResult<void> write_through(const std::filesystem::path& path, std::string_view bytes,
                                    const std::string& temp_name, bool write_once) {
  fsutil::WriteOptions options;
  options.temp_name = temp_name;
  options.write_once = write_once;
  if (auto written = fsutil::atomic_write(path, bytes, options); !written) {
    return std::unexpected(from_write_error(written.error()));
  }
  return {};
}

utils::IoResult<std::string> fresh_temp_id() {
  auto id = new_id();
  if (!id) return other_error("no random temporary name");
  return *id;
}

// Same bytes: success; other bytes: the conflict; a read error other than not found: it.
utils::IoResult<bool> matches_stored(const std::filesystem::path& target, std::string_view pcm) {
  auto stored = read_private(target, PCM_LIMIT);
  if (!stored) {
    if (stored.error().kind == utils::IoErrorKind::NotFound) return false;
    return std::unexpected(stored.error());
  }
  if (*stored != pcm) return invalid_data("batch payload conflicts with stored operation");
  return true;
}

}  // namespace

std::unexpected<utils::IoError> other_error(std::string message) {
  return std::unexpected(utils::IoError::custom(utils::IoErrorKind::Other, std::move(message)));
}

std::unexpected<utils::IoError> invalid_data(std::string message) {
  return std::unexpected(utils::IoError::custom(utils::IoErrorKind::InvalidData, std::move(message)));
}

utils::IoResult<void> write_private(const std::filesystem::path& path, std::string_view bytes) {
  // The temporary file is created beside the target, so a path without a folder part, such as a
  // bare file name, is refused.
  if (!path.has_parent_path() || !path.has_filename()) return other_error("invalid queue path");
  auto tmp = fresh_temp_id();
  if (!tmp) return std::unexpected(tmp.error());
  // A fresh random name per call keeps two writers of the same target from sharing a temporary
  // file.
  return write_through(path, bytes, ".private-" + *tmp + ".tmp", false);
}

utils::IoResult<std::string> read_private(const std::filesystem::path& path, std::size_t limit) {
  struct stat st {};
  // Looks without following links or opening anything, so links and special files are refused
  // before open.
  if (::lstat(path.c_str(), &st) != 0) return os_fail(errno);
  if (!S_ISREG(st.st_mode)) return other_error("invalid queue file");
  // O_NOFOLLOW refuses a link swapped in after the look; O_NONBLOCK keeps a pipe from stalling us.
  fsutil::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!fd) return os_fail(errno);
  // Repeats the check on the open descriptor, since the name may point to another file by now.
  if (::fstat(fd.get(), &st) != 0) return os_fail(errno);
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > limit) {
    return other_error("invalid queue file size");
  }
  std::string out(static_cast<std::size_t>(st.st_size), '\0');
  // One byte more than the reported size. With size and limit both 16,384 the buffer holds 16,385,
  // so a file that grew meanwhile fills it and fails the limit check below.
  out.resize(std::min(limit + 1, out.size() + 1));
  std::size_t got = 0;
  while (got < out.size()) {
    ssize_t n = ::read(fd.get(), out.data() + got, out.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return os_fail(errno);
    }
    // End of file. If the file shrank, the final resize cuts the unused zero bytes.
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > limit) return other_error("queue file too large");
  out.resize(got);
  return out;
}

bool valid_batch_length(std::size_t bytes) { return bytes >= 1 && bytes <= PCM_LIMIT && bytes % 2 == 0; }

utils::IoResult<void> write_batch_pcm(const std::filesystem::path& folder, std::string_view id, std::string_view pcm) {
  if (!valid_id(id)) return other_error("invalid queue id");
  if (!valid_batch_length(pcm.size())) return invalid_data("invalid queued PCM length");
  std::filesystem::path target = folder / (std::string(id) + ".batch.pcm");
  auto stored = matches_stored(target, pcm);
  if (!stored) return std::unexpected(stored.error());
  if (!*stored) {
    auto tmp = fresh_temp_id();
    if (!tmp) return std::unexpected(tmp.error());
    // A link never replaces: of two racing writers exactly one payload becomes the file.
    auto linked = write_through(target, pcm, std::string(id) + ".batch.pcm." + *tmp + ".tmp", true);
    if (!linked) {
      if (linked.error().kind != utils::IoErrorKind::AlreadyExists) return linked;
      // Another writer stored the file first. Its bytes are compared with ours: the same payload
      // is a success, a different one the conflict error.
      auto raced = matches_stored(target, pcm);
      if (!raced) return std::unexpected(raced.error());
    }
  }
  // Runs even when the file was already there, so repeating a call whose folder sync failed still
  // makes the name durable.
  return sync_path(folder);
}

utils::IoResult<void> sync_path(const std::filesystem::path& path) {
  fsutil::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return os_fail(errno);
  while (::fsync(fd.get()) != 0) {
    if (errno != EINTR) return os_fail(errno);
  }
  return {};
}

void append_pcm(std::span<const float> samples, std::string& out) {
  std::size_t at = out.size();
  out.resize(at + samples.size() * 2);
  for (float s : samples) {
    float clamped = std::clamp(s, -1.0f, 1.0f);  // NaN passes clamp unchanged
    // NaN is the one value unequal to itself and becomes silence; converting it to an integer
    // would be undefined. For example, 0.5 gives 16383.5, truncated to 16383 (0x3FFF), stored as
    // FF 3F.
    float scaled = clamped != clamped ? 0.0f : std::clamp(clamped * 32767.0f, -32768.0f, 32767.0f);
    // Goes through the signed type first, then unsigned, so the shift below works on the plain bit
    // pattern: -1.0 gives -32767, which is 0x8001, stored as 01 80.
    auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(scaled));
    out[at++] = static_cast<char>(v & 0xff);
    out[at++] = static_cast<char>(v >> 8);
  }
}

std::string to_pcm(std::span<const float> samples) {
  std::string out;
  append_pcm(samples, out);
  return out;
}

}  // namespace queue
