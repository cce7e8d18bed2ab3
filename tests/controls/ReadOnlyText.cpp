// Read-only fields: keys, the Edit commands and the click that goes up the
// chain, for the plain field and the styled one; the styled field's runs.
#include "controls/ReadOnlyText.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

namespace {

using ui_test::RecordingCommander;

// Runs a plain field and a styled one, both holding the same read-only text, through keys,
// commands, clicks and run styles. Each test gets a new window, filled and activated by SetUp
// before any event is sent, and both fields are built with the same recording commander. A refusal
// shows as unchanged text, sometimes with a beep; what a field passes on shows in the commander's
// record.
class ReadOnlyText : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(320, 160);
        plain = new CNoEditText(fw::MakePaneInfo(1), &commander, 0, 255, &window);
        plain->setGeometry(10, 10, 200, 26);
        plain->SetText("Filter 12");
        styled = new CStyleEditText(fw::MakePaneInfo(2), &commander, 0, &window);
        styled->setGeometry(10, 50, 200, 80);
        styled->SetText("Filter 12");
        // A fatal failure here makes the test framework skip the test body, so no test types or
        // clicks in a window that is not active.
        ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    }

    RecordingCommander commander{"dialog"};
    fw::View window;
    CNoEditText* plain = nullptr;
    CStyleEditText* styled = nullptr;
};

TEST_F(ReadOnlyText, LettersAreSilentAHyphenBeepsArrowsMove)
{
    ui_test::RecordingBeeps beeps;
    struct SField {
        QWidget* widget;
        std::function<std::string()> text;
        std::function<int()> caret;
        std::function<void(int)> place;
    } const fields[] = {
        {plain, [this] { return plain->GetText(); }, [this] { return plain->SelectionEnd(); },
         [this](int at) { plain->SetSelection(at, at); }},
        {styled, [this] { return styled->GetText(); }, [this] { return styled->SelectionEnd(); },
         [this](int at) { styled->SetSelection(at, at); }},
    };
    for (SField const& f : fields) {
        // The count runs on through both fields: the styled one starts at 1, left by the plain
        // field's hyphen, so only the difference counts.
        int before = beeps.Count();
        f.widget->setFocus();
        // With the caret after "Fil" there is a character on each side, so Backspace and Delete
        // would each have something to remove. Refused keys must leave the caret there too, since
        // Right is expected to take it from 3 to 4.
        f.place(3);
        ui_test::TypeText(f.widget, "ab7");
        ui_test::TypeKey(f.widget, Qt::Key_Backspace);
        ui_test::TypeKey(f.widget, Qt::Key_Delete);
        EXPECT_EQ(f.text(), "Filter 12");
        EXPECT_EQ(beeps.Count(), before);
        ui_test::TypeText(f.widget, "-");
        EXPECT_EQ(beeps.Count(), before + 1);
        EXPECT_EQ(f.text(), "Filter 12");
        ui_test::TypeKey(f.widget, Qt::Key_Right);
        EXPECT_EQ(f.caret(), 4);
        ui_test::TypeKey(f.widget, Qt::Key_End);
        EXPECT_EQ(f.caret(), 9);
        ui_test::TypeKey(f.widget, Qt::Key_Home);
        EXPECT_EQ(f.caret(), 0);
    }
    // Return goes on to the dialog.
    commander.HandleKey(fw::char_Return);
    plain->setFocus();
    ui_test::TypeKey(plain, Qt::Key_Return);
    EXPECT_EQ(commander.Keys(), std::vector<uint32_t>{fw::char_Return});
}

TEST_F(ReadOnlyText, CopyAndSelectAllStayCutPasteAndClearAreDisabled)
{
    QApplication::clipboard()->setText("pasted");
    for (fw::Commander* c : {static_cast<fw::Commander*>(plain), static_cast<fw::Commander*>(styled)}) {
        EXPECT_TRUE(c->ProcessCommandStatus(fw::cmd_SelectAll).enabled);
        // Everything is selected first, so Cut, Copy and Clear have text to work on and a refusal
        // cannot come from an empty selection.
        EXPECT_TRUE(c->ProcessCommand(fw::cmd_SelectAll));
        EXPECT_TRUE(c->ProcessCommandStatus(fw::cmd_Copy).enabled);
        for (fw::CommandT refused : {fw::cmd_Cut, fw::cmd_Paste, fw::cmd_Clear}) {
            EXPECT_FALSE(c->ProcessCommandStatus(refused).enabled) << refused;
            c->ProcessCommand(refused); // even sent without asking, nothing changes
        }
        // Emptied so that the text found below must come from this Copy; in the second pass the
        // first field's copy, the same text, would otherwise still be there.
        QApplication::clipboard()->clear();
        EXPECT_TRUE(c->ProcessCommand(fw::cmd_Copy));
        EXPECT_EQ(QApplication::clipboard()->text(), "Filter 12");
    }
    EXPECT_EQ(plain->GetText(), "Filter 12");
    EXPECT_EQ(styled->GetText(), "Filter 12");
    EXPECT_TRUE(commander.Obeyed().empty());

    // The shortcuts ask the same statuses.
    plain->setFocus();
    // Characters 0 to 5, "Filter", are selected, so a Cut that got through would leave " 12" and a
    // Paste would make "pasted 12".
    plain->SetSelection(0, 6);
    QApplication::clipboard()->setText("pasted");
    ui_test::TypeKey(plain, Qt::Key_X, Qt::ControlModifier);
    ui_test::TypeKey(plain, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(plain->GetText(), "Filter 12");
    ui_test::TypeKey(plain, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "Filter");
}

TEST_F(ReadOnlyText, AClickPlacesTheCaretThenTellsTheChain)
{
    commander.Obey(kReadOnlyTextClicked);
    // Near the left edge, halfway down the field's 26 pixels: the caret lands before the first
    // character, at 0.
    ui_test::Click(plain, QPoint(4, 13));
    EXPECT_EQ(commander.Obeyed(), std::vector<fw::CommandT>{kReadOnlyTextClicked});
    EXPECT_EQ(plain->SelectionEnd(), 0);
    EXPECT_TRUE(plain->IsTarget());
    // The styled field scrolls, and its viewport receives the mouse, so the click goes there.
    ui_test::Click(styled->viewport(), QPoint(3, 8));
    EXPECT_EQ(commander.Obeyed(), (std::vector<fw::CommandT>{kReadOnlyTextClicked, kReadOnlyTextClicked}));
    EXPECT_TRUE(styled->IsTarget());

    // Nobody in the chain takes it: nothing else happens.
    RecordingCommander deaf("deaf");
    CNoEditText alone(fw::MakePaneInfo(3), &deaf);
    EXPECT_FALSE(alone.ProcessCommand(kReadOnlyTextClicked));
}

TEST_F(ReadOnlyText, RunsKeepTheirOwnStyle)
{
    fw::TextTraits red;
    red.size = 14;
    red.style = fw::kStyleBold;
    red.color = {65535, 0, 0};
    fw::TextTraits blue;
    blue.size = 9;
    blue.style = fw::kStyleItalic;
    blue.color = {0, 0, 65535};
    blue.fontNumber = 4;
    // The end is exclusive: 0 to 6 covers "Filter" and 7 to 9 covers "12", which leaves the space
    // at 6 in neither run, with the default colour and style.
    styled->SetRunStyle(0, 6, red);
    styled->SetRunStyle(7, 9, blue);

    fw::TextTraits first = styled->GetRunStyle(0);
    EXPECT_EQ(first.color, red.color);
    EXPECT_EQ(first.size, 14);
    EXPECT_EQ(first.style, fw::kStyleBold);
    fw::TextTraits space = styled->GetRunStyle(6);
    EXPECT_EQ(space.color, fw::RGBColor{});
    EXPECT_EQ(space.style, 0);
    fw::TextTraits last = styled->GetRunStyle(8);
    EXPECT_EQ(last.color, blue.color);
    EXPECT_EQ(last.size, 9);
    EXPECT_EQ(last.style, fw::kStyleItalic);
    EXPECT_EQ(QString::fromStdString(last.fontName), fw::FontFamilyOfNumber(4));

    // A new text takes the style of the first character.
    styled->SetText("Job 4");
    EXPECT_EQ(styled->GetRunStyle(4).color, red.color);
    EXPECT_EQ(styled->GetRunStyle(4).size, 14);
}

} // namespace
