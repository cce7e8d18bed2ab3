// The session dialogs and the name questions, driven by the modal test
// driver: what goes back into the caller's buffers (whole UTF-8 characters,
// never past the buffer), masked and emptied password fields, the refusals
// of a new administrator password, the splash's time on a fake clock, and the
// byte limit of the notes editor.
#include "dialogs/SessionDialogs.h"

#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace sd = session_dialogs;

namespace {

using Step = std::function<fw::MessageT(fw::Window*)>;

// Each test runs a real dialog loop that asks the installed driver for its next message. The steps
// fill the fields, look at the panes and return the message that the dialog should hear, and the
// test then checks the answer and the caller's buffers.
class SessionDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        fw::RegisterFrameworkClasses();
    }
    void TearDown() override
    {
        // The driver holds this fixture and steps that refer to a test's local variables. It has
        // to go before those could be called by a loop in a later test.
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        ui_test::ResetFramework();
    }
    // Step i of the loop runs steps[i]; past the list the loop hears nothing.
    void Drive(std::vector<Step> steps, int limit = 40)
    {
        // Installing a driver replaces the steps of the one before, but leaves the pass counter
        // running. The limit is handed on for loops that the steps do not end.
        fw::ModalDialogHandler::SetTestDriver(
            [this, steps = std::move(steps)](fw::Window* dialog, int step) -> fw::MessageT {
                // Counts passes beyond the end of the list too, so the number shows how long the
                // loop really ran.
                ++passes;
                return step < int(steps.size()) ? steps[size_t(step)](dialog) : fw::msg_Nothing;
            },
            limit);
    }
    static fw::EditText* Field(fw::Window* dialog, fw::PaneIDT id) { return fw::GetPane<fw::EditText>(dialog, id); }
    // Passes through the dialog loop since the test began. Drive does not reset it, so a test that
    // counts a second loop sets it to 0 first.
    int passes = 0;
};

// Broken bytes decode to the replacement character, which encodes to other bytes than the broken
// ones, so the round trip differs. A character cut in half by a buffer limit is found this way.
// Text that really holds a replacement character is refused as well.
bool ValidUtf8(char const* s)
{
    QByteArray const bytes(s);
    return QString::fromUtf8(bytes).toUtf8() == bytes && !QString::fromUtf8(bytes).contains(QChar::ReplacementCharacter);
}

// Joins n whole units, so multi-byte characters are never split here: three times a 2-byte
// character is 6 bytes. Zero or less gives an empty string.
std::string Repeat(char const* unit, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += unit;
    return s;
}

// ---- Logon and password --------------------------------------------------------

TEST_F(SessionDialogs, LogonCancelLeavesWhatWasTypedInBothBuffersAndEmptiesThePasswordField)
{
    char name[128] = {}, password[128] = {};
    fw::EditText* passwordField = nullptr;
    bool masked = false, emptyOnOpening = false;
    Drive({[&](fw::Window* d) {
        passwordField = Field(d, sd::kPasswordField);
        masked = passwordField->echoMode() == QLineEdit::Password;
        emptyOnOpening = passwordField->text().isEmpty();
        Field(d, sd::kNameField)->insert("Ann Operator");
        passwordField->insert("tiger");
        // The button itself ends the dialog; the step returns msg_Nothing, so the cancel is not
        // owed to the message returned here.
        fw::PressControl(d, 4); // Cancel
        return fw::msg_Nothing;
    }});
    EXPECT_FALSE(sd::AskLogon(name, password, nullptr));
    EXPECT_STREQ(name, "Ann Operator");
    // A cancelled logon still writes what was typed. The caller has to go by the false answer, not
    // by an empty buffer.
    EXPECT_STREQ(password, "tiger");
    EXPECT_TRUE(masked);
    EXPECT_TRUE(emptyOnOpening);
}

TEST_F(SessionDialogs, LogonOKAnswersTrueAndLongNamesComeBackInWholeCharactersWithinTheBuffer)
{
    // The expected text is the longest run of whole characters that fits in 127 bytes, which
    // leaves one byte of the 128 for the closing zero.
    struct Case {
        std::string typed;
        std::string expected;
    } const cases[] = {
        {std::string(140, 'n'), std::string(127, 'n')},
        // 3-byte characters: 42 of them are 126 bytes, a 43rd would pass 127.
        {Repeat("\xE2\x82\xAC", 50), Repeat("\xE2\x82\xAC", 42)},
        // 2-byte characters after one ASCII byte: 1 + 2 * 63 = 127.
        {"a" + Repeat("\xC3\xA9", 70), "a" + Repeat("\xC3\xA9", 63)},
    };
    for (Case const& c : cases) {
        // The buffer is followed by guard bytes that must stay as they are.
        std::array<char, 128 + 16> name;
        std::array<char, 128 + 16> password;
        // Only the first byte is then made zero, so the buffer starts as an empty string with
        // non-zero bytes behind it. If the dialog forgot its closing zero, the comparison would
        // read on into these bytes and fail.
        name.fill('\x5A');
        password.fill('\x5A');
        name[0] = 0;
        password[0] = 0;
        Drive({[&](fw::Window* d) {
            Field(d, sd::kNameField)->insert(QString::fromStdString(c.typed));
            Field(d, sd::kPasswordField)->insert(QString::fromStdString(c.typed));
            return sd::kMsgLogonOK;
        }});
        EXPECT_TRUE(sd::AskLogon(name.data(), password.data(), nullptr));
        EXPECT_EQ(std::string(name.data()), c.expected);
        EXPECT_EQ(std::string(password.data()), c.expected);
        EXPECT_TRUE(ValidUtf8(name.data()));
        // Indexes 128 to 143 lie behind the buffer that the dialog is entitled to fill; a single
        // byte written too far changes the first of them.
        for (size_t i = 128; i < name.size(); ++i) {
            EXPECT_EQ(name[i], '\x5A') << i;
            EXPECT_EQ(password[i], '\x5A') << i;
        }
    }
}

TEST_F(SessionDialogs, PasswordDialogStartsEmptyAndMaskedAndWaitsForItsOwnMessages)
{
    char password[128] = {};
    fw::EditText* field = nullptr;
    // Starts non-empty, so that the check for an empty field can pass only if the step really read
    // the field.
    QString atOpening = "unset";
    bool masked = false;
    Drive({[&](fw::Window* d) {
               field = Field(d, sd::kPasswordField);
               atOpening = field->text();
               masked = field->echoMode() == QLineEdit::Password;
               field->insert("s3cret");
               return fw::msg_Nothing;
           },
           [&](fw::Window*) { return fw::msg_OK; }, // not one of this dialog's messages
           [&](fw::Window*) { return sd::kMsgLogonOK; }});
    EXPECT_TRUE(sd::AskPassword(password, nullptr));
    EXPECT_STREQ(password, "s3cret");
    EXPECT_TRUE(atOpening.isEmpty());
    EXPECT_TRUE(masked);
    // Three passes show that the msg_OK of the second step did not end the loop and that
    // kMsgLogonOK in the third did.
    EXPECT_EQ(passes, 3);

    // Emptied between the two runs, so that the text found after the cancel can only come from the
    // second one.
    std::memset(password, 0, sizeof password);
    Drive({[&](fw::Window* d) {
        Field(d, sd::kPasswordField)->insert("typed");
        return sd::kMsgLogonCancel;
    }});
    EXPECT_FALSE(sd::AskPassword(password, nullptr));
    EXPECT_STREQ(password, "typed");
}

TEST_F(SessionDialogs, NewAdministratorPasswordRefusesBlankUnequalAndCaseOnlyDifferences)
{
    // The blank check comes before the comparison: an empty first entry is reported as blank even
    // when the second holds "x". The comparison is exact, so a different case or a trailing space
    // counts as unequal.
    struct Case {
        char const* first;
        char const* second;
        char const* refusal; // null: accepted
    } const cases[] = {
        {"", "", "Blank passwords are not allowed."},
        {"", "x", "Blank passwords are not allowed."},
        {"abc", "abd", "Passwords do not match."},
        {"Secret", "secret", "Passwords do not match."},
        {"Secret", "Secret ", "Passwords do not match."},
        {"Secret", "Secret", nullptr},
    };
    for (Case const& c : cases) {
        // Made anew for each case, so the list of texts holds only the refusal of that case.
        CRecordingDialogs alerts;
        char password[128];
        // A recognisable old content with a zero at the end. If the first byte is still 'Q'
        // afterwards, the dialog has not written to the buffer.
        std::memset(password, 'Q', sizeof password);
        password[127] = 0;
        bool maskedAndEmpty = false;
        Drive({[&](fw::Window* d) {
                   fw::EditText* a = Field(d, sd::kPasswordField);
                   fw::EditText* b = Field(d, sd::kConfirmField);
                   maskedAndEmpty = a->echoMode() == QLineEdit::Password && b->echoMode() == QLineEdit::Password &&
                                    a->text().isEmpty() && b->text().isEmpty();
                   a->insert(QString::fromUtf8(c.first));
                   b->insert(QString::fromUtf8(c.second));
                   // An accepted pair ends the dialog here. The next step is reached only after a
                   // refusal, when it checks the emptied fields and cancels.
                   return fw::msg_OK;
               },
               [&](fw::Window* d) {
                   // A refusal empties both entries for the next try.
                   EXPECT_TRUE(Field(d, sd::kPasswordField)->text().isEmpty());
                   EXPECT_TRUE(Field(d, sd::kConfirmField)->text().isEmpty());
                   return fw::msg_Cancel;
               }});
        bool const answered = sd::AskNewAdministratorPassword(password, nullptr);
        EXPECT_TRUE(maskedAndEmpty) << c.first;
        if (c.refusal == nullptr) {
            EXPECT_TRUE(answered);
            EXPECT_STREQ(password, c.first);
            EXPECT_TRUE(alerts.Texts().empty());
        } else {
            EXPECT_FALSE(answered) << c.first << "|" << c.second;
            // Compares the whole list, so a second alert for the same entry would fail as well.
            EXPECT_EQ(alerts.Texts(), std::vector<std::string>{c.refusal});
            EXPECT_EQ(password[0], 'Q'); // a cancel writes nothing
        }
    }
}

// The answer is 1 for quitting and 0 for logging on. An msg_OK is passed over, which is why the
// first loop takes two passes.
TEST_F(SessionDialogs, SessionChoiceWaitsForLogOnOrQuit)
{
    Drive({[](fw::Window*) { return fw::msg_OK; }, [](fw::Window*) { return sd::kMsgQuit; }});
    EXPECT_EQ(sd::AskSessionOption(nullptr), 1);
    EXPECT_EQ(passes, 2);
    passes = 0;
    Drive({[](fw::Window*) { return sd::kMsgLogOn; }});
    EXPECT_EQ(sd::AskSessionOption(nullptr), 0);
    EXPECT_EQ(passes, 1);
}

// Once the ending check says true, the loops stop before their first pass of events. The session
// question then answers as if Quit were chosen, and the logon answers false with the name as it
// was.
TEST_F(SessionDialogs, AnEndingProgramLeavesTheLoopsAsCancelled)
{
    sd::SetEndingCheck([] { return true; });
    // No steps are needed; the driver is there only to count a pass that should not happen.
    Drive({});
    char name[128] = "kept", password[128] = {};
    EXPECT_EQ(sd::AskSessionOption(nullptr), 1);
    EXPECT_FALSE(sd::AskLogon(name, password, nullptr));
    EXPECT_STREQ(name, "kept");
    EXPECT_EQ(passes, 0);
    // The check is set for the dialogs as a whole and not for one call, so it has to be taken out
    // again or later dialogs would end at once.
    sd::SetEndingCheck(nullptr);
}

// ---- Splash ---------------------------------------------------------------------

TEST_F(SessionDialogs, SplashWaitsMillisecondsTimesSixtyOverAThousandTicks)
{
    // The division drops the remainder, so a time shorter than one tick gives no wait at all.
    EXPECT_EQ(sd::SplashTicks(0), 0u);
    EXPECT_EQ(sd::SplashTicks(16), 0u);  // 960 / 1000
    EXPECT_EQ(sd::SplashTicks(17), 1u);  // 1020 / 1000
    EXPECT_EQ(sd::SplashTicks(1000), 60u);
    EXPECT_EQ(sd::SplashTicks(2500), 150u);

    {
        CFakeTicks clock(5000, 0);
        Drive({});
        sd::ShowSplash(0, nullptr);
        // Even without any waiting time the dialog gets one round of events.
        EXPECT_EQ(passes, 1); // the dialog's events once
    }
    {
        // Set to 0 because the count of the first splash is still in it.
        passes = 0;
        CFakeTicks clock(5000, 0);
        // Each pass of events takes one tick; clicks change nothing.
        fw::ModalDialogHandler::SetTestDriver(
            [&](fw::Window*, int) -> fw::MessageT {
                ++passes;
                clock.Advance(1);
                // Each pass answers msg_OK. If a message could close the splash, it would be gone
                // after the first pass and not after 60.
                return fw::msg_OK;
            },
            200);
        // 1000 ms are 60 ticks. The clock starts at 5000 and moves one tick in each pass, so the
        // splash ends at 5060 after 60 passes, well under the driver's limit of 200.
        sd::ShowSplash(1000, nullptr);
        EXPECT_GE(clock.Now() - 5000, 60u);
        EXPECT_EQ(passes, 60);
    }
}

// ---- Find job -------------------------------------------------------------------

TEST_F(SessionDialogs, FindJobCancelChangesNothingAndOKTakesTextAndFlag)
{
    char text[256] = "Brochure";
    unsigned char option = 1;
    std::string selected;
    // Neither of the values that the box is set to, so the 1 expected later must have been read by
    // the step.
    int boxAtOpening = -1;
    Drive({[&](fw::Window* d) {
        fw::EditText* f = Field(d, sd::kSearchField);
        selected = f->selectedText().toStdString();
        boxAtOpening = fw::GetPane<fw::CheckBox>(d, sd::kRefreshCheckBox)->GetValue();
        f->setText("Catalogue");
        fw::GetPane<fw::CheckBox>(d, sd::kRefreshCheckBox)->SetValue(0);
        // Text and box were both changed before this cancel, so the unchanged values below show
        // that neither is written until OK.
        return fw::msg_Cancel;
    }});
    EXPECT_FALSE(sd::AskFindJob(text, &option, nullptr));
    EXPECT_STREQ(text, "Brochure");
    EXPECT_EQ(option, 1);
    EXPECT_EQ(selected, "Brochure"); // all of it selected
    EXPECT_EQ(boxAtOpening, 1);

    Drive({[&](fw::Window* d) {
        // 300 bytes are more than the 256-byte buffer can take; OK keeps 255 of them and the
        // closing zero.
        Field(d, sd::kSearchField)->setText(QString::fromStdString(std::string(300, 'k')));
        fw::GetPane<fw::CheckBox>(d, sd::kRefreshCheckBox)->SetValue(0);
        return fw::msg_OK;
    }});
    EXPECT_TRUE(sd::AskFindJob(text, &option, nullptr));
    EXPECT_EQ(std::string(text), std::string(255, 'k'));
    EXPECT_EQ(option, 0);
}

// ---- Name questions -------------------------------------------------------------

TEST_F(SessionDialogs, NameDialogsWriteAtMostThirtyOneBytesAndAZeroIntoTheCoresBuffer)
{
    // One row for each layout tried, with the longest run of whole characters that fits in 31
    // bytes. For 6700 that is 2 + 7 * 4 = 30 bytes, as an eighth 4-byte character would make 34.
    // Punctuation such as ; ( and & comes back unchanged.
    struct Case {
        int layout;
        std::string typed;
        std::string expected;
    } const cases[] = {
        {6200, std::string(40, 'd'), std::string(31, 'd')},
        {6500, Repeat("\xC3\xA9", 20), Repeat("\xC3\xA9", 15)},      // 30 bytes: a 16th would be 32
        {6700, "ab" + Repeat("\xF0\x9F\x8E\xA8", 9), "ab" + Repeat("\xF0\x9F\x8E\xA8", 7)}, // 30 bytes
        {6800, "short", "short"},
        {6900, std::string(31, 'x'), std::string(31, 'x')},
        {9100, "a;b(c", "a;b(c"},
        {9200, "R&D", "R&D"},
        {9500, std::string(32, 'L'), std::string(31, 'L')},
    };
    for (Case const& c : cases) {
        // A 32-byte buffer as the core zeroes it, then guard bytes.
        std::array<char, 32 + 24> buffer;
        // The guard value goes over all 56 bytes first and the zeros over the first 32 after it;
        // in the other order the buffer would not start zeroed.
        buffer.fill('\x7E');
        std::memset(buffer.data(), 0, 32);
        std::strcpy(buffer.data(), "Old");
        bool selectedAll = false;
        Drive({[&](fw::Window* d) {
            fw::EditText* f = Field(d, sd::kOneStringField);
            // The old name is selected on opening, so the first key typed replaces it.
            selectedAll = f->selectedText() == "Old";
            f->selectAll();
            // Replaces the selection in one insertion, so the limit has to cut a long text rather
            // than refuse single keys.
            f->insert(QString::fromStdString(c.typed)); // as a paste
            return fw::msg_OK;
        }});
        EXPECT_TRUE(sd::AskDataSetName(c.layout, buffer.data(), 32, nullptr)) << c.layout;
        EXPECT_EQ(std::string(buffer.data()), c.expected) << c.layout;
        EXPECT_TRUE(selectedAll) << c.layout;
        // A name of 31 bytes has its closing zero at index 31, so index 32 is the first byte that
        // must not be touched.
        for (size_t i = 32; i < buffer.size(); ++i)
            ASSERT_EQ(buffer[i], '\x7E') << c.layout << " guard byte " << i;
    }
}

TEST_F(SessionDialogs, NameDialogCancelKeepsTheBufferAndAnEmptyOKGivesAnEmptyName)
{
    char buffer[32] = "Press Proof";
    Drive({[&](fw::Window* d) {
        Field(d, sd::kOneStringField)->setText("Changed");
        return fw::msg_Cancel;
    }});
    EXPECT_FALSE(sd::AskDataSetName(6200, buffer, 32, nullptr));
    EXPECT_STREQ(buffer, "Press Proof");

    // The buffer still holds the old name here, so the empty string below must have been written
    // by this OK. An empty name is accepted without a refusal, and a true answer is no proof that
    // there is a name.
    Drive({[&](fw::Window* d) {
        Field(d, sd::kOneStringField)->clear();
        return fw::msg_OK;
    }});
    EXPECT_TRUE(sd::AskDataSetName(6200, buffer, 32, nullptr));
    EXPECT_STREQ(buffer, "");
}

// ---- Byte limits ----------------------------------------------------------------

TEST_F(SessionDialogs, AFieldRefusesTypingPastItsByteLimitWithABeep)
{
    ui_test::RecordingBeeps beeps;
    fw::EditText field(fw::MakePaneInfo(1), nullptr, 0, 255);
    // The limit counts UTF-8 bytes and not characters, which is why one 3-byte character can be
    // refused where two ASCII letters still fit.
    sd::LimitFieldBytes(&field, 10);
    field.insert("12345678");
    EXPECT_EQ(beeps.Count(), 0);
    field.insert(QString::fromUtf8("\xE2\x82\xAC")); // 11 bytes: refused whole
    EXPECT_EQ(field.text().toStdString(), "12345678");
    EXPECT_EQ(beeps.Count(), 1);
    // Inserted in the middle: the insertion is cut, the text after it stays.
    field.setCursorPosition(2);
    // 8 + 2 bytes reach the limit of 10 exactly. This is allowed and gives no beep.
    field.insert("ab");
    EXPECT_EQ(field.text().toStdString(), "12ab345678");
    field.setCursorPosition(2);
    // With no byte left, all of the insertion is dropped. Cutting the end of the whole text
    // instead would have lost the "678" behind the cursor.
    field.insert("XYZ");
    EXPECT_EQ(field.text().toStdString(), "12ab345678");
    EXPECT_EQ(beeps.Count(), 2);
}

TEST_F(SessionDialogs, NotesEditorCutsAPasteAtACharacterBoundaryAndKeepsWhatFits)
{
    ui_test::RecordingBeeps beeps;
    fw::TextEditView editor(fw::MakePaneInfo(2), {}, false);
    sd::LimitEditorBytes(&editor, sd::kNotesBytes);
    // 16,387 ASCII bytes and a 3-byte character: 16,390 bytes.
    std::string paste = std::string(16387, 'n') + "\xE2\x82\xAC";
    ASSERT_EQ(paste.size(), 16390u);
    editor.insertPlainText(QString::fromStdString(paste));
    std::string const kept = editor.GetText();
    EXPECT_LE(kept.size(), 16383u);
    // The first 16,383 bytes of the paste are all ASCII, so the cut falls between letters and the
    // 3-byte character at the end is lost entirely.
    EXPECT_EQ(kept, std::string(16383, 'n'));
    EXPECT_EQ(beeps.Count(), 1);

    // Text that ends in multi-byte characters right at the limit.
    editor.SetText(std::string(16380, 'a'));
    // Puts the cursor behind the text explicitly, so that the next insertion lands at the end.
    editor.moveCursor(QTextCursor::End);
    editor.insertPlainText(QString::fromUtf8("\xC3\xA9\xC3\xA9")); // 16,384 bytes
    // 16,380 + 2 bytes fit, but a second 2-byte character would need 16,384. It is dropped whole,
    // which leaves one byte of the limit free.
    EXPECT_EQ(editor.GetText(), std::string(16380, 'a') + "\xC3\xA9");
    EXPECT_TRUE(ValidUtf8(editor.GetText().c_str()));
    EXPECT_EQ(editor.GetText().size(), 16382u);
    // One more byte fits; typing at the limit is refused.
    editor.insertPlainText("z");
    EXPECT_EQ(editor.GetText().size(), 16383u);
    // Counted from here, so the beeps of the earlier cuts do not matter.
    int const before = beeps.Count();
    editor.insertPlainText("z");
    EXPECT_EQ(editor.GetText().size(), 16383u);
    EXPECT_EQ(beeps.Count(), before + 1);
}

} // namespace
