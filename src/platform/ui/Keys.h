// Typed keys in the form the key filters and commanders judge them: a
// character code (the editing keys have the classic control codes: 8
// backspace, 28 to 31 the arrows, 1 Home, 4 End, 11 and 12 Page Up and Down,
// 127 forward delete, 27 Escape and, with key code 0x47, Clear, 3 Enter, 13
// Return, 9 Tab), the key code of the editing keys, the modifier bits and the
// UTF-8 text the key types.
#pragma once

#include "platform/ui/Types.h"

#include <Qt>
#include <cstdint>
#include <string>

class QKeyEvent;

namespace fw {

// What a key filter tells an edit field to do with a key.
enum KeyStatus : int {
    keyStatus_Input = 0,     // insert the character
    keyStatus_TEDelete = 1,  // delete backwards
    keyStatus_TECursor = 2,  // move the insertion point
    keyStatus_ExtraEdit = 3, // Home, End, forward delete; Page Up, Page Down and Clear do nothing
    keyStatus_Ignore = 4,    // drop the key silently
    keyStatus_Reject = 5,    // drop the key with a beep
    keyStatus_PassUp = 6     // hand the key to the next commander
};

constexpr uint32_t char_Home = 1;
constexpr uint32_t char_Enter = 3;
constexpr uint32_t char_End = 4;
constexpr uint32_t char_Help = 5;
constexpr uint32_t char_Backspace = 8;
constexpr uint32_t char_Tab = 9;
constexpr uint32_t char_PageUp = 11;
constexpr uint32_t char_PageDown = 12;
constexpr uint32_t char_Return = 13;
constexpr uint32_t char_Escape = 27; // also the Clear key, told apart by its key code
constexpr uint32_t char_LeftArrow = 28;
constexpr uint32_t char_RightArrow = 29;
constexpr uint32_t char_UpArrow = 30;
constexpr uint32_t char_DownArrow = 31;
constexpr uint32_t char_FwdDelete = 127;
constexpr uint32_t char_FunctionKey = 16; // F1 to F20, told apart by their key codes

// Key codes of the keys whose character code alone does not say which they are.
constexpr uint8_t vkey_Return = 0x24;
constexpr uint8_t vkey_Tab = 0x30;
constexpr uint8_t vkey_Backspace = 0x33;
constexpr uint8_t vkey_Escape = 0x35;
constexpr uint8_t vkey_Clear = 0x47;
constexpr uint8_t vkey_Enter = 0x4C;
constexpr uint8_t vkey_Help = 0x72;
constexpr uint8_t vkey_Home = 0x73;
constexpr uint8_t vkey_PageUp = 0x74;
constexpr uint8_t vkey_FwdDelete = 0x75;
constexpr uint8_t vkey_End = 0x77;
constexpr uint8_t vkey_PageDown = 0x79;
constexpr uint8_t vkey_LeftArrow = 0x7B;
constexpr uint8_t vkey_RightArrow = 0x7C;
constexpr uint8_t vkey_DownArrow = 0x7D;
constexpr uint8_t vkey_UpArrow = 0x7E;
// The function keys' classic key codes, F1 first.
constexpr uint8_t kFunctionKeyCodes[20] = {0x7A, 0x78, 0x63, 0x76, 0x60, 0x61, 0x62, 0x64, 0x65, 0x6D,
                                           0x67, 0x6F, 0x69, 0x6B, 0x71, 0x6A, 0x40, 0x4F, 0x50, 0x5A};

struct KeyEvent {
    uint32_t charCode = 0;  // the control code of an editing key, else the typed code point
    uint8_t keyCode = 0;    // one of the vkey_ codes for the editing keys, 0 for others
    uint16_t modifiers = 0; // kCmdKey, kShiftKey, ... of Types.h
    std::string text;       // UTF-8 of a typed character; empty for the editing keys

    // Key code in the high byte, the character code's low byte in the low byte.
    uint16_t KeyWord() const { return uint16_t(keyCode << 8 | (charCode & 0xFF)); }
    bool IsPrinting() const { return charCode >= 32 && charCode != char_FwdDelete; }
};

// The number of a function key (1 for F1 ... 20 for F20), 0 for any other key.
int FunctionKeyNumber(KeyEvent const& key);

// The framework's form of a Qt key press. False for keys that type nothing
// and edit nothing (a modifier alone, media keys, function keys past F20).
// F1 to F20 come as char_FunctionKey with their key codes and no text.
bool TranslateKey(QKeyEvent const& event, KeyEvent* key);
// The modifier bits of Qt's modifiers (Control gives Command and Control).
uint16_t TranslateModifiers(Qt::KeyboardModifiers modifiers);

// The system's alert sound. Tests count beeps through a handler of their own.
void Beep();
using BeepHandler = void (*)(void* context);
// Installs a handler (null: the system's sound); returns nothing, the caller
// keeps the previous one it wants back (see the recording fake of the tests).
void SetBeepHandler(BeepHandler handler, void* context);
BeepHandler GetBeepHandler(void** context);

} // namespace fw
