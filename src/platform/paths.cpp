/*
 * Joins fixed folder names to the home folder or the program's place; it does not create the
 * folders or check that they exist.
 */
#include "platform/paths.hpp"

namespace platform {

namespace {
constexpr const char* APP_ID = "app.mirn.mac";
}

std::optional<std::filesystem::path> app_data_dir(const Paths& paths) {
  auto home = paths.home();
  if (!home) return std::nullopt;
  return *home / "Library" / "Application Support" / APP_ID;
}

std::optional<std::filesystem::path> log_dir(const Paths& paths) {
  auto home = paths.home();
  if (!home) return std::nullopt;
  return *home / "Library" / "Logs" / APP_ID;
}

std::filesystem::path resources_dir(const Paths& paths) {
  auto exe_dir = paths.executable().parent_path();
  // Both names must match: X.app/Contents/MacOS/x leads to X.app/Contents/Resources/resources,
  // while bin/x leads to bin/resources.
  if (exe_dir.filename() == "MacOS" && exe_dir.parent_path().filename() == "Contents") {
    return exe_dir.parent_path() / "Resources" / "resources";
  }
  return exe_dir / "resources";
}

}  // namespace platform
