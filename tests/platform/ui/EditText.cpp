// The framework's edit field: what it does with each key status of its
// filter, the Edit commands through the commander chain, and its traits.
#include "platform/ui/EditText.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/View.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>

namespace {

using ui_test::RecordingCommander;

// A filter that answers a fixed status for letters and digits and lets the
// editing keys edit.
fw::KeyStatus gAnswer = fw::keyStatus_Input;
// Non-printing keys keep the framework filter's answer; printing ones get gAnswer. That global
// holds its value from one test to the next, so a test that types through this filter sets it
// first.
fw::KeyStatus FixedFilter(fw::EditText* field, fw::KeyEvent const& key)
{
    fw::KeyStatus editing = fw::PrintingCharFilter(field, key);
    return key.IsPrinting() ? gAnswer : editing;
}

// Members are destroyed in reverse order, and this order matters: view goes first, taking the
// field it parents with it, then window, which is the field's commander, and last the log that
// window points to.
struct Fixture {
    std::vector<std::string> log;
    RecordingCommander window{"window", nullptr, &log};
    fw::View view;
    fw::EditText* field;
    explicit Fixture(int maxChars = 255, fw::KeyFilter filter = &FixedFilter)
    {
        view.resize(200, 60);
        field = new fw::EditText(fw::MakePaneInfo(1), &window, 0, maxChars, filter, &view);
        field->setGeometry(10, 10, 150, 24);
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and
        // cannot be used in a constructor.
        EXPECT_TRUE(ui_test::ShowAndActivate(&view));
        fw::Commander::SwitchTarget(field);
    }
};

TEST(EditText, EachKeyStatusDoesWhatItSays)
{
    ui_test::RecordingBeeps beeps;
    Fixture f;
    // Prepares the window commander to take q before anything is typed, so the PassUp step below
    // has a receiver to check.
    f.window.HandleKey('q');
    gAnswer = fw::keyStatus_Input;
    ui_test::TypeText(f.field, "ab");
    EXPECT_EQ(f.field->GetText(), "ab");
    gAnswer = fw::keyStatus_Ignore;
    ui_test::TypeText(f.field, "c");
    EXPECT_EQ(f.field->GetText(), "ab");
    // Ignore and Reject both leave the text alone; the beep is what tells them apart.
    EXPECT_EQ(beeps.Count(), 0);
    gAnswer = fw::keyStatus_Reject;
    ui_test::TypeText(f.field, "d");
    EXPECT_EQ(f.field->GetText(), "ab");
    EXPECT_EQ(beeps.Count(), 1);
    gAnswer = fw::keyStatus_PassUp;
    ui_test::TypeText(f.field, "q");
    EXPECT_EQ(f.field->GetText(), "ab");
    // The passed key reaches the field's commander once, and none of the earlier keys did.
    EXPECT_EQ(f.window.Keys(), std::vector<uint32_t>{'q'});

    // The editing keys: left, backspace, Home, forward delete, End.
    gAnswer = fw::keyStatus_Input;
    // Starts from "ab" with the insertion point at the end. Left puts it between the letters, so
    // Backspace removes a, not b.
    ui_test::TypeKey(f.field, Qt::Key_Left);
    ui_test::TypeKey(f.field, Qt::Key_Backspace); // "b"
    ui_test::TypeKey(f.field, Qt::Key_Home);
    ui_test::TypeText(f.field, "x"); // "xb"
    ui_test::TypeKey(f.field, Qt::Key_Delete); // "x"
    ui_test::TypeKey(f.field, Qt::Key_End);
    ui_test::TypeText(f.field, "y");
    EXPECT_EQ(f.field->GetText(), "xy");
    // Page Up and Clear edit nothing.
    ui_test::TypeKey(f.field, Qt::Key_PageUp);
    // The z typed next must land after "xy", which shows that neither key moved the insertion
    // point or changed the text.
    ui_test::TypeKey(f.field, Qt::Key_Clear);
    ui_test::TypeText(f.field, "z");
    EXPECT_EQ(f.field->GetText(), "xyz");
    EXPECT_EQ(beeps.Count(), 1);
}

TEST(EditText, AKeyBeyondTheFieldsRoomBeeps)
{
    ui_test::RecordingBeeps beeps;
    // Room for three characters: a, b and c fit, and d is dropped with one beep.
    Fixture f(3);
    gAnswer = fw::keyStatus_Input;
    ui_test::TypeText(f.field, "abcd");
    EXPECT_EQ(f.field->GetText(), "abc");
    EXPECT_EQ(beeps.Count(), 1);
    // Typing over a selection makes room.
    f.field->SetSelection(1, 2);
    // The selection runs from 1 to 2 and so covers only b. Replacing it keeps the length at 3,
    // within the limit.
    ui_test::TypeText(f.field, "X");
    EXPECT_EQ(f.field->GetText(), "aXc");
}

TEST(EditText, AClickPlacesTheInsertionPointAndADragSelects)
{
    Fixture f;
    f.field->SetText("abcdefgh");
    // Measured with the field's own font, so the drag below ends past the last letter whatever
    // font the platform supplies.
    QFontMetrics metrics(f.field->font());
    ui_test::Click(f.field, QPoint(3, 12));
    EXPECT_EQ(f.field->SelectionStart(), 0);
    EXPECT_EQ(f.field->SelectionEnd(), 0);
    // Qt tracks the drag: from the start to well past the end selects all.
    ui_test::Press(f.field, QPoint(3, 12));
    ui_test::MoveHeld(f.field, QPoint(8 + metrics.horizontalAdvance("abcdefgh"), 12));
    ui_test::Release(f.field, QPoint(8 + metrics.horizontalAdvance("abcdefgh"), 12));
    EXPECT_EQ(f.field->SelectionStart(), 0);
    EXPECT_EQ(f.field->SelectionEnd(), 8);
}

TEST(EditText, AlphaNumericFilterTable)
{
    // The filters are called with a null field, so these answers depend on the key event alone.
    fw::EditText* none = nullptr;
    // Both the character and the key code matter: character 27 is an extra editing key with key
    // code 0x47 but is passed up with 0x35.
    struct Case {
        fw::KeyEvent key;
        fw::KeyStatus status;
    } const cases[] = {
        {{8, 0x33, 0, ""}, fw::keyStatus_TEDelete},   {{28, 0x7B, 0, ""}, fw::keyStatus_TECursor},
        {{31, 0x7D, 0, ""}, fw::keyStatus_TECursor},  {{1, 0x73, 0, ""}, fw::keyStatus_ExtraEdit},
        {{4, 0x77, 0, ""}, fw::keyStatus_ExtraEdit},  {{11, 0x74, 0, ""}, fw::keyStatus_ExtraEdit},
        {{12, 0x79, 0, ""}, fw::keyStatus_ExtraEdit}, {{127, 0x75, 0, ""}, fw::keyStatus_ExtraEdit},
        {{27, 0x47, 0, ""}, fw::keyStatus_ExtraEdit}, {{27, 0x35, 0, ""}, fw::keyStatus_PassUp},
        {{13, 0x24, 0, ""}, fw::keyStatus_PassUp},    {{9, 0x30, 0, ""}, fw::keyStatus_PassUp},
        {{'a', 0, 0, "a"}, fw::keyStatus_Input},      {{'Z', 0, 0, "Z"}, fw::keyStatus_Input},
        {{'7', 0, 0, "7"}, fw::keyStatus_Input},      {{'-', 0, 0, "-"}, fw::keyStatus_Reject},
        {{' ', 0, 0, " "}, fw::keyStatus_Reject},     {{0xE9, 0, 0, "\xC3\xA9"}, fw::keyStatus_Reject},
    };
    for (Case const& c : cases)
        EXPECT_EQ(fw::AlphaNumericFilter(none, c.key), c.status) << c.key.charCode << " " << int(c.key.keyCode);
    // The printing-character filter takes any printing character.
    EXPECT_EQ(fw::PrintingCharFilter(none, {'-', 0, 0, "-"}), fw::keyStatus_Input);
    // The same é that AlphaNumericFilter rejects above, given as code 0xE9 with its two UTF-8
    // bytes, is accepted here.
    EXPECT_EQ(fw::PrintingCharFilter(none, {0xE9, 0, 0, "\xC3\xA9"}), fw::keyStatus_Input);
}

// A field whose Cut is disabled, as a read-only field has it.
class NoCutField : public fw::EditText {
public:
    using fw::EditText::EditText;
    // Only Cut is answered here. Other commands go to the base class, so Copy, Paste and Select
    // All still follow the field's real state.
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override
    {
        if (command == fw::cmd_Cut)
            status.enabled = false;
        else
            fw::EditText::FindCommandStatus(command, status);
    }
};

TEST(EditText, ShortcutsAreEditCommandsThatTheStatusCanRefuse)
{
    RecordingCommander window("window");
    fw::View view;
    view.resize(200, 60);
    auto* field = new NoCutField(fw::MakePaneInfo(1), &window, 0, 255, nullptr, &view);
    ASSERT_TRUE(ui_test::ShowAndActivate(&view));
    fw::Commander::SwitchTarget(field);
    field->SetText("hello");
    // Differs from the field's text, so finding "hello" on the clipboard later proves that the
    // copy took place.
    QApplication::clipboard()->setText("ZZ");

    EXPECT_FALSE(field->ProcessCommandStatus(fw::cmd_Copy).enabled); // nothing selected
    ui_test::TypeKey(field, Qt::Key_A, Qt::ControlModifier); // Select All
    EXPECT_EQ(field->SelectionEnd() - field->SelectionStart(), 5);
    ui_test::TypeKey(field, Qt::Key_X, Qt::ControlModifier); // Cut: refused
    EXPECT_EQ(field->GetText(), "hello");
    ui_test::TypeKey(field, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), "hello");
    field->SetSelection(0, 1);
    ui_test::TypeKey(field, Qt::Key_V, Qt::ControlModifier);
    // The selected h was replaced by the clipboard's "hello", leaving "ello" behind it.
    EXPECT_EQ(field->GetText(), "helloello");

    // Commands a field does not know go up its chain.
    window.Obey(900);
    // True because the window commander was told to obey 900; the field itself has no such
    // command.
    EXPECT_TRUE(field->ProcessCommand(900));
    EXPECT_EQ(window.Obeyed(), std::vector<fw::CommandT>{900});
}

TEST(EditText, TheFieldDrawsWithItsTextTraits)
{
    fw::TextTraits traits;
    traits.size = 17;
    traits.style = fw::kStyleBold | fw::kStyleItalic;
    traits.justification = fw::kJustifyRight;
    traits.color = {0x1234, 0x5678, 0x9ABC};
    traits.fontNumber = 4;
    // Must precede the field's construction, which is given only the number 130 to find its traits
    // by.
    fw::RegisterTextTraits(130, traits);
    fw::EditText field(fw::MakePaneInfo(1), nullptr, 130);
    EXPECT_EQ(field.font().family(), fw::FontFamilyOfNumber(4));
    EXPECT_EQ(field.font().pointSize(), 17);
    EXPECT_TRUE(field.font().bold());
    EXPECT_TRUE(field.font().italic());
    // The mask removes the vertical alignment bits, which the traits do not set.
    EXPECT_EQ(field.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    // Compared at 16 bits a channel: colour cut to 8 bits would turn 0x1234 into 0x1212 and fail.
    EXPECT_EQ(field.palette().color(QPalette::Text), QColor::fromRgba64(0x1234, 0x5678, 0x9ABC));
    // The registration outlives the field, so it is removed to keep 130 from reaching later tests.
    fw::ForgetTextTraits(130);
}

} // namespace
