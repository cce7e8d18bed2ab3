// The filter wizard's window over its core: buttons per step, the kind popup,
// marking, width, help text, and runs from the filter dialog.
#include "dialogs/FilterWizardDialog.h"

#include "database/Filters.h"
#include "dialogs/DialogTestSupport.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using dialog_test::Step;

// Drives the wizard window without a modal loop: helpers fill a pane, then send the message its
// control would send, and the tests read back the step, the buttons and the core's pattern. Panes
// in the 200s belong to the example step, in the 300s to marking and in the 400s to naming, while
// 2 to 5 are the buttons shared by the steps.
class WizardTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        m_Window.reset(fw::MakeWindow(CFilterWizardDialog::kLayoutID, &m_App));
        ASSERT_NE(m_Window, nullptr) << fw::LastLayoutError();
        wiz = dynamic_cast<CFilterWizardDialog*>(m_Window.get());
        ASSERT_NE(wiz, nullptr);
        // The help test reads a pane's visibility and the window's height, and a Qt child is not
        // visible until its window is shown.
        wiz->show();
    }
    void TearDown() override { fw::ModalDialogHandler::SetTestDriver(nullptr); }

    template <class T>
    T* P(fw::PaneIDT id)
    {
        return fw::GetPane<T>(wiz, id);
    }
    // Goes straight to the listener, not through a button, so a disabled button does not hold a
    // message back. Button states are therefore checked separately, through Buttons().
    void Send(fw::MessageT m) { wiz->ListenToMessage(m, nullptr); }
    void TypeExample(std::string const& text)
    {
        // The text comes first, because the message makes the wizard look at what the pane holds
        // now.
        P<fw::EditText>(201)->SetText(text);
        Send(CFilterWizardDialog::msg_Example);
    }
    // From the introduction to the marking step with the example.
    void ToMarking(std::string const& example)
    {
        Send(CFilterWizardDialog::msg_Next);
        TypeExample(example);
        Send(CFilterWizardDialog::msg_Next);
        // A failed ASSERT leaves only this helper, not the test that called it, so later failures
        // may follow from this one.
        ASSERT_EQ(wiz->CurrStep(), kWizardMarking);
    }
    // Selects [start, end) of the example as the operator does, then chooses
    // the kind popup's item.
    void Select(int start, int end, int kindItem)
    {
        // The end is exclusive, as in the example's character positions: 3 to 6 in "JOB123" is
        // "123".
        P<CStyleEditText>(301)->SetSelection(start, end);
        wiz->ObeyCommand(CFilterWizardDialog::msg_TextSelected, nullptr);
        P<fw::Control>(302)->SetValue(kindItem);
    }
    std::vector<bool> Buttons()
    {
        std::vector<bool> on;
        // The order is Cancel, Back, Next or Add, Next or Finish, and the expected vectors in the
        // step test rely on it.
        for (fw::PaneIDT id = 2; id <= 5; ++id)
            on.push_back(P<fw::Pane>(id)->IsEnabled());
        return on;
    }

    ui_test::RecordingCommander m_App{"app"};
    std::unique_ptr<fw::Window> m_Window;
    CFilterWizardDialog* wiz = nullptr;
    CRecordingDialogs m_Alerts;
};

TEST_F(WizardTest, ButtonStatesFollowEachStep)
{
    struct Case {
        char const* what;
        std::function<void()> act;
        int step;
        std::vector<bool> buttons; // Cancel, Back, Next/Add, Next/Finish
    };
    // The cases are one walk through the wizard, each starting from the state the one before left,
    // so they cannot be reordered or run alone. Popup item 1 stands for no kind, which is why the
    // same selection allows Add only once item 2 is chosen.
    std::vector<Case> cases = {
        {"introduction", [] {}, 0, {true, false, true, false}},
        {"empty example", [&] { Send(CFilterWizardDialog::msg_Next); }, 1, {true, true, false, false}},
        {"example typed", [&] { TypeExample("JOB123_P01.tif"); }, 1, {true, true, true, false}},
        {"marking, nothing selected", [&] { Send(CFilterWizardDialog::msg_Next); }, 2, {true, true, false, true}},
        {"selection without kind", [&] { Select(3, 6, 1); }, 2, {true, true, false, true}},
        {"selection with kind", [&] { P<fw::Control>(302)->SetValue(2); }, 2, {true, true, true, true}},
        {"naming, no name", [&] { Send(CFilterWizardDialog::msg_Finish); }, 3, {true, true, false, false}},
        {"name typed", [&] {
             P<fw::EditText>(401)->SetText("Jobs");
             Send(CFilterWizardDialog::msg_Name);
         }, 3, {true, true, false, true}},
    };
    for (Case const& c : cases) {
        c.act();
        EXPECT_EQ(wiz->CurrStep(), c.step) << c.what;
        EXPECT_EQ(Buttons(), c.buttons) << c.what;
    }
}

TEST_F(WizardTest, KindPopupItemsMapToKinds)
{
    // Item 1 means no kind. Items 2 to 6 are the kind plus 2, so 6 gives 4; from item 8 on the
    // distance is 3, so 8 gives 5 and 10 gives 7. Item 7 has no kind listed here.
    std::pair<int, int> const cases[] = {{1, -1}, {2, 0}, {3, 1}, {6, 4}, {8, 5}, {9, 6}, {10, 7}};
    for (auto [item, kind] : cases)
        EXPECT_EQ(CFilterWizardDialog::KindOfPopupItem(item), kind) << "item " << item;
}

TEST_F(WizardTest, MarkedKindsAreDisabledAndPiecesAlternateRedAndOrange)
{
    ToMarking("AB12CD34EF");
    Select(2, 4, 2); // job number
    Send(CFilterWizardDialog::msg_Next);
    Select(6, 8, 8); // an integer: may be marked again
    Send(CFilterWizardDialog::msg_Next);
    // Added last but standing first in the example. Colours given in the order of adding would
    // make the piece at 2 red and the one at 6 orange, so the expectations below tell the two
    // orders apart.
    Select(0, 1, 9);
    Send(CFilterWizardDialog::msg_Next);
    ASSERT_EQ(wiz->NumberSelections(), 3);

    auto* kinds = P<CPopupButton>(302);
    // Adding a piece puts the popup back to no kind, so the next selection needs its own choice.
    EXPECT_EQ(kinds->GetValue(), 1);
    EXPECT_FALSE(kinds->IsItemEnabled(2)) << "job number is marked";
    for (int item : {3, 4, 5, 6, 8, 9, 10})
        EXPECT_TRUE(kinds->IsItemEnabled(item)) << item;

    // Pieces in example order: 0..1 red, 2..4 orange, 6..8 red; the rest black.
    auto* marked = P<CStyleEditText>(301);
    fw::RGBColor const red{65535, 0, 0}, orange{65535, 32767, 0}, black{};
    // Characters 1, 4 and 9 lie just outside pieces or at the end, and check that the colouring
    // stops at each piece's exclusive end.
    std::pair<int, fw::RGBColor> const colours[] = {{0, red}, {1, black}, {2, orange}, {3, orange},
                                                    {4, black}, {6, red}, {7, red}, {9, black}};
    for (auto [at, colour] : colours)
        EXPECT_EQ(marked->GetRunStyle(at).color, colour) << "character " << at;
    EXPECT_EQ(P<CNoEditText>(307)->GetText(), wiz->FilterString());
}

TEST_F(WizardTest, FixedWidthTakesTheSelectionsLength)
{
    ToMarking("JOB123456.tif");
    auto* width = P<fw::EditText>(304);
    EXPECT_FALSE(width->IsEnabled());
    // Fixed length is chosen before anything is selected, so it is the later selection that must
    // fill in the width.
    P<fw::Control>(303)->SetValue(2); // fixed length
    EXPECT_TRUE(width->IsEnabled());
    // Characters 3 to 7 are "1234", so the width becomes 4 and the piece turns into %4n, with the
    // unmarked "56.tif" left as it was.
    Select(3, 7, 2);
    EXPECT_EQ(width->GetText(), "4");
    Send(CFilterWizardDialog::msg_Next); // Add
    EXPECT_STREQ(wiz->FilterString(), "JOB%4n56.tif");
    // Going back to variable length clears the width to 0.
    P<fw::Control>(303)->SetValue(1);
    EXPECT_EQ(P<fw::EditText>(304)->GetText(), "0");
}

TEST_F(WizardTest, The33rdPieceAndAnOverlapAreRefusedWithTheCoresMessages)
{
    std::string example;
    // 33 pairs give 66 characters, enough for 32 single-letter pieces and one more, each apart
    // from its neighbours by a dash.
    for (int i = 0; i < 33; ++i)
        example += "a-";
    ToMarking(example);
    // Takes both characters of the first pair, so the selection 1 to 3 below shares character 1
    // with it. Item 8 is used throughout because its kind may be marked repeatedly.
    Select(0, 2, 8);
    Send(CFilterWizardDialog::msg_Next);
    Select(1, 3, 8);
    Send(CFilterWizardDialog::msg_Next);
    EXPECT_EQ(wiz->NumberSelections(), 1);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The selection overlaps with a previous selection"});
    m_Alerts.Clear();
    // Adds 31 pieces to the one already there. The first starts at 2, exactly where the earlier
    // piece ends, so touching is not overlapping.
    for (int i = 1; i < 32; ++i) {
        Select(2 * i, 2 * i + 1, 8);
        Send(CFilterWizardDialog::msg_Next);
    }
    ASSERT_EQ(wiz->NumberSelections(), 32);
    EXPECT_TRUE(m_Alerts.Texts().empty());
    // The last letter is free and overlaps nothing, so only the limit of 32 can refuse it.
    Select(64, 65, 8);
    Send(CFilterWizardDialog::msg_Next);
    EXPECT_EQ(wiz->NumberSelections(), 32);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The filter is too complex - too many variable pieces"});
}

TEST_F(WizardTest, BackAtMarkingRemovesTheLastPieceThenReturnsToTheExample)
{
    ToMarking("AB12CD");
    Select(2, 4, 2);
    Send(CFilterWizardDialog::msg_Next);
    ASSERT_EQ(wiz->NumberSelections(), 1);
    // While pieces are left, Back takes off the last one and stays on the step; only with none
    // left does the second Back change the step.
    Send(CFilterWizardDialog::msg_Back);
    EXPECT_EQ(wiz->CurrStep(), kWizardMarking);
    EXPECT_EQ(wiz->NumberSelections(), 0);
    EXPECT_EQ(P<CNoEditText>(307)->GetText(), wiz->FilterString());
    Send(CFilterWizardDialog::msg_Back);
    EXPECT_EQ(wiz->CurrStep(), kWizardExample);
    // Panels count from 1 and steps from 0, so the example, step 1, is on panel 2.
    EXPECT_EQ(P<fw::MultiPanelView>(1)->GetCurrentIndex(), 2);
}

TEST_F(WizardTest, HelpTextGrowsTheWindowAndTheNextStepShrinksIt)
{
    ToMarking("AB12CD");
    int before = wiz->height();
    // Read while the help is still hidden; the window must grow by this height and a gap of 16.
    int help = P<fw::Pane>(309)->Frame().height();
    P<fw::Control>(308)->SetValue(1);
    EXPECT_TRUE(P<fw::Pane>(309)->IsVisible());
    EXPECT_EQ(wiz->height(), before + help + 16);
    // Leaving the step with the help open must untick the box and give back the added height, or
    // the window would grow with each step that shows help.
    Send(CFilterWizardDialog::msg_Finish);
    ASSERT_EQ(wiz->CurrStep(), kWizardName);
    EXPECT_EQ(P<fw::Control>(308)->GetValue(), 0);
    EXPECT_EQ(wiz->height(), before);
}

// ---- Runs from the filter dialog ----------------------------------------------------

class WizardRunTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        // The setting is static and shared by all filter dialogs, so it is put back here and in
        // TearDown, whatever a test did with it.
        CFilterDialog::SetShowsWizardIntroduction(true);
        m_Window.reset(fw::MakeWindow(CFilterDialog::kLayoutID, &m_App));
        ASSERT_NE(m_Window, nullptr) << fw::LastLayoutError();
        dlg = dynamic_cast<CFilterDialog*>(m_Window.get());
        ASSERT_NE(dlg, nullptr);
        // The filter is filled before SetFilter, as that is where the dialog takes the values for
        // its fields.
        ASSERT_TRUE(m_Filter.SetName("Old"));
        ASSERT_TRUE(m_Filter.SetString("old*.tif"));
        dlg->SetFilter(&m_Filter);
    }
    void TearDown() override
    {
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        CFilterDialog::SetShowsWizardIntroduction(true);
    }
    std::string Field(fw::PaneIDT id) { return fw::GetPane<fw::EditText>(dlg, id)->GetText(); }

    ui_test::RecordingCommander m_App{"app"};
    std::unique_ptr<fw::Window> m_Window;
    CFilterDialog* dlg = nullptr;
    CFilter m_Filter;
    CRecordingDialogs m_Alerts;
};

fw::MessageT Press(fw::Window* w, fw::PaneIDT id)
{
    EXPECT_TRUE(fw::PressControl(w, id)) << "pane " << id;
    // Pressing the button already gives the dialog its message, so the step has nothing to add for
    // the loop.
    return fw::msg_Nothing;
}

TEST_F(WizardRunTest, CancelLeavesNameAndPatternFinishReplacesThem)
{
    int startStep = -1;
    dialog_test::DriveModal({
        [&](fw::Window* w) {
            // Recorded at the loop's first step, before Cancel, to see where the wizard opened.
            startStep = dynamic_cast<CFilterWizardDialog*>(w)->CurrStep();
            return Press(w, 2);
        },
    });
    dlg->RunWizard();
    EXPECT_EQ(startStep, kWizardIntroduction);
    EXPECT_EQ(Field(1), "Old");
    EXPECT_EQ(Field(2), "old*.tif");

    auto typeInto = [](fw::Window* w, fw::PaneIDT id, fw::MessageT m, std::string const& text) {
        fw::GetPane<fw::EditText>(w, id)->SetText(text);
        dynamic_cast<CFilterWizardDialog*>(w)->ListenToMessage(m, nullptr);
        return fw::msg_Nothing;
    };
    // One step per turn of the loop: leave the introduction, type the example, go on, add a piece,
    // finish marking, type the name, finish. Pane 4 is Next at first and Add while marking; pane 5
    // leads on from marking and ends the wizard at the name.
    dialog_test::DriveModal({
        [&](fw::Window* w) { return Press(w, 4); },
        [&](fw::Window* w) { return typeInto(w, 201, CFilterWizardDialog::msg_Example, "Cover_12.pdf"); },
        [&](fw::Window* w) { return Press(w, 4); },
        [&](fw::Window* w) {
            // Characters 0 to 5 are "Cover", so the pattern becomes %j followed by the unmarked
            // "_12.pdf".
            fw::GetPane<CStyleEditText>(w, 301)->SetSelection(0, 5);
            fw::GetPane<fw::Control>(w, 302)->SetValue(3); // job name
            return Press(w, 4);
        },
        [&](fw::Window* w) { return Press(w, 5); },
        [&](fw::Window* w) { return typeInto(w, 401, CFilterWizardDialog::msg_Name, "Covers"); },
        [&](fw::Window* w) { return Press(w, 5); },
    });
    dlg->RunWizard();
    EXPECT_EQ(Field(1), "Covers");
    EXPECT_EQ(Field(2), "%j_12.pdf");
    EXPECT_STREQ(m_Filter.Name(), "Old") << "the filter changes only on OK";
}

TEST_F(WizardRunTest, UntickingTheIntroductionStartsLaterRunsAtTheExample)
{
    std::vector<int> starts;
    // One list serves both runs, because the step number starts again at 0 with each modal loop.
    // The wizard is cancelled each time, so the choice must be kept even without finishing.
    dialog_test::DriveModal({
        [&](fw::Window* w) {
            starts.push_back(dynamic_cast<CFilterWizardDialog*>(w)->CurrStep());
            fw::GetPane<fw::Control>(w, 101)->SetValue(0);
            return Press(w, 2);
        },
    });
    dlg->RunWizard();
    EXPECT_FALSE(CFilterDialog::ShowsWizardIntroduction());
    dlg->RunWizard();
    EXPECT_EQ(starts, (std::vector<int>{kWizardIntroduction, kWizardExample}));
}

} // namespace
