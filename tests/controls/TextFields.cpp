// Number fields and captions as widgets: values shown and reformatted, keys
// typed through the filters, the pair's swaps on hover and on losing the
// keyboard, the target on hover, and the caption's own drawing.
#include "controls/TextFields.h"
#include "foundation/NumberFormat.h"
#include "platform/Locale.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace {

using ui_test::RecordingCommander;

// Drives number fields and their captions through value setters, typed keys, hovering and changes
// of the keyboard target. The number formats are shared by the whole program, so the fixture
// prepares them from a fixed locale before each test and resets them afterwards. It builds two
// fields in one window: the first is under test, the second mostly gives the keyboard somewhere
// else to go. Pair lays a caption over the first field and links the two both ways; tests that
// depend on hover or on the target then show and activate the window.
SPlatformLocale Locale(char const* point, char const* thousands)
{
    SPlatformLocale l;
    l.name = "test";
    l.hasNumberParts = true;
    l.decimalPoint = point;
    l.thousandsSep = thousands;
    return l;
}

class TextFields : public testing::Test {
protected:
    void SetUp() override
    {
        SPlatformLocale stop = Locale(".", ",");
        PrepareLocalNumberFormats(&stop);
        window.resize(320, 140);
        field = new CEditText(fw::MakePaneInfo(10), &commander, 0, 255, nullptr, &window);
        field->setGeometry(10, 10, 120, 26);
        other = new CEditText(fw::MakePaneInfo(11), &commander, 0, 255, nullptr, &window);
        other->setGeometry(10, 90, 120, 26);
    }
    // Also undoes a locale that a test prepared itself, such as the one with "x" as separator, so
    // it cannot reach the next test.
    void TearDown() override { PrepareLocalNumberFormats(nullptr); }

    // A caption over the field, in front.
    CStaticText* Pair(char const* text)
    {
        auto* caption = new CStaticText(fw::MakePaneInfo(20), text, 0, &window);
        caption->setGeometry(field->geometry());
        // Both links are needed: hovering the caption has to find the field, and leaving the field
        // has to find the caption.
        caption->SetPairedEditText(field);
        field->SetPairedStaticText(caption);
        field->SetText(text);
        // Hidden explicitly, the field stays hidden when the window is shown later, so a test
        // starts with the caption alone in view.
        field->hide();
        return caption;
    }

    RecordingCommander commander{"window"};
    fw::View window;
    CEditText* field = nullptr;
    CEditText* other = nullptr;
};

TEST_F(TextFields, SettingTheShownValueLeavesTextAndInsertionPoint)
{
    field->SetNumericMode(1);
    field->SetText("12.5");
    // Setting a line edit's text moves the cursor to the end, here 4, so a cursor still at 2 shows
    // that the text was not written again.
    field->setCursorPosition(2);
    field->SetDecimal1Value(12.5f);
    EXPECT_EQ(field->GetText(), "12.5");
    EXPECT_EQ(field->cursorPosition(), 2);

    field->SetDecimal1Value(3.26f);
    EXPECT_EQ(field->GetText(), "3.3");
    // The setter decides the number of decimals, not the numeric mode, which is still 1 here: 3.26
    // gives "3.3" above and "3.26" now.
    field->SetDecimal2Value(3.26f);
    EXPECT_EQ(field->GetText(), "3.26");
    EXPECT_FLOAT_EQ(field->GetDecimal2Value(), 3.26f);

    // -1 into an empty field leaves it empty; into a number it is written.
    other->SetDecimal1Value(-1);
    EXPECT_EQ(other->GetText(), "");
    field->SetDecimal1Value(-1);
    EXPECT_EQ(field->GetText(), "-1.0");
}

TEST_F(TextFields, ATextThatDiffersOnlyInLetterCaseIsNotReplaced)
{
    SPlatformLocale letters = Locale("x", ",");
    PrepareLocalNumberFormats(&letters);
    field->SetText("12X5"); // reads as 12 (the separator is "x"), formats as 12x5
    field->setCursorPosition(1);
    // The comparison is between texts, not values: the field reads as 12, yet 12.5 formats as
    // "12x5", which matches but for the case of the X, so the field is left alone.
    field->SetDecimal1Value(12.5f);
    EXPECT_EQ(field->GetText(), "12X5");
    EXPECT_EQ(field->cursorPosition(), 1);
    field->SetDecimal1Value(7.5f);
    EXPECT_EQ(field->GetText(), "7x5");
}

TEST_F(TextFields, LosingTheKeyboardReformatsByTheNumericMode)
{
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    // Mode 1 formats with one decimal, mode 2 with two, and mode 0 leaves the text as it is. Text
    // that is no number becomes zero, but an empty field stays empty.
    struct SCase {
        int mode;
        char const* text;
        char const* after;
    } const cases[] = {
        {1, "abc", "0.0"}, {2, "abc", "0.00"}, {1, "", ""}, {2, "7", "7.00"}, {1, "2.26", "2.3"}, {0, "abc", "abc"},
    };
    for (SCase const& c : cases) {
        field->SetNumericMode(c.mode);
        field->SetText(c.text); // as a paste leaves it
        // The reformatting comes with the loss of the target, so the field has to be the target
        // before the other one takes over.
        fw::Commander::SwitchTarget(field);
        fw::Commander::SwitchTarget(other);
        EXPECT_EQ(field->GetText(), c.after) << c.mode << " \"" << c.text << "\"";
    }
}

TEST_F(TextFields, TypedKeysGoThroughTheNumericFilter)
{
    ui_test::RecordingBeeps beeps;
    field->SetNumericMode(1);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    fw::Commander::SwitchTarget(field);
    // Mode 1 takes three digits before the separator; the 4 is refused with the first beep.
    ui_test::TypeText(field, "1234");
    EXPECT_EQ(field->GetText(), "123");
    EXPECT_EQ(beeps.Count(), 1);
    // The caret goes between 2 and 3, so the point makes "12.3", which is accepted, and only the 5
    // is refused.
    ui_test::TypeKey(field, Qt::Key_Left);
    ui_test::TypeText(field, ".5"); // "12.53": two digits after the separator
    EXPECT_EQ(field->GetText(), "12.3");
    EXPECT_EQ(beeps.Count(), 2);
    // An end far beyond the text selects all of it, so the point typed next replaces the whole
    // number.
    field->SetSelection(0, 32767);
    ui_test::TypeText(field, ".");
    EXPECT_EQ(field->GetText(), ".");
    EXPECT_FLOAT_EQ(field->GetDecimal1Value(), 0);
    // Return goes to the window's chain.
    commander.HandleKey(fw::char_Return);
    ui_test::TypeKey(field, Qt::Key_Return);
    EXPECT_EQ(commander.Keys(), std::vector<uint32_t>{fw::char_Return});

    field->SetNumericMode(2);
    field->SetText("");
    ui_test::TypeText(field, "99999");
    // Mode 2 takes four digits before the separator, so only the fifth 9 beeps.
    EXPECT_EQ(field->GetText(), "9999");
    EXPECT_EQ(beeps.Count(), 3);
}

TEST_F(TextFields, HoveringALiveCaptionSwapsInTheFieldAndLeavingSwapsBack)
{
    CStaticText* caption = Pair("4.5");
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ASSERT_FALSE(field->isVisible());

    ui_test::Hover(caption, QPoint(20, 10));
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(caption->isVisible());
    // Hovering shows the field without giving it the keyboard, which is why merely leaving it
    // swaps the caption back.
    EXPECT_FALSE(field->IsTarget());

    ui_test::Hover(&window, QPoint(250, 60)); // leaves the field, which is not the target
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(caption->isVisible());

    // An empty field stays visible but disabled behind its enabled caption.
    ui_test::Hover(caption, QPoint(20, 10));
    ui_test::Hover(field, QPoint(24, 12)); // the mouse goes on within the field
    // Emptied only after the swap: what happens on leaving depends on the text the field has at
    // that moment.
    field->SetText("");
    ui_test::Hover(&window, QPoint(250, 60));
    EXPECT_TRUE(field->isVisible());
    EXPECT_FALSE(field->isEnabled());
    EXPECT_TRUE(caption->isVisible());
    EXPECT_TRUE(caption->isEnabled());
}

TEST_F(TextFields, InAnInactiveWindowNothingSwaps)
{
    CStaticText* caption = Pair("4.5");
    fw::View front;
    front.setGeometry(600, 400, 100, 60);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ASSERT_TRUE(ui_test::ShowAndActivate(&front));
    // Without this the checks below could fail or pass for the wrong reason, since the swap
    // depends on whether the window is active.
    ASSERT_FALSE(window.isActiveWindow());
    ui_test::Hover(caption, QPoint(20, 10));
    ui_test::Hover(caption, QPoint(22, 12));
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(caption->isVisible());
}

TEST_F(TextFields, LosingTheKeyboardBringsTheCaptionBack)
{
    CStaticText* caption = Pair("4.5");
    field->SetNumericMode(1);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    field->ShowField();
    fw::Commander::SwitchTarget(field);
    // One loss of the target does both jobs: "6" is reformatted to "6.0" and the caption returns.
    field->SetText("6");
    fw::Commander::SwitchTarget(other);
    EXPECT_FALSE(field->isVisible());
    EXPECT_TRUE(caption->isVisible());
    EXPECT_EQ(field->GetText(), "6.0");
}

TEST_F(TextFields, TargetOnHoverGivesTheKeyboardBack)
{
    field->SetTargetOnHover(true);
    field->SetText("12.5");
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    fw::Commander::SwitchTarget(other);
    ui_test::Hover(field, QPoint(30, 10));
    EXPECT_TRUE(field->IsTarget());
    EXPECT_EQ(field->SelectionStart(), 0);
    EXPECT_EQ(field->SelectionEnd(), 4);
    ui_test::Hover(&window, QPoint(250, 60));
    EXPECT_TRUE(other->IsTarget());

    // With no target before, none after.
    fw::Commander::SwitchTarget(nullptr);
    ui_test::Hover(field, QPoint(30, 10));
    EXPECT_TRUE(field->IsTarget());
    ui_test::Hover(&window, QPoint(250, 60));
    EXPECT_EQ(fw::Commander::GetTarget(), nullptr);

    // Already the target when the mouse came: leaving takes the target away.
    fw::Commander::SwitchTarget(field);
    ui_test::Hover(field, QPoint(30, 10));
    ui_test::Hover(&window, QPoint(250, 60));
    // The second field, given back its target in the first part, is not brought back here.
    EXPECT_EQ(fw::Commander::GetTarget(), nullptr);
}

TEST_F(TextFields, AnUnpairedFieldShowsTheTagOfItsPaneID)
{
    ui_test::RecordingHelpTags tags;
    auto* limit = new CEditText(fw::MakePaneInfo(126), &commander, 0, 255, nullptr, &window);
    limit->setGeometry(150, 10, 100, 26);
    CStaticText* caption = Pair("1.0");
    // With the same pane ID as the field that does show a tag, only the pairing can account for
    // the missing one.
    field->SetPaneID(126);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    ui_test::Hover(limit, QPoint(10, 10));
    ASSERT_FALSE(tags.Shown().empty());
    EXPECT_EQ(tags.Shown().back().text, "Max Ink Limit");
    EXPECT_EQ(tags.Shown().back().hot, QRect(limit->mapToGlobal(QPoint(0, 0)), limit->size()));
    EXPECT_TRUE(limit->IsHelpTagShown());
    int hides = tags.HideCount();
    ui_test::Hover(&window, QPoint(250, 60));
    EXPECT_GT(tags.HideCount(), hides);
    EXPECT_FALSE(limit->IsHelpTagShown());

    // The paired field of the same pane ID shows none.
    size_t shown = tags.Shown().size();
    ui_test::Hover(caption, QPoint(10, 10));
    ui_test::Hover(field, QPoint(12, 10));
    EXPECT_EQ(tags.Shown().size(), shown);
}

TEST_F(TextFields, TheCaptionShowsAValueThatChanges)
{
    CStaticText* caption = Pair("4.5");
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    // Hidden first, so that its visibility tells whether a setter changed the text: a new value
    // also shows the caption again.
    caption->hide();
    caption->SetDecimal1Value(4.5f); // the text it has: nothing changes
    EXPECT_FALSE(caption->isVisible());
    caption->SetDecimal1Value(4.26f);
    EXPECT_EQ(caption->GetText(), "4.3");
    EXPECT_TRUE(caption->isVisible());
}

// The caption's own drawing: its text colour, halfway to white while its
// window is not active.
TEST_F(TextFields, AnInactiveCaptionIsDrawnHalfwayToWhite)
{
    // The halves are truncated: 0x1234 is 4660, and (4660 + 65535) / 2 gives 35097; 0 gives 32767,
    // and 65535 stays.
    EXPECT_EQ(CStaticText::Dimmed({0x1234, 0, 65535}), (fw::RGBColor{35097, 32767, 65535}));

    fw::TextTraits traits;
    traits.size = 28;
    traits.style = fw::kStyleBold;
    traits.color = {0x8000, 0x2000, 0x4000};
    // Registered before the caption is built with the number 300, and forgotten at the end because
    // the registration lies outside the fixture.
    fw::RegisterTextTraits(300, traits);
    fw::View captions;
    captions.resize(200, 60);
    auto* caption = new CStaticText(fw::MakePaneInfo(1), "IIII", 300, &captions);
    caption->setGeometry(0, 0, 200, 60);
    fw::View front;
    front.setGeometry(600, 400, 100, 60);

    // Looks for an exact match, so at least one pixel must be wholly covered by a stroke; blended
    // edge pixels do not count.
    auto hasColour = [](QImage const& image, QColor c) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() == c.rgb())
                    return true;
        return false;
    };
    // (c + 65535) / 2 of each 16-bit component, seen at 8 bits.
    QColor full = QColor::fromRgba64(0x8000, 0x2000, 0x4000);
    // At 8 bits the full colour is (128, 32, 64) and the dimmed one (191, 143, 159), far enough
    // apart not to be confused.
    QColor dim = QColor::fromRgba64((0x8000 + 65535) / 2, (0x2000 + 65535) / 2, (0x4000 + 65535) / 2);
    ASSERT_TRUE(ui_test::ShowAndActivate(&captions));
    QImage active = ui_test::Grab(caption);
    EXPECT_TRUE(hasColour(active, full));
    EXPECT_FALSE(hasColour(active, dim));
    ASSERT_TRUE(ui_test::ShowAndActivate(&front));
    QImage inactive = ui_test::Grab(caption);
    EXPECT_TRUE(hasColour(inactive, dim));
    EXPECT_FALSE(hasColour(inactive, full));
    fw::ForgetTextTraits(300);
}

} // namespace
