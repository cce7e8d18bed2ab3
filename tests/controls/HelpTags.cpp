// Help tags: the three tables, the pattern tags, translation, and showing and
// hiding the tags of the help controls through the layer's service.
#include "controls/ColorPanes.h"
#include "controls/HelpButtons.h"
#include "controls/HelpTagText.h"
#include "foundation/Translate.h"
#include "platform/ui/View.h"
#include "support/TempResources.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace {

// Tests help tag texts in two stages: first the lookup functions alone, driven by case lists, then
// live controls in a window whose tag showings and hidings a recording service collects. The
// widget tests hover over a control, compare the recorder with its state beforehand, and then
// usually hover over empty window ground to make the control give its tag up. Text turns a null
// result into "(none)", because a std::string cannot be built from a null pointer and a missing
// text should still compare and print.
std::string Text(char const* s)
{
    return s != nullptr ? s : "(none)";
}

TEST(HelpTagText, TheTablesByKey)
{
    // The same key can mean different things by table: 4110 is "Zoom Area Tool" in table 1,
    // "Approve Job" in table 2 and nothing in table 0. Where a second number exists it is the
    // first plus 3000, as with 4110 and 7110, but not every key has one: 609 has a text and 3609
    // has none. A table number outside 0 to 2 gives null.
    struct SCase {
        int key;
        int table;
        char const* text;
    } const cases[] = {
        {4110, 1, "Zoom Area Tool"},
        {4110, 2, "Approve Job"},
        {4110, 0, nullptr},
        {7110, 1, "Zoom Area Tool"},       // the second number of a view graphic
        {4147, 1, "Trap Color"},
        {7147, 1, "Trap Color"},
        {4146, 1, nullptr},
        {21101, 1, "Cylinder Seam"},
        {21103, 1, "Cylinder Seam"},
        {24101, 1, nullptr},               // the cylinder seam has no second number
        {21100, 1, "Flip Paper"},
        {24100, 1, "Flip Paper"},
        {24002, 1, "Object Measurement Tool (1D)"},
        {1104, 1, nullptr},
        {609, 1, "Paper Color"},
        {617, 1, "Paper Color"},
        {618, 1, nullptr},
        {3609, 1, nullptr},
        {30008, 1, "Delete Selection Set"},
        {33008, 1, nullptr},
        {110, 1, "Select Folder"},
        {114, 1, "Import Colors"},
        {126, 0, "Max Ink Limit"},
        {9, 0, "Color/Density Aperture"},
        {138, 0, "Min Ink Limit Color"},
        {126, 1, nullptr},
        {1130, 2, "Paper Color"},
        {1316, 2, "Delete Job"},
        {1316, 1, nullptr},
        {6663, 2, "Modify ToneCurve Set"},
        {10101, 2, "Modify Notes"},
        {4110, 3, nullptr},
        {4110, -1, nullptr},
    };
    for (SCase const& c : cases)
        EXPECT_EQ(Text(HelpTagText(c.key, c.table)), Text(c.text)) << c.key << " in table " << c.table;
}

TEST(HelpTagText, PaperColourStyles)
{
    // The style range is 610 to 617 inclusive. Key 609 lies outside it even though table 1 gives
    // it the same text, "Paper Color".
    EXPECT_FALSE(IsPaperColorStyleID(609));
    EXPECT_TRUE(IsPaperColorStyleID(610));
    EXPECT_TRUE(IsPaperColorStyleID(617));
    EXPECT_FALSE(IsPaperColorStyleID(618));
    EXPECT_TRUE(HelpTagsAvailable());
}

TEST(HelpTagText, PatternElementUnderTheMouse)
{
    // The hit is a zero-based character index into the pattern. In "A%2i_" the element covers
    // indexes 1 to 3, so hit 3 (the "i") names it, while 0 and 4 fall on plain characters and give
    // an empty text.
    struct SCase {
        char const* pattern;
        int hit;
        char const* tag; // empty: none
    } const cases[] = {
        {"%3n", 1, "Job Number (3 digits)"},
        {"%3n", 2, "Job Number (3 digits)"},
        {"%3n", 0, "Job Number (3 digits)"},
        {"%1j", 2, "Job Name (1 character)"},
        {"%1p", 0, "Page Number (1 digit)"},
        {"%12*", 1, "String (Multiple characters) (12 characters)"},
        {"%12*", 3, "String (Multiple characters)"}, // the asterisk is the nearest element itself
        {"%c", 1, "Page Color"},
        {"A%2i_", 3, "Integer (2 digits)"},
        {"A%2i_", 4, ""},          // past the element
        {"A%2i_", 0, ""},          // before any element
        {"AB*CD", 3, ""},          // the asterisk spans only itself
        {"AB*CD", 2, "String (Multiple characters)"},
        {"x?y", 1, "String (One character)"},
        {"[%s]", 0, "Optional (Start)"},
        {"[%s]", 2, "Page Side"},
        {"[%s]", 3, "Optional (End)"},
        {"ABC", 1, ""},
        {"AB%", 2, ""},            // a trailing percent sign
        {"AB%12", 4, ""},          // percent sign and digits
        {"%3x", 1, ""},            // an unknown code letter
        {"%%n", 0, ""},            // "%" as a code letter
        {"%%n", 1, "Job Number"},
        {"%3n", 3, ""},            // outside the text
        {"%3n", -1, ""},
        {"", 0, ""},
        {"%99999999999n", 4, "Job Number (2147483647 digits)"}, // the count saturates
    };
    for (SCase const& c : cases)
        EXPECT_EQ(PatternHelpTagText(c.pattern, c.hit), c.tag) << c.pattern << " at " << c.hit;
}

TEST(HelpTagText, TextsPassThroughTranslation)
{
    // The list alternates an English line with its translation, so "digits" is followed by
    // "Ziffern".
    CTempResources resources("resources-helptags");
    resources.WriteList(1000, "Zoom Area Tool\nZoombereich\nJob Number\nAuftragsnummer\ndigits\nZiffern\n"
                              "Paper Color\nPapierfarbe\n");
    FreeMessageTranslations();
    LoadMessageTranslations();
    EXPECT_EQ(Text(HelpTagText(4110, 1)), "Zoombereich");
    EXPECT_EQ(Text(HelpTagText(1130, 2)), "Papierfarbe");
    EXPECT_EQ(Text(HelpTagText(4110, 2)), "Approve Job"); // no translation: English
    // A pattern tag is put together from parts that are translated separately. "digits" is in the
    // list and becomes "Ziffern", but the singular "digit" is not, so the next line keeps it in
    // English beside the translated name.
    EXPECT_EQ(PatternHelpTagText("%3n", 1), "Auftragsnummer (3 Ziffern)");
    EXPECT_EQ(PatternHelpTagText("%1n", 1), "Auftragsnummer (1 digit)");
    // The translations outlive this test unless they are dropped here, and the English texts
    // expected by the other tests would then no longer match.
    FreeMessageTranslations();
}

// A colour icon: an opaque square in the middle of a transparent one.
QImage Icon(QColor c, int size = 32)
{
    // At size 32 the opaque square covers pixels 8 to 23 each way, so a hover at (16, 16) lands on
    // it and not on the transparent border.
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(size / 4, size / 4, size / 2, size / 2, c);
    return image;
}

class HelpTags : public testing::Test {
protected:
    void SetUp() override
    {
        // Place puts controls at y 10 with a height of 32, and the pattern field ends at y 88. The
        // point (390, 110) therefore stays free, and the tests hover there to leave a control.
        window.resize(400, 120);
        for (int id : {4110, 999, 998})
            fw::RegisterGraphic(fw::kGraphicColorIcon, id, Icon(Qt::darkBlue));
    }
    // Returns the concrete type, so that a test can go on to call the control's own methods.
    template <class T>
    T* Place(T* control, int x)
    {
        control->setGeometry(x, 10, 32, 32);
        return control;
    }

    // Declared before the window, so it is destroyed after it: controls that go down with the
    // window still find the recorder in place.
    ui_test::RecordingHelpTags tags;
    fw::View window;
};

TEST_F(HelpTags, EachButtonFindsItsTextByGraphicThenByCommand)
{
    // Neither 999 nor 998 has a help text, so the buttons using them must fall back to their
    // command number. Command 4110 then gives "Approve Job" from table 2, not the "Zoom Area Tool"
    // that graphic 4110 would give.
    fw::ToggleGraphics unknown{999, 999, 998, 998, 0};
    auto* toggle = Place(new CHelpToggleButton(fw::MakePaneInfo(1), 1316, fw::kGraphicIcon, unknown, 0, &window), 0);
    auto* approve = Place(new CHelpToggleButton(fw::MakePaneInfo(2), 4110, fw::kGraphicIcon, unknown, 0, &window), 40);
    // Has the same numbers as the CHelpCicnButton below but is expected to show no tag, which
    // proves that the text comes from the help class and not from the command alone.
    auto* cicn = Place(new CCicnButton(fw::MakePaneInfo(3), 1316, 999, 998, &window), 80);
    auto* helpCicn = Place(new CHelpCicnButton(fw::MakePaneInfo(4), 1316, 999, 998, &window), 120);
    auto* zoom = Place(new CHelpBevelButton(fw::MakePaneInfo(5), 4111, fw::BevelBehavior::Push, {}, nullptr, 0, &window),
                       160);
    // The graphic is set after construction and still decides the tag: command 4111 plays no part
    // in the expected "Zoom Area Tool".
    zoom->SetContentGraphic(fw::kGraphicColorIcon, 4110);
    auto* paper = Place(new CHelpBevelButton(fw::MakePaneInfo(6), 1130, fw::BevelBehavior::Push, {}, nullptr, 0, &window),
                        200);
    QImage swatch = Icon(Qt::yellow, 21);
    // A picture is handed over as an image without a graphic number, so the text has to come from
    // command 1130.
    paper->SetContentPicture(swatch);
    // The command is 0 here, so the pane number 128 is what leads to the text.
    auto* swatchControl = Place(new CGAColorSwatchControl(fw::MakePaneInfo(128), 0, {}, {}, &window), 240);
    auto* plain = Place(new CHelpPushButton(fw::MakePaneInfo(7), 1316, "OK", &window), 280);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    struct SCase {
        QWidget* control;
        char const* tag; // null: none
    } const cases[] = {
        {toggle, "Delete Job"},  {approve, "Approve Job"}, {cicn, nullptr},      {helpCicn, "Delete Job"},
        {zoom, "Zoom Area Tool"}, {paper, "Paper Color"},  {swatchControl, "Max Ink Limit Color"},
        {plain, nullptr},
    };
    for (SCase const& c : cases) {
        // One hover may show a tag more than once, so the test asks only that the count grows and
        // then looks at the last entry.
        size_t before = tags.Shown().size();
        ui_test::Hover(c.control, QPoint(16, 16));
        if (c.tag == nullptr) {
            EXPECT_EQ(tags.Shown().size(), before) << c.control->metaObject()->className();
        } else {
            ASSERT_GT(tags.Shown().size(), before) << c.tag;
            EXPECT_EQ(tags.Shown().back().text, c.tag);
            EXPECT_EQ(tags.Shown().back().owner, c.control);
            // The hot area is in global coordinates and covers the whole control, 32 by 32 as set
            // by Place.
            EXPECT_EQ(tags.Shown().back().hot, QRect(c.control->mapToGlobal(QPoint(0, 0)), QSize(32, 32)));
        }
        ui_test::Hover(&window, QPoint(390, 110));
    }
}

TEST_F(HelpTags, EveryMoveShowsTheTagAgainAndLeavingHidesIt)
{
    fw::ToggleGraphics tool{4110, 4110, 4110, 4110, 0};
    auto* toggle = Place(new CHelpToggleButton(fw::MakePaneInfo(1), 0, fw::kGraphicIcon, tool, 0, &window), 0);
    auto* plain = Place(new CHelpStdButton(fw::MakePaneInfo(2), 0, "OK", &window), 60);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(toggle, QPoint(10, 10));
    ui_test::Hover(toggle, QPoint(12, 10));
    ui_test::Hover(toggle, QPoint(14, 10));
    // A lower bound: the three moves must each show the tag, and further showings are allowed.
    EXPECT_GE(tags.Shown().size(), 3u);
    EXPECT_TRUE(toggle->IsHelpTagShown());
    ui_test::Hover(&window, QPoint(390, 110));
    EXPECT_FALSE(toggle->IsHelpTagShown());
    // However often the tag was shown, leaving the control hides it once.
    EXPECT_EQ(tags.HideCount(), 1);
    // A button without a text of its own takes any tag down as the mouse leaves it.
    ui_test::Hover(plain, QPoint(10, 10));
    ui_test::Hover(&window, QPoint(390, 110));
    EXPECT_EQ(tags.HideCount(), 2);
}

TEST_F(HelpTags, AControlThatStopsBeingLiveTakesItsTagDown)
{
    fw::ToggleGraphics tool{4110, 4110, 4110, 4110, 0};
    auto* toggle = Place(new CHelpToggleButton(fw::MakePaneInfo(1), 0, fw::kGraphicIcon, tool, 0, &window), 0);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(toggle, QPoint(10, 10));
    ASSERT_TRUE(toggle->IsHelpTagShown());
    // The mouse does not move here, so the hiding counted below comes from the disabling itself.
    toggle->Disable();
    EXPECT_FALSE(toggle->IsHelpTagShown());
    EXPECT_EQ(tags.HideCount(), 1);
    // Not live: the step that would show it takes nothing up.
    size_t shown = tags.Shown().size();
    toggle->ShowHelpTag();
    EXPECT_EQ(tags.Shown().size(), shown);
}

TEST_F(HelpTags, WithoutTagsTheControlsCallNothing)
{
    // Must come before the hovers, as the test expects neither a show nor a hide call from them.
    tags.SetAvailable(false);
    fw::ToggleGraphics tool{4110, 4110, 4110, 4110, 0};
    auto* toggle = Place(new CHelpToggleButton(fw::MakePaneInfo(1), 0, fw::kGraphicIcon, tool, 0, &window), 0);
    auto* swatch = Place(new CGAColorSwatchControl(fw::MakePaneInfo(126), 0, {}, {}, &window), 60);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(toggle, QPoint(10, 10));
    ui_test::Hover(swatch, QPoint(10, 10));
    ui_test::Hover(&window, QPoint(390, 110));
    EXPECT_TRUE(tags.Shown().empty());
    EXPECT_EQ(tags.HideCount(), 0);
}

TEST_F(HelpTags, APatternFieldNamesTheElementUnderTheMouse)
{
    auto* field = new CHelpEditText(fw::MakePaneInfo(1), nullptr, 0, 255, &window);
    field->setGeometry(10, 60, 300, 28);
    // The indexes run A 0, B 1, "%3n" 2 to 4, "_" 5, "*" 6, C 7 and D 8. The cases below use 3 and
    // 4 for the number, 6 for the asterisk, and 1 and 7 for plain letters.
    field->SetText("AB%3n_*CD");
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    // The middle of character i: where the field's nearest caret position
    // first becomes i + 1.
    auto middle = [field](int i) {
        for (int x = 0; x < field->width(); ++x)
            if (field->cursorPositionAt(QPoint(x, 14)) == i + 1)
                return x;
        // No pixel in the field matches; the caller's ASSERT_GE stops the test before this is used
        // as a position.
        return -1;
    };
    struct SCase {
        int character;
        char const* tag; // null: none
    } const cases[] = {
        {3, "Job Number (3 digits)"}, {4, "Job Number (3 digits)"}, {6, "String (Multiple characters)"},
        {1, nullptr},                 {7, nullptr},
    };
    for (SCase const& c : cases) {
        int x = middle(c.character);
        ASSERT_GE(x, 0);
        EXPECT_EQ(field->CharacterAt(x), c.character);
        size_t before = tags.Shown().size();
        int hides = tags.HideCount();
        // Taken before the hover because the expected hide count depends on it. Moving from
        // character 6 to 1 takes a shown tag down and adds one hide; moving on from 1 to 7 finds
        // none shown and adds nothing.
        bool wasShown = field->IsHelpTagShown();
        ui_test::Hover(field, QPoint(x, 14));
        if (c.tag != nullptr) {
            ASSERT_GT(tags.Shown().size(), before);
            EXPECT_EQ(tags.Shown().back().text, c.tag);
            EXPECT_TRUE(field->IsHelpTagShown());
        } else {
            EXPECT_EQ(tags.Shown().size(), before);
            EXPECT_FALSE(field->IsHelpTagShown());
            EXPECT_EQ(tags.HideCount(), hides + (wasShown ? 1 : 0)); // only its own tag
        }
    }
    ui_test::Hover(&window, QPoint(390, 110));
    EXPECT_FALSE(field->IsHelpTagShown());
}

} // namespace
