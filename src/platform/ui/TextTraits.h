// Text traits: the font, size, style, justification and colour a pane draws
// its text with, kept by resource ID (the window layouts name them), and the
// font numbers they give.
//
// Font numbers: 0 is the system font (Qt's application font) and 1 the
// application font (the same here); a small table maps the classic numbers of
// serif, sans-serif and monospaced faces to families; a number in a script's
// range (16384 + 512 * (script - 1) up to 511 higher, for the scripts 1 to 32)
// is the first installed family that writes that script. Everything else,
// and a script no installed family writes, is the system font.
#pragma once

#include "platform/ui/Types.h"

#include <QFont>
#include <QString>

#include <string>

class QWidget;

namespace fw {

// Style bits.
constexpr int16_t kStyleBold = 1;
constexpr int16_t kStyleItalic = 2;
constexpr int16_t kStyleUnderline = 4;
constexpr int16_t kStyleOutline = 8;
constexpr int16_t kStyleShadow = 16;
constexpr int16_t kStyleCondense = 32;
constexpr int16_t kStyleExtend = 64;

// Justification.
constexpr int16_t kJustifyDefault = 0;
constexpr int16_t kJustifyCenter = 1;
constexpr int16_t kJustifyRight = -1;
constexpr int16_t kJustifyLeft = -2;

// Font numbers of note.
constexpr int32_t kSystemFont = 0;
constexpr int32_t kApplicationFont = 1;
constexpr int32_t kFontByName = -1; // the traits name their family in fontName

struct TextTraits {
    int16_t size = 0; // points; 0: the system font's size
    int16_t style = 0;
    int16_t justification = kJustifyDefault;
    int16_t mode = 0; // transfer mode, kept for the layouts; Qt draws opaque text
    RGBColor color;   // black
    int32_t fontNumber = kSystemFont;
    std::string fontName;
    friend bool operator==(TextTraits const&, TextTraits const&) = default;
};

// The traits of a resource ID. ID 0 and an unknown ID give the default traits
// (system font at its size, plain, default justification, black); false for
// an unknown ID other than 0.
bool LoadTextTraits(ResIDT id, TextTraits* traits);
// Registers (or replaces) the traits of an ID other than 0.
void RegisterTextTraits(ResIDT id, TextTraits const& traits);
void ForgetTextTraits(ResIDT id);

// The family of a font number; empty for the system font.
QString FontFamilyOfNumber(int32_t fontNumber);
// The Qt font the traits describe.
QFont FontOfTextTraits(TextTraits const& traits);
// Font, text colour and (for line edits and labels) alignment on a widget.
void ApplyTextTraits(QWidget* widget, TextTraits const& traits);

} // namespace fw
