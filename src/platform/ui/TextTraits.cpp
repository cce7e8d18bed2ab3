/*
 * Stores text traits by resource ID and turns them into a font, text colour and alignment for a Qt
 * widget. A caller registers traits, loads a copy back by ID and hands it to ApplyTextTraits,
 * which gets its font from FontOfTextTraits; that in turn asks FontFamilyOfNumber unless the
 * traits name their family themselves. An empty family leaves the application font's family in
 * place.
 */
#include "platform/ui/TextTraits.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>

#include <map>

namespace fw {

namespace {

std::map<ResIDT, TextTraits>& Registry()
{
    // Built on the first call, so traits can be registered while other static objects are still
    // being initialised.
    static std::map<ResIDT, TextTraits> traits;
    return traits;
}

struct SFontNumber {
    int32_t number;
    char const* family; // a fontconfig family or alias
};

// Classic font numbers of the common faces.
constexpr SFontNumber kFontNumbers[] = {
    {2, "serif"},      // New York
    {3, "sans-serif"}, // Geneva
    {4, "monospace"},  // Monaco
    {20, "serif"},     // Times
    {21, "sans-serif"}, // Helvetica
    {22, "monospace"}, // Courier
};

constexpr int32_t kFirstScriptFont = 16384;
constexpr int32_t kScriptFontRange = 512;

// Writing systems of the script codes 1 to 32 (Any: none that Qt names).
constexpr QFontDatabase::WritingSystem kScriptWritingSystems[] = {
    QFontDatabase::Japanese,           // 1
    QFontDatabase::TraditionalChinese, // 2
    QFontDatabase::Korean,             // 3
    QFontDatabase::Arabic,             // 4
    QFontDatabase::Hebrew,             // 5
    QFontDatabase::Greek,              // 6
    QFontDatabase::Cyrillic,           // 7
    QFontDatabase::Symbol,             // 8
    QFontDatabase::Devanagari,         // 9
    QFontDatabase::Gurmukhi,           // 10
    QFontDatabase::Gujarati,           // 11
    QFontDatabase::Oriya,              // 12
    QFontDatabase::Bengali,            // 13
    QFontDatabase::Tamil,              // 14
    QFontDatabase::Telugu,             // 15
    QFontDatabase::Kannada,            // 16
    QFontDatabase::Malayalam,          // 17
    QFontDatabase::Sinhala,            // 18
    QFontDatabase::Myanmar,            // 19
    QFontDatabase::Khmer,              // 20
    QFontDatabase::Thai,               // 21
    QFontDatabase::Lao,                // 22
    QFontDatabase::Georgian,           // 23
    QFontDatabase::Armenian,           // 24
    QFontDatabase::SimplifiedChinese,  // 25
    QFontDatabase::Tibetan,            // 26
    QFontDatabase::Any,                // 27 Mongolian
    QFontDatabase::Any,                // 28 Ethiopic
    QFontDatabase::Latin,              // 29 Central European
    QFontDatabase::Vietnamese,         // 30
    QFontDatabase::Any,                // 31 extended Arabic
    QFontDatabase::Any,                // 32 uninterpreted
};

} // namespace

// The result is reset before the lookup, so a failed one leaves defaults and not what the caller
// had there; traits must point to an object.
bool LoadTextTraits(ResIDT id, TextTraits* traits)
{
    *traits = TextTraits{};
    if (id == 0)
        return true;
    auto it = Registry().find(id);
    if (it == Registry().end())
        return false;
    *traits = it->second;
    return true;
}

void RegisterTextTraits(ResIDT id, TextTraits const& traits)
{
    // Traits given for ID 0 are dropped, as LoadTextTraits answers that ID without looking in the
    // map.
    if (id != 0)
        Registry()[id] = traits;
}

void ForgetTextTraits(ResIDT id)
{
    Registry().erase(id);
}

QString FontFamilyOfNumber(int32_t fontNumber)
{
    for (SFontNumber const& f : kFontNumbers)
        if (f.number == fontNumber)
            return QString::fromLatin1(f.family);
    // The range ends before 16384 + 32 * 512 = 32768, so the index stays within 0 to 31. Font
    // number 17000 gives (17000 - 16384) / 512 = 1, Traditional Chinese.
    if (fontNumber >= kFirstScriptFont && fontNumber < kFirstScriptFont + 32 * kScriptFontRange) {
        QFontDatabase::WritingSystem ws = kScriptWritingSystems[(fontNumber - kFirstScriptFont) / kScriptFontRange];
        // Any would make Qt list families without regard to the writing system, so these scripts
        // go on to the empty result.
        if (ws != QFontDatabase::Any) {
            QStringList families = QFontDatabase::families(ws);
            if (!families.isEmpty())
                return families.first();
        }
    }
    return QString();
}

QFont FontOfTextTraits(TextTraits const& traits)
{
    // Starting from the application font keeps its family and point size wherever the traits give
    // none.
    QFont font = QApplication::font();
    QString family = traits.fontNumber == kFontByName ? QString::fromStdString(traits.fontName)
                                                       : FontFamilyOfNumber(traits.fontNumber);
    if (!family.isEmpty())
        font.setFamily(family);
    if (traits.size > 0)
        font.setPointSize(traits.size);
    font.setBold((traits.style & kStyleBold) != 0);
    font.setItalic((traits.style & kStyleItalic) != 0);
    font.setUnderline((traits.style & kStyleUnderline) != 0);
    // Condense wins when both width bits are set, since a font has one stretch value.
    if (traits.style & kStyleCondense)
        font.setStretch(QFont::Condensed);
    else if (traits.style & kStyleExtend)
        font.setStretch(QFont::Expanded);
    return font;
}

void ApplyTextTraits(QWidget* widget, TextTraits const& traits)
{
    widget->setFont(FontOfTextTraits(traits));
    QPalette pal = widget->palette();
    // Line edits draw with Text, labels with WindowText; setting both spares a test of the
    // widget's kind.
    pal.setColor(QPalette::Text, ToQColor(traits.color));
    pal.setColor(QPalette::WindowText, ToQColor(traits.color));
    widget->setPalette(pal);
    // Default and explicit left justification both keep this value.
    Qt::Alignment align = Qt::AlignLeft;
    if (traits.justification == kJustifyCenter)
        align = Qt::AlignHCenter;
    else if (traits.justification == kJustifyRight)
        align = Qt::AlignRight;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setAlignment(align | Qt::AlignVCenter);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setAlignment(align | Qt::AlignVCenter);
}

} // namespace fw
