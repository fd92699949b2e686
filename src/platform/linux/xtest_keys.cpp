/*
 * Types keys and characters by sending fake key events to the X server, and tells what text a key
 * gives in the current layout. A key code is turned into a keysym and then into a key of the
 * current keymap; a character goes straight to a keysym and, if no key carries it, to a borrowed
 * key code. The sender tracks the keys it holds down, and applies pending mapping changes before
 * it looks up a key. The layout reader works apart from it, with its own connection and a briefly
 * cached keymap.
 */
#include "platform/linux/xtest_keys.hpp"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "logging/log.hpp"
#include "platform/error_codes.hpp"
#include "platform/linux/x_key_table.hpp"
#include "platform/window_classes.hpp"
#include "utils/utf8_decode.hpp"

namespace platform::linux_impl {

namespace {

using SteadyClock = std::chrono::steady_clock;

struct DisplayCloser {
  void operator()(Display* d) const {
    if (d) XCloseDisplay(d);
  }
};
using DisplayPtr = std::unique_ptr<Display, DisplayCloser>;

struct KeymapCloser {
  void operator()(XkbDescPtr desc) const {
    if (desc) XkbFreeKeyboard(desc, 0, True);
  }
};
using KeymapPtr = std::unique_ptr<XkbDescRec, KeymapCloser>;

PlatformError key_error(const char* code, std::string detail) { return PlatformError(code, std::move(detail)); }

// The key code and shift level that type `keysym` in `group` (or in any group when
// `group` is negative), searching the keymap as it is now.
struct KeyAt {
  KeyCode code = 0;
  int level = 0;
};

// Key codes are tried in rising order and the first match wins. Only levels 0 and 1 count, because
// the sender can add Shift but no other level modifier; a symbol found only on a higher level is
// reported as absent.
std::optional<KeyAt> find_key(XkbDescPtr desc, KeySym keysym, int group) {
  for (int code = desc->min_key_code; code <= desc->max_key_code; ++code) {
    const int groups = XkbKeyNumGroups(desc, code);
    for (int g = 0; g < groups; ++g) {
      // A key with fewer groups than the one asked for is looked up in its first group: group 2 on
      // a key with one group means g = 0.
      if (group >= 0 && g != (group < groups ? group : 0)) continue;
      const int width = XkbKeyGroupWidth(desc, code, g);
      for (int level = 0; level < width && level < 2; ++level) {
        if (XkbKeySymEntry(desc, code, level, g) == keysym) return KeyAt{static_cast<KeyCode>(code), level};
      }
    }
  }
  return std::nullopt;
}

int current_group(Display* display) {
  XkbStateRec state{};
  if (XkbGetState(display, XkbUseCoreKbd, &state) != Success) return 0;
  return state.group;
}

// WM_CLASS class of the window that has the keyboard: the active window when a window
// manager names one, else the focus window or the nearest ancestor that has a class.
std::string focused_class(Display* display) {
  Window window = None;
  const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", True);
  if (active != None) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), active, 0, 1, False, XA_WINDOW, &type, &format,
                           &items, &after, &data) == Success &&
        data) {
      // Xlib hands out format 32 items as longs, even where a long has 64 bits. A value of None
      // leaves the focus window to be asked instead.
      if (items == 1 && format == 32) window = static_cast<Window>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
  }
  if (window == None) {
    int revert = 0;
    XGetInputFocus(display, &window, &revert);
  }
  // PointerRoot is a focus mode, not a window, so it cannot be queried. The depth limit bounds the
  // climb.
  for (int depth = 0; depth < 32 && window != None && window != PointerRoot; ++depth) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint)) {
      std::string klass = hint.res_class ? hint.res_class : "";
      if (hint.res_name) XFree(hint.res_name);
      if (hint.res_class) XFree(hint.res_class);
      return klass;
    }
    Window root = None, parent = None;
    Window* children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, window, &root, &parent, &children, &count)) break;
    if (children) XFree(children);
    // Stops below the root window, which belongs to no application.
    if (parent == root) break;
    window = parent;
  }
  return {};
}

// Methods ending in _locked expect the caller to hold mutex_. The public calls take it for their
// whole sequence, so keys sent from two threads do not mix.
class XTestKeyEvents final : public KeyEvents {
 public:
  explicit XTestKeyEvents(DisplayPtr display) : display_(std::move(display)) {}

  // The held keys are released while the connection is still open, since display_ is destroyed
  // only after this body.
  ~XTestKeyEvents() override {
    std::lock_guard lock(mutex_);
    // Nothing stays down after us, and the borrowed key code goes back to no symbol.
    for (KeyCode code : held_) XTestFakeKeyEvent(display_.get(), code, False, CurrentTime);
    for (KeyCode spare : spares_) {
      KeySym none = NoSymbol;
      XChangeKeyboardMapping(display_.get(), spare, 1, &none, 1);
    }
    XSync(display_.get(), False);
  }

  // The key stays in held_ until its release, which is how a later click knows that it belongs to
  // a Control chord.
  PResult<void> press(std::uint16_t key_code) override { return send(key_code, true); }
  PResult<void> release(std::uint16_t key_code) override { return send(key_code, false); }

  PResult<void> click(std::uint16_t key_code) override {
    auto keysym = synth_keysym_of_key_code(key_code);
    if (!keysym) return std::unexpected(key_error(UNKNOWN_KEY, "no keysym for this key code"));
    std::lock_guard lock(mutex_);
    refresh_locked();
    // Only a Control pressed through this object counts, not one held on the real keyboard. The
    // window class comes last because it costs several round trips to the server.
    const bool terminal_paste = *keysym == XK_v && control_held_locked() && !shift_held_locked() &&
                                platform::is_terminal_window_class(focused_class(display_.get()));
    KeyCode shift = 0;
    if (terminal_paste) {
      shift = XKeysymToKeycode(display_.get(), XK_Shift_L);
      // This Shift is not entered in held_; it is let go below even when the key itself could not
      // be sent.
      if (shift) XTestFakeKeyEvent(display_.get(), shift, True, CurrentTime);
    }
    auto down = send_locked(*keysym, true);
    // After a failed press no release is sent, and the press's error is the answer.
    auto up = down ? send_locked(*keysym, false) : down;
    if (shift) XTestFakeKeyEvent(display_.get(), shift, False, CurrentTime);
    XSync(display_.get(), False);
    return up;
  }

  PResult<void> unicode_click(const std::string& character) override {
    char32_t cp = 0;
    if (utils::utf8_decode(character, 0, cp) == 0) return std::unexpected(key_error(INVALID_TEXT, "not UTF-8"));
    // A plain conversion would turn the newline into the Linefeed keysym, not Return.
    KeySym keysym = cp == U'\n' ? XK_Return : static_cast<KeySym>(xkb_utf32_to_keysym(cp));
    if (keysym == NoSymbol) return std::unexpected(key_error(UNKNOWN_KEY, "no keysym for this character"));
    std::lock_guard lock(mutex_);
    // Must come before keymap_ is used, as it drops a copy that a mapping change has made stale.
    refresh_locked();
    // Read once and kept until the keymap changes: text comes one character at a time.
    if (!keymap_) keymap_.reset(XkbGetMap(display_.get(), XkbAllClientInfoMask, XkbUseCoreKbd));
    if (!keymap_) return std::unexpected(key_error(UNSUPPORTED, "no keyboard map"));
    auto key = find_key(keymap_.get(), keysym, current_group(display_.get()));
    if (!key) {
      auto borrowed = borrow_locked(keysym);
      if (!borrowed) return std::unexpected(borrowed.error());
      // Level 0 will do, since a borrowed code carries the keysym on both levels.
      key = KeyAt{*borrowed, 0};
    }
    // On a US layout 'A' is found on level 1 and goes out between a Shift press and release, while
    // 'a' is on level 0 and goes alone.
    const KeyCode shift = key->level == 1 ? XKeysymToKeycode(display_.get(), XK_Shift_L) : 0;
    if (shift) XTestFakeKeyEvent(display_.get(), shift, True, CurrentTime);
    XTestFakeKeyEvent(display_.get(), key->code, True, CurrentTime);
    XTestFakeKeyEvent(display_.get(), key->code, False, CurrentTime);
    if (shift) XTestFakeKeyEvent(display_.get(), shift, False, CurrentTime);
    XSync(display_.get(), False);
    return {};
  }

  // Always refuses, so the text has to be typed by the other calls.
  PResult<void> fast_text(const std::string&) override {
    return std::unexpected(PlatformError(FAST_TEXT_UNAVAILABLE));
  }

 private:
  PResult<void> send(std::uint16_t key_code, bool down) {
    auto keysym = synth_keysym_of_key_code(key_code);
    if (!keysym) return std::unexpected(key_error(UNKNOWN_KEY, "no keysym for this key code"));
    std::lock_guard lock(mutex_);
    refresh_locked();
    auto sent = send_locked(*keysym, down);
    XSync(display_.get(), False);
    return sent;
  }

  PResult<void> send_locked(KeySym keysym, bool down) {
    // Xlib answers from its cached mapping, which is why callers run refresh_locked first.
    const KeyCode code = XKeysymToKeycode(display_.get(), keysym);
    if (code == 0) return std::unexpected(key_error(UNKNOWN_KEY, "the keyboard layout has no such key"));
    XTestFakeKeyEvent(display_.get(), code, down ? True : False, CurrentTime);
    if (down) {
      // Holds key codes, not keysyms: two keysyms on one key share an entry, and a repeated press
      // adds nothing.
      held_.insert(code);
    } else {
      held_.erase(code);
    }
    return {};
  }

  bool held_locked(std::initializer_list<KeySym> keysyms) {
    for (KeySym keysym : keysyms) {
      const KeyCode code = XKeysymToKeycode(display_.get(), keysym);
      // Code 0 means that the layout lacks the key, which therefore cannot be held.
      if (code && held_.contains(code)) return true;
    }
    return false;
  }
  bool control_held_locked() { return held_locked({XK_Control_L, XK_Control_R}); }
  bool shift_held_locked() { return held_locked({XK_Shift_L, XK_Shift_R}); }

  // Keymap changes (ours included) reach Xlib's cached keymap only through the events.
  void refresh_locked() {
    // XNextEvent would block on an empty queue, so it is called only while something is pending.
    // Events other than mapping changes are thrown away.
    while (XPending(display_.get()) > 0) {
      XEvent event;
      XNextEvent(display_.get(), &event);
      if (event.type != MappingNotify) continue;
      XRefreshKeyboardMapping(&event.xmapping);
      // Xlib's own table was renewed just above; this copy is read again when the next character
      // needs it.
      keymap_.reset();
    }
  }

  // Maps one of the key codes that carry nothing to `keysym`. Clients read the mapping
  // when they get to the key event, which may be after later changes: the spare codes
  // take turns, so a code changes again only after all the others have.
  PResult<KeyCode> borrow_locked(KeySym keysym) {
    Display* d = display_.get();
    // The search for free codes runs on the first borrowing, and its result is kept for the life
    // of the object. Later the borrowed codes are no longer empty and would not be found.
    if (spares_.empty()) {
      int min = 0, max = 0, per = 0;
      XDisplayKeycodes(d, &min, &max);
      KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &per);
      if (!map) return std::unexpected(key_error(UNSUPPORTED, "no keyboard map"));
      for (int code = max; code >= min && spares_.size() < SPARE_KEYS; --code) {
        bool empty = true;
        // The table has `per` keysyms for each code: with min 8 and per 7, code 10 starts at entry
        // 14.
        for (int i = 0; i < per; ++i) empty = empty && map[(code - min) * per + i] == NoSymbol;
        if (empty) spares_.push_back(static_cast<KeyCode>(code));
      }
      XFree(map);
      if (spares_.empty()) return std::unexpected(key_error(UNSUPPORTED, "no free key code for this character"));
    }
    // With 32 spares the 33rd borrowing comes back to the first code.
    const KeyCode code = spares_[next_spare_++ % spares_.size()];
    // The same keysym with and without Shift, so a Shift that is down does not change the
    // character.
    KeySym syms[2] = {keysym, keysym};
    XChangeKeyboardMapping(d, code, 2, syms, 1);
    // Waits for the server to carry out the change, so that the notice of it can be read right
    // after. Once the keymap is reread, the same character is found on this code without another
    // borrowing.
    XSync(d, False);
    refresh_locked();
    return code;
  }

  static constexpr std::size_t SPARE_KEYS = 32;

  std::mutex mutex_;
  DisplayPtr display_;
  // Codes sent down and not yet up; the destructor releases what is left.
  std::set<KeyCode> held_;
  KeymapPtr keymap_;
  // Codes taken over for borrowed characters, highest first; empty until the first borrowing.
  std::vector<KeyCode> spares_;
  std::size_t next_spare_ = 0;
};

}  // namespace

PResult<std::unique_ptr<KeyEvents>> XTestKeySynthesizer::create() {
  DisplayPtr display(XOpenDisplay(nullptr));
  if (!display) return std::unexpected(key_error(UNSUPPORTED, "no X display"));
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  if (!XTestQueryExtension(display.get(), &event_base, &error_base, &major, &minor)) {
    return std::unexpected(key_error(UNSUPPORTED, "the X server lacks XTest"));
  }
  // The connection passes to the new object; on the failures above it is closed on return.
  return std::make_unique<XTestKeyEvents>(std::move(display));
}

// The keymap stays null until a read succeeds.
struct XkbKeyboardLayout::Reader {
  DisplayPtr display;
  KeymapPtr keymap;
  SteadyClock::time_point read_at;
};

// Defined here, where Reader is complete, because the unique_ptr member needs the full type to
// destroy it.
XkbKeyboardLayout::XkbKeyboardLayout() = default;
XkbKeyboardLayout::~XkbKeyboardLayout() = default;

PResult<std::u16string> XkbKeyboardLayout::translate(std::uint16_t key_code, bool) const {
  std::lock_guard lock(mutex_);
  if (!reader_) {
    DisplayPtr display(XOpenDisplay(nullptr));
    if (!display) return std::unexpected(PlatformError(LAYOUT_NO_INPUT_SOURCE, "no X display"));
    reader_ = std::make_unique<Reader>(Reader{std::move(display), nullptr, {}});
  }
  // A paste asks for every key in a row; the keymap read once serves the whole row.
  const auto now = SteadyClock::now();
  // A layout change in the keymap is seen after a second at the latest. A failed read leaves null,
  // so the next call tries again.
  if (!reader_->keymap || now - reader_->read_at > std::chrono::seconds(1)) {
    reader_->keymap.reset(XkbGetMap(reader_->display.get(), XkbAllClientInfoMask, XkbUseCoreKbd));
    reader_->read_at = now;
  }
  XkbDescPtr desc = reader_->keymap.get();
  if (!desc) return std::unexpected(PlatformError(LAYOUT_NO_DATA, "no keyboard map"));
  auto keysym = synth_keysym_of_key_code(key_code);
  // A key that types nothing is an empty string, not an error; the same holds for the cases below.
  if (!keysym) return std::u16string();
  // Any group will do, because this only locates the key. With US and Russian groups, XK_v is
  // found in the US one; if Russian is active, the same key then reads as U+043C.
  auto key = find_key(desc, *keysym, -1);
  if (!key) return std::u16string();
  const int groups = XkbKeyNumGroups(desc, key->code);
  int group = current_group(reader_->display.get());
  // A key with fewer groups falls back to its first, the same rule as in find_key.
  if (group >= groups) group = 0;
  const KeySym typed = XkbKeySymEntry(desc, key->code, 0, group);
  const std::uint32_t cp = xkb_keysym_to_utf32(static_cast<xkb_keysym_t>(typed));
  if (cp == 0) return std::u16string();
  std::u16string out;
  // Beyond 16 bits a surrogate pair is needed: U+1F600 leaves 0xF600, which gives 0xD83D and
  // 0xDE00.
  if (cp >= 0x10000) {
    out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(cp));
  }
  return out;
}

}  // namespace platform::linux_impl
