// The held page setups dialog: no RIP input, the "All Page Setups" box, the
// list shown saved before another input is shown (and kept shown when that
// fails), a refresh from the RIP, and names cut to the column with their
// indent counted.
#include "dialogs/ManagerDialogSupport.h"
#include "dialogs/PageSetupDialogs.h"

#include "AccessDialogFixture.h"

#include "database/HeldAccess.h"
#include "platform/ui/StdControls.h"
#include "support/FakeRIP.h"
#include "support/FileFaults.h"

#include <QFontMetrics>

namespace {

// The fake RIP is a member with an initialiser, so it is up before a test body runs and its port
// can be given to inputs.
class PageSetupDialogsTest : public CAccessDialogFixture {
protected:
    // Both callers add their inputs before this, so the list is already filled when the dialog
    // receives it.
    CPageSetupManagerDialog* OpenDialog()
    {
        auto* dialog = Open<CPageSetupManagerDialog>(CPageSetupManagerDialog::kLayoutID);
        dialog->SetConnections(&inputs);
        return dialog;
    }
    static int Rows(fw::TableView* table)
    {
        int rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        return rows;
    }
    static fw::CheckBox* Box(CPageSetupManagerDialog* dialog, int row) { return dialog->Table()->BoxOfRow(row); }
    // Flips the box through SetValue, so the caller need not know its state. A failed ASSERT
    // leaves only this helper; the test itself goes on.
    static void Click(CPageSetupManagerDialog* dialog, int row)
    {
        fw::CheckBox* box = Box(dialog, row);
        ASSERT_NE(box, nullptr);
        box->SetValue(box->GetValue() != 0 ? 0 : 1);
    }
    static fw::PopupMenu* Popup(CPageSetupManagerDialog* dialog) { return fw::FindPaneByID<fw::PopupMenu>(dialog, 3); }
    static bool RefreshEnabled(CPageSetupManagerDialog* dialog) { return fw::FindPaneByID(dialog, 4)->Widget()->isEnabled(); }

    // Two RIP inputs on the fake RIP, their lists read from it.
    void TwoRIPInputs(CPageSetupManagerDialog** dialog)
    {
        // Both inputs use the one fake RIP's port, so they offer the same three setups. The
        // refresh message at the end is what fetches them.
        AddRIPInput("Press 1", rip.Port());
        AddRIPInput("Press 2", rip.Port());
        AddInput("Proofs"); // not a RIP input: not offered
        *dialog = OpenDialog();
        (*dialog)->ListenToMessage(msg_HeldRefresh, nullptr);
    }

    // The order of these names fixes the indices: "Proof" is bool 0 and sits on table row 2,
    // "Film" is bool 2 on row 4.
    qvtest::CFakeRIP rip{[] {
        qvtest::SFakeRIPSetup setup;
        setup.pageSetups = {"Proof", "Plate (A2)", "Film"};
        return setup;
    }()};
};

TEST_F(PageSetupDialogsTest, WithNoRIPInputNothingIsShown)
{
    AddInput("Proofs");
    auto* dialog = OpenDialog();
    EXPECT_EQ(Popup(dialog)->CountItems(), 0);
    EXPECT_EQ(Rows(dialog->Table()), 0);
    EXPECT_FALSE(RefreshEnabled(dialog));
    // With no list open there is nothing to save, and that counts as success.
    EXPECT_TRUE(dialog->SaveHeldSetups());
}

TEST_F(PageSetupDialogsTest, RefreshReadsThePageSetupsFromTheRIP)
{
    CPageSetupManagerDialog* dialog = nullptr;
    TwoRIPInputs(&dialog);
    ASSERT_EQ(Popup(dialog)->CountItems(), 2);
    EXPECT_EQ(Popup(dialog)->GetItemText(2), "Press 2");
    CHeldManager* held = dialog->OpenHeld();
    ASSERT_NE(held, nullptr);
    ASSERT_EQ(held->NumberBools(), 3);
    EXPECT_STREQ(held->BoolName(0), "Proof");
    EXPECT_STREQ(held->BoolName(1), "Plate (A2)");
    EXPECT_STREQ(held->BoolName(2), "Film");
    // Three setups plus the "all" box on row 1.
    EXPECT_EQ(Rows(dialog->Table()), 4);
    EXPECT_TRUE(RefreshEnabled(dialog));
    // The page-setup boxes one box right of the "all" box.
    EXPECT_EQ(Box(dialog, 2)->x() - Box(dialog, 1)->x(), 18);
}

TEST_F(PageSetupDialogsTest, TheAllBoxTicksAndDisablesAndOffKeepsTheValues)
{
    CPageSetupManagerDialog* dialog = nullptr;
    TwoRIPInputs(&dialog);
    CHeldManager* held = dialog->OpenHeld();
    ASSERT_EQ(held->NumberBools(), 3);
    // The starting state is not assumed: the "all" box is turned off first so that the single
    // boxes can be set.
    if (held->AllBools())
        Click(dialog, 1);
    // Leaves row 3 alone ticked, so the "all" box has to change rows 2 and 4 to pass.
    for (int row = 2; row <= 4; ++row)
        if ((Box(dialog, row)->GetValue() != 0) != (row == 3))
            Click(dialog, row);
    Click(dialog, 1);
    for (int row = 2; row <= 4; ++row) {
        EXPECT_EQ(Box(dialog, row)->GetValue(), 1);
        EXPECT_FALSE(Box(dialog, row)->isEnabled());
        EXPECT_TRUE(held->GetBool(row - 2));
    }
    // Turning "all" off does not bring back the earlier pattern: rows 2 and 4 stay ticked, and
    // only the locking ends.
    Click(dialog, 1);
    EXPECT_FALSE(held->AllBools());
    for (int row = 2; row <= 4; ++row) {
        EXPECT_TRUE(Box(dialog, row)->isEnabled());
        EXPECT_TRUE(held->GetBool(row - 2));
    }
}

TEST_F(PageSetupDialogsTest, SwitchingInputSavesTheListShownAndAFailureKeepsIt)
{
    CPageSetupManagerDialog* dialog = nullptr;
    TwoRIPInputs(&dialog);
    CHeldManager* held = dialog->OpenHeld();
    if (held->AllBools())
        Click(dialog, 1);
    // Keeping the first value lets the test work from either state; after the click, !proof marks
    // the unsaved edit.
    bool const proof = held->GetBool(0);
    Click(dialog, 2);

    {
        // The fault lasts for this block only, so the first switch fails to save and the later one
        // can succeed.
        CFileFaults faults;
        faults.CrashAt(1);
        Popup(dialog)->SetValue(2);
    }
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Error saving information"});
    // The same manager is still open, so the edit survives in memory and the menu goes back to the
    // first input.
    EXPECT_EQ(dialog->OpenHeld(), held);
    EXPECT_EQ(Popup(dialog)->GetValue(), 1);
    EXPECT_EQ(held->GetBool(0), !proof);
    EXPECT_EQ(Box(dialog, 2)->GetValue() != 0, !proof);

    Popup(dialog)->SetValue(2);
    // The alerts were not cleared, so a count of one means the second switch added none.
    EXPECT_EQ(alerts.Texts().size(), 1u);
    EXPECT_EQ(Popup(dialog)->GetValue(), 2);
    Popup(dialog)->SetValue(1);
    // The manager is asked for again, not taken from held, since switching inputs may have
    // replaced it.
    ASSERT_NE(dialog->OpenHeld(), nullptr);
    EXPECT_FALSE(dialog->OpenHeld()->AllBools());
    EXPECT_EQ(dialog->OpenHeld()->GetBool(0), !proof);
}

TEST_F(PageSetupDialogsTest, ANameTooWideWithItsIndentIsCut)
{
    QFontMetrics metrics(dialogs::TableFont());
    QString const name = "Plate (A2) landscape";
    int const width = metrics.horizontalAdvance(name);
    // Fits without the indent, not with it.
    int const cell = width + 2 + 10;
    EXPECT_EQ(dialogs::FitText(name, metrics, cell, 0), name);
    // The indent of 18 makes the need width + 20 against a cell of width + 12, so the name is 8
    // pixels too wide.
    QString const cut = dialogs::FitText(name, metrics, cell, 18);
    ASSERT_FALSE(cut.isEmpty());
    EXPECT_EQ(cut.back(), QChar(0x2026));
    EXPECT_TRUE(name.startsWith(cut.left(cut.size() - 1)));
    EXPECT_LT(metrics.horizontalAdvance(cut) + 18 + 2, cell);
    // One more character would not have fitted.
    QString const longer = name.left(cut.size()) + QChar(0x2026);
    // The cut text's size includes the ellipsis, so left(cut.size()) keeps one more letter of the
    // name. Exactly filling the cell counts as not fitting.
    EXPECT_GE(metrics.horizontalAdvance(longer) + 18 + 2, cell);
    // Nothing fits: the ellipsis alone is left.
    EXPECT_EQ(dialogs::FitText(name, metrics, 4, 18), QString(QChar(0x2026)));
}

} // namespace
