#pragma once
// One action per shortcut binding: start on the press, stop on the release (or on the
// next press in toggle mode). Implementations hold no data.
#include <string>

namespace actions {

struct Context;

class ShortcutAction {
 public:
  virtual ~ShortcutAction() = default;
  virtual void start(Context& ctx, const std::string& binding_id, const std::string& shortcut) = 0;
  virtual void stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) = 0;
};

}  // namespace actions
