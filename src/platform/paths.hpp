#pragma once
// Where the app's files live. Everything hangs off the home folder, resolved on each use.
#include <filesystem>
#include <optional>

namespace platform {

class Paths {
 public:
  virtual ~Paths() = default;
  // nullopt when HOME is unset or empty.
  virtual std::optional<std::filesystem::path> home() const = 0;
  // The running program, symlinks resolved.
  virtual std::filesystem::path executable() const = 0;
};

// <home>/Library/Application Support/app.mirn.mac
std::optional<std::filesystem::path> app_data_dir(const Paths& paths);
// <home>/Library/Logs/app.mirn.mac
std::optional<std::filesystem::path> log_dir(const Paths& paths);
// <bundle>/Contents/Resources/resources inside an app bundle, else resources/ beside the
// executable.
std::filesystem::path resources_dir(const Paths& paths);

}  // namespace platform
