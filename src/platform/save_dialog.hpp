#pragma once
// The native save panel: the user picks a new file's location.
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/platform_error.hpp"

namespace platform {

struct SaveFilter {
  std::string name;                     // e.g. "Mirn JSON"
  std::vector<std::string> extensions;  // without the dot, e.g. "json"
};

struct SaveRequest {
  std::vector<SaveFilter> filters;
  std::string suggested_name;
  // Label of the window the panel belongs to; none when no window of that label exists.
  std::optional<std::string> parent;
};

// The user's answer: a file-system path, a location that is not one (e.g. a remote
// URI), or nothing (the panel was dismissed).
struct SavePath {
  std::string path;
};
struct SaveLocation {
  std::string uri;
};
struct SaveCancelled {};
using SaveAnswer = std::variant<SavePath, SaveLocation, SaveCancelled>;

class SaveDialog {
 public:
  virtual ~SaveDialog() = default;
  // Shows the panel and blocks the calling thread until the user answers. Never call on
  // the main thread, which runs the panel.
  [[nodiscard]] virtual PResult<SaveAnswer> ask(const SaveRequest& request) = 0;
};

}  // namespace platform
