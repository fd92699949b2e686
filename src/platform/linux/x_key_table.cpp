#include "platform/linux/x_key_table.hpp"

#include <X11/keysym.h>

#include <array>

namespace platform::linux_impl {

namespace {

// Level-one keysyms as the current keymap reports them; keypad keys appear under both
// their number-lock-off and number-lock-on names.
constexpr std::array<XKeyName, 129> TABLE = {{
    {XK_a, 0x00},
    {XK_b, 0x0B},
    {XK_c, 0x08},
    {XK_d, 0x02},
    {XK_e, 0x0E},
    {XK_f, 0x03},
    {XK_g, 0x05},
    {XK_h, 0x04},
    {XK_i, 0x22},
    {XK_j, 0x26},
    {XK_k, 0x28},
    {XK_l, 0x25},
    {XK_m, 0x2E},
    {XK_n, 0x2D},
    {XK_o, 0x1F},
    {XK_p, 0x23},
    {XK_q, 0x0C},
    {XK_r, 0x0F},
    {XK_s, 0x01},
    {XK_t, 0x11},
    {XK_u, 0x20},
    {XK_v, 0x09},
    {XK_w, 0x0D},
    {XK_x, 0x07},
    {XK_y, 0x10},
    {XK_z, 0x06},
    {XK_0, 0x1D},
    {XK_1, 0x12},
    {XK_2, 0x13},
    {XK_3, 0x14},
    {XK_4, 0x15},
    {XK_5, 0x17},
    {XK_6, 0x16},
    {XK_7, 0x1A},
    {XK_8, 0x1C},
    {XK_9, 0x19},
    {XK_F1, 0x7A},
    {XK_F2, 0x78},
    {XK_F3, 0x63},
    {XK_F4, 0x76},
    {XK_F5, 0x60},
    {XK_F6, 0x61},
    {XK_F7, 0x62},
    {XK_F8, 0x64},
    {XK_F9, 0x65},
    {XK_F10, 0x6D},
    {XK_F11, 0x67},
    {XK_F12, 0x6F},
    {XK_F13, 0x69},
    {XK_F14, 0x6B},
    {XK_F15, 0x71},
    {XK_F16, 0x6A},
    {XK_F17, 0x40},
    {XK_F18, 0x4F},
    {XK_F19, 0x50},
    {XK_F20, 0x5A},
    {XK_space, 0x31},
    {XK_Return, 0x24},
    {XK_Tab, 0x30},
    {XK_ISO_Left_Tab, 0x30},
    {XK_Escape, 0x35},
    {XK_BackSpace, 0x33},
    {XK_Delete, 0x75},
    {XK_Insert, 0x72},
    {XK_Help, 0x72},
    {XK_Home, 0x73},
    {XK_End, 0x77},
    {XK_Prior, 0x74},
    {XK_Next, 0x79},
    {XK_Left, 0x7B},
    {XK_Right, 0x7C},
    {XK_Up, 0x7E},
    {XK_Down, 0x7D},
    {XK_minus, 0x1B},
    {XK_equal, 0x18},
    {XK_bracketleft, 0x21},
    {XK_bracketright, 0x1E},
    {XK_backslash, 0x2A},
    {XK_semicolon, 0x29},
    {XK_apostrophe, 0x27},
    {XK_comma, 0x2B},
    {XK_period, 0x2F},
    {XK_slash, 0x2C},
    {XK_grave, 0x32},
    {XK_section, 0x0A},
    {XK_yen, 0x5D},
    {XK_Eisu_toggle, 0x66},
    {XK_Hiragana_Katakana, 0x68},
    {XK_KP_0, 0x52},
    {XK_KP_1, 0x53},
    {XK_KP_2, 0x54},
    {XK_KP_3, 0x55},
    {XK_KP_4, 0x56},
    {XK_KP_5, 0x57},
    {XK_KP_6, 0x58},
    {XK_KP_7, 0x59},
    {XK_KP_8, 0x5B},
    {XK_KP_9, 0x5C},
    {XK_KP_Insert, 0x52},
    {XK_KP_End, 0x53},
    {XK_KP_Down, 0x54},
    {XK_KP_Next, 0x55},
    {XK_KP_Left, 0x56},
    {XK_KP_Begin, 0x57},
    {XK_KP_Right, 0x58},
    {XK_KP_Home, 0x59},
    {XK_KP_Up, 0x5B},
    {XK_KP_Prior, 0x5C},
    {XK_KP_Decimal, 0x41},
    {XK_KP_Delete, 0x41},
    {XK_KP_Multiply, 0x43},
    {XK_KP_Add, 0x45},
    {XK_Clear, 0x47},
    {XK_KP_Divide, 0x4B},
    {XK_KP_Enter, 0x4C},
    {XK_KP_Subtract, 0x4E},
    {XK_KP_Equal, 0x51},
    {XK_KP_Separator, 0x5F},
    {XK_Caps_Lock, 0x39},
    {XK_Menu, 0x6E},
    {XK_Control_L, 0x3B},
    {XK_Control_R, 0x3E},
    {XK_Shift_L, 0x38},
    {XK_Shift_R, 0x3C},
    {XK_Alt_L, 0x3A},
    {XK_Alt_R, 0x3D},
    {XK_ISO_Level3_Shift, 0x3D},
    {XK_Super_L, 0x37},
    {XK_Super_R, 0x36},
}};

}  // namespace

std::optional<unsigned long> synth_keysym_of_key_code(std::uint16_t key_code) {
  switch (key_code) {
    case 0x37:  // command
      return XK_Control_L;
    case 0x36:  // right command
      return XK_Control_R;
    default:
      break;
  }
  for (const auto& entry : TABLE) {
    if (entry.key_code == key_code) return entry.keysym;
  }
  return std::nullopt;
}

std::span<const XKeyName> x_key_table() {
  return TABLE;
}

std::optional<std::uint16_t> key_code_of_keysym(unsigned long keysym) {
  for (const auto& entry : TABLE) {
    if (entry.keysym == keysym) return entry.key_code;
  }
  return std::nullopt;
}

}  // namespace platform::linux_impl
