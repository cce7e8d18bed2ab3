/*
 * Decides what keys do in number fields and read-only fields, and converts between field text and
 * numbers, without touching a widget. A typed character is judged by the whole text it would
 * produce, which must fit the buffer, parse in the system format and keep to the limits on
 * decimals and digits. Reading and reformatting use the same buffer and parsers but treat bad text
 * differently: the first returns -1, the second shows zero.
 */
#include "controls/NumericText.h"

#include "foundation/NumberFormat.h"
#include "foundation/Strings.h"
#include "platform/ui/EditText.h"

#include <cstring>

namespace {

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsUtf8Continuation(char c)
{
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The text in a buffer of the field's size; false when it does not fit.
bool ToBuffer(std::string const& text, char (&buffer)[kNumericTextSize])
{
    // At most 31 bytes pass, so the terminator copied below still fits in the 32.
    if (text.size() > size_t(kNumericTextMax))
        return false;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

bool ParseDecimal(int decimals, char* text, double* value)
{
    return decimals == 2 ? ParseLocalDecimal2(text, value) : ParseLocalDecimal1(text, value);
}

// A lone character that is not a digit reads as 0 followed by it (a lone
// decimal separator is zero).
std::string WithLeadingZero(std::string const& text)
{
    if (text.empty() || IsDigit(text[0]))
        return text;
    // Looks for the start of a second character. "-5" has one and stays as it is, while a single
    // multi-byte sign has only continuation bytes left and gets the zero.
    for (size_t i = 1; i < text.size(); ++i)
        if (!IsUtf8Continuation(text[i]))
            return text;
    return "0" + text;
}

} // namespace

fw::KeyStatus NumericKeyStatus(int decimals, std::string const& before, fw::KeyEvent const& key,
                               std::string const& after)
{
    uint32_t c = key.charCode;
    if (c == fw::char_Backspace)
        return fw::keyStatus_TEDelete;
    if (c >= fw::char_LeftArrow && c <= fw::char_DownArrow)
        return fw::keyStatus_TECursor;
    // Clear and Escape share a character code, so the key code tells them apart: Clear edits,
    // Escape falls through to the control characters and goes up.
    if (c == fw::char_Home || c == fw::char_End || c == fw::char_PageUp || c == fw::char_PageDown ||
        c == fw::char_FwdDelete || (c == fw::char_Escape && key.keyCode == fw::vkey_Clear))
        return fw::keyStatus_ExtraEdit;
    if (c < 32 || c == fw::char_FwdDelete)
        return fw::keyStatus_PassUp;

    // Typing "," into an empty field is tested as "0,", so a number may begin with its separator.
    std::string prospective = WithLeadingZero(before + key.text + after);
    char buffer[kNumericTextSize];
    if (!ToBuffer(prospective, buffer))
        return fw::keyStatus_Reject;
    double value = 0;
    if (!ParseDecimal(decimals, buffer, &value))
        return fw::keyStatus_Reject;

    // Characters after each one that is not a digit (a multi-byte character
    // counts once).
    bool allDigits = true;
    int charactersAfter = 0;
    for (size_t i = prospective.size(); i-- > 0;) {
        char ch = prospective[i];
        if (IsUtf8Continuation(ch))
            continue;
        if (!IsDigit(ch)) {
            allDigits = false;
            // With one decimal, "1.2" passes because one character follows the point; "1.23" has
            // two and is refused.
            if (charactersAfter > decimals)
                return fw::keyStatus_Reject;
        }
        ++charactersAfter;
    }
    if (!allDigits)
        return fw::keyStatus_Input;
    // Typing 4 after "123" is refused with one decimal and accepted with two. Bytes can be counted
    // as digits here, since only ASCII digits are left.
    int maxDigits = decimals == 2 ? 4 : 3;
    return int(prospective.size()) <= maxDigits ? fw::keyStatus_Input : fw::keyStatus_Reject;
}

float ReadDecimalText(int decimals, std::string const& text)
{
    if (text.empty())
        return -1;
    char buffer[kNumericTextSize];
    if (!ToBuffer(WithLeadingZero(text), buffer))
        return -1;
    double value = 0;
    if (!ParseDecimal(decimals, buffer, &value))
        return -1;
    return static_cast<float>(value);
}

std::string FormatDecimalText(int decimals, double value)
{
    char buffer[256];
    if (decimals == 2)
        FormatLocalDecimal2(buffer, value);
    else
        FormatLocalDecimal1(buffer, value);
    return buffer;
}

bool TextsDiffer(std::string const& shown, std::string const& replacement)
{
    // Texts of equal value but different length, such as "1.5" and "1.50", count as different.
    if (shown.size() != replacement.size())
        return true;
    return CompareStrings(shown.c_str(), replacement.c_str(), !replacement.empty(), 0) != 0;
}

std::string ReformattedDecimalText(int decimals, std::string const& text)
{
    if (text.empty())
        return text;
    double value = 0;
    char buffer[kNumericTextSize];
    if (!ToBuffer(text, buffer) || !ParseDecimal(decimals, buffer, &value))
        value = 0;
    return FormatDecimalText(decimals, value);
}

fw::KeyStatus ReadOnlyKeyStatus(fw::KeyEvent const& key)
{
    fw::KeyStatus status = fw::AlphaNumericFilter(nullptr, key);
    if (status == fw::keyStatus_Input || status == fw::keyStatus_TEDelete)
        return fw::keyStatus_Ignore;
    // Forward delete shares its status with Home, End and the other editing keys, so it has to be
    // picked out by character.
    if (status == fw::keyStatus_ExtraEdit && key.charCode == fw::char_FwdDelete)
        return fw::keyStatus_Ignore;
    return status;
}
