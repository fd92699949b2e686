/*
 * Clears the temporaries of killed downloads out of the store. It looks at the folders directly
 * under the store's root, passes over names that are no breed id and anything that is not a real
 * directory, and sweeps each remaining folder twice: first for strip temporaries, then with the
 * remover's own default rule. It takes no breed lock, so it must not overlap a download.
 */
#include "roam/extras/leftovers.hpp"

#include <string>
#include <string_view>
#include <system_error>

#include "fsutil/atomic_write.hpp"
#include "fsutil/private_dir.hpp"
#include "roam/extras/names.hpp"
#include "roam/extras/store.hpp"

namespace roam::extras {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view PART_SUFFIX = ".part";
constexpr std::size_t PART_HEX_DIGITS = 16;

// "<file>.<16 lower-case hex>.part" for a strip name the breed accepts: the download's own
// temporary, and nothing a user may have put there under another name.
bool is_part_of(std::string_view id, std::string_view name) {
  // 1 + 16 + 5 = 22 characters: the dot, the digits and ".part". A name of 22 or fewer has no room
  // for a strip name before them.
  constexpr std::size_t TAIL = 1 + PART_HEX_DIGITS + PART_SUFFIX.size();
  if (name.size() <= TAIL || !name.ends_with(PART_SUFFIX)) return false;
  const std::string_view tail = name.substr(name.size() - TAIL, 1 + PART_HEX_DIGITS);
  if (tail.front() != '.') return false;
  for (char c : tail.substr(1)) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return valid_file(id, name.substr(0, name.size() - TAIL));
}

}  // namespace

std::size_t remove_interrupted_downloads(const std::optional<fs::path>& app_data) {
  auto folder = root(app_data);
  if (!folder || !fsutil::is_real_dir(*folder)) return 0;
  std::size_t removed = 0;
  std::error_code ec;
  // A listing error ends the walk; what was removed up to then is still counted.
  for (fs::directory_iterator it(*folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string id = it->path().filename().string();
    if (!is_breed_id(id) || !fsutil::is_real_dir(it->path())) continue;
    removed +=
        fsutil::remove_stale_temporaries(it->path(), [&id](std::string_view name) { return is_part_of(id, name); });
    removed += fsutil::remove_stale_temporaries(it->path());
  }
  return removed;
}

}  // namespace roam::extras
