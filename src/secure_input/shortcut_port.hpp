#pragma once
// Secure keyboard entry as the shortcut subsystem sees it, and the shortcut subsystem as
// the shadow reconcile sees it. Each side finds the other at call time, so either may be
// created first.
#include <functional>
#include <memory>

#include "secure_input/fallback.hpp"
#include "shortcut/secure_input.hpp"

namespace shortcut {
class Shortcuts;
}

namespace secure_input {

class SecureInputService;

// The key recorder's refusal, the cancel key's flag and the reconciles, over the service.
std::shared_ptr<shortcut::SecureInput> shortcut_port(std::shared_ptr<SecureInputService> service);

// Shadows through the framework backend of the shortcut subsystem `find` answers (null
// while there is none: nothing is initialised then).
std::shared_ptr<ShadowRegistrar> framework_shadows(std::function<std::shared_ptr<shortcut::Shortcuts>()> find);

}  // namespace secure_input
