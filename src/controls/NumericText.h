// The rules of the numeric and read-only text fields that need no widget:
// what a typed key does to a number field, how a field's text reads as a
// number, when a new text replaces the one shown, and the read-only filter.
//
// A number field holds a number with one or two decimals in the system's
// number format (foundation/NumberFormat.h). Its texts are handled in 32-byte
// buffers: a text handled as a number is at most kNumericTextMax bytes long;
// a longer one (pasting can make one) reads as unreadable, and a key that
// would make the text longer is refused.
#pragma once

#include "platform/ui/Keys.h"

#include <string>

constexpr int kNumericTextSize = 32;
constexpr int kNumericTextMax = kNumericTextSize - 1;

// The status of a key typed into a field of one or two decimals whose text
// is before + the selection + after: the key would replace the selection.
//  1 backspace; 2 the arrows; 3 Home, End, Page Up, Page Down, forward
//  delete, Clear; 6 other control characters (Return, Enter, Tab, Escape);
//  for a printing character the prospective text before + character + after
//  (a lone character that is not a digit read with a 0 before it) decides:
//  5 when it is longer than kNumericTextMax bytes or the system format
//  refuses it; with a character other than a digit, 0 when every such
//  character has at most `decimals` characters after it, else 5; all digits,
//  0 up to 3 (one decimal) or 4 (two decimals) digits, else 5.
fw::KeyStatus NumericKeyStatus(int decimals, std::string const& before, fw::KeyEvent const& key,
                               std::string const& after);

// A field's text read as a number of one or two decimals: -1 for an empty,
// unreadable or too long text; a lone character that is not a digit reads
// with a 0 before it.
float ReadDecimalText(int decimals, std::string const& text);
// A value in the system's format of one or two decimals.
std::string FormatDecimalText(int decimals, double value);
// True when the new text should replace the shown one: their lengths differ,
// or they differ other than in the case of ASCII letters.
bool TextsDiffer(std::string const& shown, std::string const& replacement);
// The text a field shows after reformatting: an empty text stays empty; any
// other is read (unreadable reads as 0) and formatted again.
std::string ReformattedDecimalText(int decimals, std::string const& text);

// The read-only filter: the framework's letters-and-digits filter, with
// letters, digits, backspace and forward delete ignored silently (4); arrows,
// Home, End, Page Up, Page Down and Clear keep their editing status, other
// printing characters beep (5), other control characters go up (6).
fw::KeyStatus ReadOnlyKeyStatus(fw::KeyEvent const& key);
