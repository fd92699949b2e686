#pragma once
// The file primitives every queue operation goes through: a private write that never
// leaves a half-written file under the final name, a write-once store for batch audio, a
// capped read that refuses links and special files, and the folder flush.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "utils/io_error.hpp"

namespace queue {

inline constexpr std::size_t RECORD_LIMIT = 16'384;
inline constexpr std::size_t MANIFEST_LIMIT = 262'144;
inline constexpr std::size_t PCM_LIMIT = 19'200'000;  // 600 s of 16 kHz 16-bit mono
inline constexpr std::size_t RESULT_LIMIT = 4'194'304;

// An error of kind Other with our own message ("invalid queue id", …).
std::unexpected<utils::IoError> other_error(std::string message);
std::unexpected<utils::IoError> invalid_data(std::string message);

// Replaces `path` with `bytes` (mode 0600, synced) through `.private-<tmpid>.tmp` in the
// same folder. The folder itself is not flushed: callers that need the name durable call
// sync_path on it. A failure leaves the previous file untouched.
[[nodiscard]] utils::IoResult<void> write_private(const std::filesystem::path& path, std::string_view bytes);
// The bytes of the regular file at `path`, at most `limit` of them. Links, folders, pipes
// and devices are "invalid queue file"; a larger file "invalid queue file size".
[[nodiscard]] utils::IoResult<std::string> read_private(const std::filesystem::path& path, std::size_t limit);
// Stores `<id>.batch.pcm` once: an identical rewrite succeeds, different bytes fail with
// "batch payload conflicts with stored operation" (invalid data).
[[nodiscard]] utils::IoResult<void> write_batch_pcm(const std::filesystem::path& folder, std::string_view id,
                                                    std::string_view pcm);
// Flushes the file or folder at `path` to the device.
[[nodiscard]] utils::IoResult<void> sync_path(const std::filesystem::path& path);

// A batch payload: 1 to PCM_LIMIT bytes of whole 16-bit samples.
bool valid_batch_length(std::size_t bytes);

// Queue audio from float samples: clamped to [-1, 1], times 32767, truncated toward zero,
// 16-bit little-endian. Appends to `out`.
void append_pcm(std::span<const float> samples, std::string& out);
std::string to_pcm(std::span<const float> samples);

}  // namespace queue
