// The framework's vocabulary: the numbers that name panes, classes, messages
// and commands, the modifier bits of mouse and key events, and colours of
// 16-bit components. The user interface is written in these terms; the Qt
// widgets underneath supply the look and the event plumbing.
#pragma once

#include <QColor>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fw {

using PaneIDT = int32_t;   // a pane's number within its window; 0 for none
using ClassIDT = uint32_t; // four characters naming a pane class
using MessageT = int32_t;  // what a broadcaster sends its listeners
using CommandT = int32_t;  // what the commander chain obeys
using ResIDT = int16_t;    // a resource number (text traits, cursors)

constexpr PaneIDT kNoPaneID = 0;

// Four characters as one number, the first in the high byte: "TRAF".
constexpr uint32_t FourCharCode(char const (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}
// The four characters of a code (bytes outside printable ASCII shown as '?').
std::string FourCharText(uint32_t code);

constexpr MessageT msg_Nothing = 0;

// Commands of the Edit menu, as the target of the keyboard obeys them.
constexpr CommandT cmd_Nothing = 0;
constexpr CommandT cmd_Cut = 12;
constexpr CommandT cmd_Copy = 13;
constexpr CommandT cmd_Paste = 14;
constexpr CommandT cmd_Clear = 15;
constexpr CommandT cmd_SelectAll = 16;

// Modifier bits of events. Qt's Control key sets both the Command and the
// Control bit: it is the key the Command-key shortcuts and the Control-key
// variants of the program are typed with. Alt is Option.
constexpr uint16_t kCmdKey = 0x0100;
constexpr uint16_t kShiftKey = 0x0200;
constexpr uint16_t kAlphaLock = 0x0400;
constexpr uint16_t kOptionKey = 0x0800;
constexpr uint16_t kControlKey = 0x1000;
constexpr uint16_t kRightShiftKey = 0x2000;
constexpr uint16_t kRightOptionKey = 0x4000;
constexpr uint16_t kRightControlKey = 0x8000;

// A colour of three 16-bit components.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
    friend bool operator==(RGBColor const&, RGBColor const&) = default;
};
QColor ToQColor(RGBColor c);
RGBColor FromQColor(QColor const& c);

// Errors of the framework: a missing resource a pane cannot be built without
// ('nilP'), a broken promise of the caller ('asrt').
constexpr uint32_t err_NilPointer = FourCharCode("nilP");
constexpr uint32_t err_Assertion = FourCharCode("asrt");

class Error : public std::runtime_error {
public:
    Error(uint32_t code, std::string const& what);
    uint32_t Code() const { return m_Code; }

private:
    uint32_t m_Code;
};

} // namespace fw
