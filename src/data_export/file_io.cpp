/*
 * Turns archive bytes and a chosen path into a new file or a short error code. The size, the shape
 * of the path and the clock are checked in that order before the disk is touched, so a refusal
 * there leaves no trace. The disk work is left to atomic_write, whose errors are folded into two
 * codes. Calls share nothing here but an atomic counter that keeps their temporary names apart.
 */
#include "data_export/file_io.hpp"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>

#include <fmt/format.h>

#include "data_export/archive.hpp"
#include "fsutil/atomic_write.hpp"
#include "utils/clock.hpp"
#include "utils/error_codes.hpp"

namespace data_export::file_io {
namespace {

std::atomic<std::uint64_t> SEQUENCE{0};

std::string code(std::string_view c) { return std::string(c); }

bool is_json_name(const std::string& name) {
  // A dot that begins the name starts no extension.
  const auto dot = name.rfind('.');
  // The last dot decides: "a.json.txt" has the extension "txt" and fails, while "a.b.JSON" passes
  // because letters are lowered one by one.
  if (dot == std::string::npos || dot == 0) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  if (extension.size() != 4) return false;
  for (std::size_t i = 0; i < 4; ++i) {
    char c = extension[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != "json"[i]) return false;
  }
  return true;
}

bool valid_target(const std::filesystem::path& target) {
  const std::string& text = target.native();
  if (text.empty() || text.front() != '/' || text.back() == '/') return false;
  const std::string name = target.filename().string();
  if (name.empty() || name == "." || name == "..") return false;
  if (!is_json_name(name)) return false;
  return target.has_parent_path();
}

}  // namespace

std::optional<std::string> temp_name(utils::Clock& clock) {
  const auto since = clock.wall_now().time_since_epoch();
  if (since.count() < 0) return std::nullopt;
  const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
  // Two calls may read the same nanosecond; the counter still gives them different names.
  const auto sequence = SEQUENCE.fetch_add(1);
  return fmt::format(".mirn-export-{}-{}-{}.tmp", ::getpid(), nanos, sequence);
}

std::string link_error_code(const utils::Error& error) { return code(error.code == utils::EXISTS ? EXISTS : WRITE); }

Coded<void> write_archive(const std::filesystem::path& target, std::string_view bytes, utils::Clock& clock) {
  if (bytes.size() > MAX_ARCHIVE_BYTES) return std::unexpected(code(TOO_LARGE));
  if (!valid_target(target)) return std::unexpected(code(INVALID_PATH));
  auto temp = temp_name(clock);
  if (!temp) return std::unexpected(code(WRITE));
  fsutil::WriteOptions options;
  options.temp_name = *temp;
  options.fresh_temp = true;
  options.write_once = true;
  auto written = fsutil::atomic_write(target, bytes, options);
  if (!written) return std::unexpected(link_error_code(written.error()));
  return {};
}

}  // namespace data_export::file_io
