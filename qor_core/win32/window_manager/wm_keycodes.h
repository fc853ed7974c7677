// Key numbering used by all input code: key events, bindings and pane key
// translation speak KeyCode, never Windows virtual keys. Portable (no windows.h).
#pragma once
#include "qor_core/base/base_types.h"

// Keys in keyboard-row order; left and right modifier keys share one code
// (the side travels in the event's right-sided flag).
enum KeyCode : u32 {
  Key_None = 0,
  Key_Esc = 1,
  Key_F1 = 2, Key_F2, Key_F3, Key_F4, Key_F5, Key_F6, Key_F7, Key_F8, Key_F9, Key_F10, Key_F11, Key_F12,
  Key_F13, Key_F14, Key_F15, Key_F16, Key_F17, Key_F18, Key_F19, Key_F20, Key_F21, Key_F22, Key_F23,
  Key_F24 = 25,
  Key_Grave = 26,
  Key_0 = 27, Key_1, Key_2, Key_3, Key_4, Key_5, Key_6, Key_7, Key_8, Key_9 = 36,
  Key_Minus = 37,
  Key_Equal = 38,
  Key_Backspace = 39,
  Key_Tab = 40,
  Key_Q = 41, Key_W, Key_E, Key_R, Key_T, Key_Y, Key_U, Key_I, Key_O, Key_P = 50,
  Key_LeftBracket = 51,
  Key_RightBracket = 52,
  Key_Backslash = 53,
  Key_CapsLock = 54,
  Key_A = 55, Key_S, Key_D, Key_F, Key_G, Key_H, Key_J, Key_K, Key_L = 63,
  Key_Semicolon = 64,
  Key_Quote = 65,
  Key_Enter = 66,
  Key_Shift = 67,
  Key_Z = 68, Key_X, Key_C, Key_V, Key_B, Key_N, Key_M = 74,
  Key_Comma = 75,
  Key_Period = 76,
  Key_Slash = 77,
  Key_Ctrl = 78,
  Key_Alt = 79,
  Key_Space = 80,
  Key_Menu = 81,
  Key_ScrollLock = 82,
  Key_Pause = 83,
  Key_Insert = 84,
  Key_Home = 85,
  Key_PageUp = 86,
  Key_Delete = 87,
  Key_End = 88,
  Key_PageDown = 89,
  Key_Up = 90,
  Key_Left = 91,
  Key_Down = 92,
  Key_Right = 93,
  Key_Oem0 = 94,            // the further OEM keys, virtual keys 0xDF..0xFC in order
  Key_Oem29 = 123,
  Key_NumLock = 124,
  Key_NumDivide = 125,
  Key_NumMultiply = 126,
  Key_NumSubtract = 127,
  Key_NumAdd = 128,
  Key_NumDecimal = 129,
  Key_Num0 = 130, Key_Num1, Key_Num2, Key_Num3, Key_Num4, Key_Num5, Key_Num6, Key_Num7, Key_Num8,
  Key_Num9 = 139,
  Key_LeftMouseButton = 140,
  Key_MiddleMouseButton = 141,
  Key_RightMouseButton = 142,
  Key_COUNT = 143,
};

// One entry of the virtual-key table: a Windows virtual key and its KeyCode.
struct KeyVkMapping {
  u8 vk;
  u8 key;
};

// Every virtual key that maps to a KeyCode; virtual keys not listed map to 0.
extern const KeyVkMapping key_vk_mappings[];
extern const u32 key_vk_mapping_count;

// KeyCode of a Windows virtual key; only the low 8 bits of `vk` are used.
// The 256-entry table is filled on the first call (main thread only).
KeyCode wm_key_from_vk(u32 vk);

// A readable name for every key ("Esc", "F5", "A", "Numpad 7", "Left mouse button"),
// "" for 0 and for numbers beyond the last key. Constant text, NUL-terminated.
const char *wm_key_name(u32 key);

// The modifier bits of a key event.
enum : u32 {
  WmModifier_Ctrl = 1,
  WmModifier_Shift = 2,
  WmModifier_Alt = 4,
};

// The modifier bits of three flags. A chord acts only on a press with exactly its
// own modifiers: Ctrl+D is Ctrl without Shift or Alt, so another command's
// Ctrl+Shift+D, or AltGr (it arrives as Ctrl+Alt) typing a character, is never
// taken for it; a plain letter is a press without any.
inline u32 wm_modifier_bits(b32 ctrl, b32 shift, b32 alt) {
  return (ctrl ? (u32)WmModifier_Ctrl : 0u) | (shift ? (u32)WmModifier_Shift : 0u) | (alt ? (u32)WmModifier_Alt : 0u);
}
