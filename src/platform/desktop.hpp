#pragma once
// The desktop facilities text delivery works with, borrowed from the platform set.
namespace platform {

class Accessibility;
class Workspace;
class WindowList;
class Pasteboard;
class KeySynthesizer;
class KeyboardLayout;

struct Desktop {
  Accessibility& accessibility;
  Workspace& workspace;
  WindowList& windows;
  Pasteboard& pasteboard;
  KeySynthesizer& keys;
  KeyboardLayout& layout;
};

}  // namespace platform
