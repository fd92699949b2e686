/*
 * Takes a snapshot of the keymap by asking the server for the unshifted symbol of each key, and
 * converts between tap flags and X modifier masks with it. Reading starts from the usual masks and
 * lets the server's modifier map replace them. The conversions use the masks stored then, so a
 * changed keymap needs a new read.
 */
#include "platform/linux/x_keymap.hpp"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include "platform/event_tap.hpp"
#include "platform/linux/x_key_table.hpp"

namespace platform::linux_impl {

namespace {

void read_modifier_masks(Display* display, XKeymap& map) {
  XModifierKeymap* modmap = XGetModifierMapping(display);
  if (!modmap) return;
  unsigned alt = 0, super = 0, numlock = 0;
  for (int i = 0; i < 8 * modmap->max_keypermod; ++i) {
    if (KeyCode x = modmap->modifiermap[i]; x != 0 && x < X_KEYCODE_LIMIT) map.modifier_x.set(x);
  }
  // The map holds eight rows of max_keypermod slots, and row n stands for mask bit 1 << n. Rows 0
  // to 2 are Shift, Lock and Control, so the search starts at Mod1: Alt in row 3 gives 8, which is
  // Mod1Mask.
  for (int mod = 3; mod < 8; ++mod) {
    for (int i = 0; i < modmap->max_keypermod; ++i) {
      KeyCode x = modmap->modifiermap[mod * modmap->max_keypermod + i];
      if (x == 0) continue;
      KeySym sym = XkbKeycodeToKeysym(display, x, 0, 0);
      if (sym == XK_Alt_L || sym == XK_Alt_R || sym == XK_Meta_L) alt |= 1u << mod;
      if (sym == XK_Super_L || sym == XK_Super_R) super |= 1u << mod;
      if (sym == XK_Num_Lock) numlock |= 1u << mod;
    }
  }
  XFreeModifiermap(modmap);
  // A modifier found in no row keeps the default that read gave it.
  if (alt) map.alt_mask = alt;
  if (super) map.super_mask = super;
  if (numlock) map.numlock_mask = numlock;
}

}  // namespace

XKeymap XKeymap::read(_XDisplay* display) {
  XKeymap map;
  map.alt_mask = Mod1Mask;
  map.super_mask = Mod4Mask;
  map.numlock_mask = Mod2Mask;
  int min_code = 0;
  int max_code = 0;
  XDisplayKeycodes(display, &min_code, &max_code);
  for (int x = min_code; x <= max_code && x < X_KEYCODE_LIMIT; ++x) {
    KeySym sym = XkbKeycodeToKeysym(display, static_cast<KeyCode>(x), 0, 0);
    if (sym == NoSymbol) continue;
    if (auto code = key_code_of_keysym(sym)) {
      map.code_of_x[static_cast<std::size_t>(x)] = *code;
      map.x_of_code.emplace(*code, x);
      if (is_modifier_key(*code) || *code == tap_keys::CAPS_LOCK) map.modifier_x.set(static_cast<std::size_t>(x));
    }
  }
  read_modifier_masks(display, map);
  return map;
}

// x_of_code is left out because read fills it together with code_of_x.
bool XKeymap::same_as(const XKeymap& other) const {
  return code_of_x == other.code_of_x && modifier_x == other.modifier_x && alt_mask == other.alt_mask &&
         super_mask == other.super_mask && numlock_mask == other.numlock_mask;
}

unsigned XKeymap::x_mask(std::uint64_t held) const {
  unsigned mask = 0;
  if (held & tap_flags::CONTROL) mask |= ControlMask;
  if (held & tap_flags::SHIFT) mask |= ShiftMask;
  if (held & tap_flags::ALTERNATE) mask |= alt_mask;
  if (held & tap_flags::COMMAND) mask |= super_mask;
  return mask;
}

std::uint64_t XKeymap::tap_flags_of(unsigned state) const {
  std::uint64_t flags = 0;
  if (state & ControlMask) flags |= tap_flags::CONTROL;
  if (state & ShiftMask) flags |= tap_flags::SHIFT;
  if (state & alt_mask) flags |= tap_flags::ALTERNATE;
  if (state & super_mask) flags |= tap_flags::COMMAND;
  return flags;
}

// With Control (4) and Num Lock on Mod2 (16) this gives 4, 6, 20 and 22.
std::array<unsigned, 4> XKeymap::lock_variants(unsigned mask) const {
  return {mask, mask | LockMask, mask | numlock_mask, mask | LockMask | numlock_mask};
}

}  // namespace platform::linux_impl
