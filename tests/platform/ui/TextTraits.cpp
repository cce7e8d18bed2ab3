// Text traits by ID and the font numbers they name.
#include "platform/ui/TextTraits.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>

namespace {

TEST(TextTraits, IDZeroAndUnknownIDsGiveTheDefaultTraits)
{
    fw::TextTraits t;
    // The size is changed before each load, so equality with a fresh struct shows that the call
    // resets the output even when it returns false.
    t.size = 30;
    EXPECT_TRUE(fw::LoadTextTraits(0, &t));
    EXPECT_EQ(t, fw::TextTraits{});
    t.size = 30;
    EXPECT_FALSE(fw::LoadTextTraits(4321, &t));
    EXPECT_EQ(t, fw::TextTraits{});

    fw::TextTraits mine;
    mine.size = 14;
    mine.fontNumber = fw::kFontByName;
    mine.fontName = "DejaVu Serif";
    fw::RegisterTextTraits(4321, mine);
    EXPECT_TRUE(fw::LoadTextTraits(4321, &t));
    EXPECT_EQ(t, mine);
    fw::RegisterTextTraits(0, mine); // ID 0 stays the default
    EXPECT_TRUE(fw::LoadTextTraits(0, &t));
    EXPECT_EQ(t, fw::TextTraits{});
    // The registered entry outlives the local structs, so the test removes it, and the ID then
    // counts as unknown again.
    fw::ForgetTextTraits(4321);
    EXPECT_FALSE(fw::LoadTextTraits(4321, &t));
}

TEST(TextTraits, FontNumbersMapToFamilies)
{
    // Numbers 20 to 22 repeat the families of 2 to 4, while 5, -7 and 99999 lie outside the known
    // numbers.
    struct Case {
        int32_t number;
        char const* family;
    } const cases[] = {
        {0, ""}, {1, ""}, {2, "serif"}, {3, "sans-serif"}, {4, "monospace"}, {20, "serif"},
        {21, "sans-serif"}, {22, "monospace"}, {5, ""}, {-7, ""}, {99999, ""},
    };
    for (Case const& c : cases)
        EXPECT_EQ(fw::FontFamilyOfNumber(c.number).toStdString(), c.family) << c.number;

    // A script's range: the first installed family writing that script, or
    // none. Greek is script 6: numbers 16384 + 512 * 5 up to 511 higher.
    QStringList greek = QFontDatabase::families(QFontDatabase::Greek);
    QString expected = greek.isEmpty() ? QString() : greek.first();
    // The Greek range runs from 18944 to 19455, and both ends are checked.
    EXPECT_EQ(fw::FontFamilyOfNumber(16384 + 512 * 5), expected);
    EXPECT_EQ(fw::FontFamilyOfNumber(16384 + 512 * 5 + 511), expected);
}

TEST(TextTraits, TheFontOfTraits)
{
    fw::TextTraits t; // the system font at its size
    // The expected values come from the application's own font, because they differ between
    // machines.
    QFont plain = fw::FontOfTextTraits(t);
    EXPECT_EQ(plain.family(), QApplication::font().family());
    EXPECT_EQ(plain.pointSize(), QApplication::font().pointSize());
    EXPECT_FALSE(plain.bold());

    t.size = 11;
    // Styles combine as bits. Italic is left out so that the test also sees a style stay off.
    t.style = fw::kStyleBold | fw::kStyleUnderline | fw::kStyleCondense;
    t.fontNumber = 22;
    QFont f = fw::FontOfTextTraits(t);
    EXPECT_EQ(f.family(), "monospace");
    EXPECT_EQ(f.pointSize(), 11);
    EXPECT_TRUE(f.bold());
    EXPECT_FALSE(f.italic());
    EXPECT_TRUE(f.underline());
    EXPECT_EQ(f.stretch(), int(QFont::Condensed));

    // With kFontByName the family comes from fontName. QFont::family() returns the requested name,
    // so the font need not be installed.
    t.fontNumber = fw::kFontByName;
    t.fontName = "DejaVu Serif";
    EXPECT_EQ(fw::FontOfTextTraits(t).family(), "DejaVu Serif");
}

TEST(TextTraits, JustificationAndColourOnALabel)
{
    QLabel label;
    fw::TextTraits t;
    t.justification = fw::kJustifyCenter;
    t.color = {0xFFFF, 0, 0x8000};
    fw::ApplyTextTraits(&label, t);
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    EXPECT_EQ(label.palette().color(QPalette::WindowText), QColor::fromRgba64(0xFFFF, 0, 0x8000));
    // The same label is used again, so the left alignment must replace the centring and not be
    // added to it.
    t.justification = fw::kJustifyLeft;
    fw::ApplyTextTraits(&label, t);
    EXPECT_EQ(label.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
}

} // namespace
