// The sites' dialogs: the access rows of an input and their "all" box, the
// input popup, access saved only on OK under the site's own ID (and nothing
// left by a cancelled new site), a failed save that keeps every list held,
// and the users of a site whose access changed.
#include "dialogs/SiteDialogs.h"

#include "AccessDialogFixture.h"

#include "database/HeldAccess.h"
#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "support/FileFaults.h"

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Rows of the manager's table count from 1 while the site list counts from 0, so row 2 is
// sites.GetSite(1). The helpers act through messages and control values, and the tests then
// compare the dialog, the access list that it holds and the files on disk.
class SiteDialogsTest : public CAccessDialogFixture {
protected:
    CSiteManagerDialog* OpenManager()
    {
        auto* dialog = Open<CSiteManagerDialog>(CSiteManagerDialog::kLayoutID);
        dialog->SetManagers(&users, &sites, 0, &inputs);
        return dialog;
    }
    // Row 0 asks for a new site, any other row edits the site in it. The old selection is cleared
    // first, so that the edit message finds just this row selected. The result is what the manager
    // holds as its open dialog, which is null once that dialog is closed.
    static CSiteDialog* OpenSite(CSiteManagerDialog* manager, int row)
    {
        if (row == 0) {
            manager->ListenToMessage(msg_NewSite, nullptr);
        } else {
            manager->Table()->UnselectAllCells();
            manager->Table()->SelectCell({row, 1});
            manager->ListenToMessage(msg_EditSite, nullptr);
        }
        return manager->OpenSiteDialog();
    }
    static int Rows(fw::TableView* table)
    {
        int rows = 0, cols = 0;
        table->GetTableSize(rows, cols);
        return rows;
    }
    static fw::CheckBox* Box(CSiteDialog* dialog, int row) { return dialog->Table()->BoxOfRow(row); }
    // The operator clicks the box of that row.
    static void Click(CSiteDialog* dialog, int row)
    {
        fw::CheckBox* box = Box(dialog, row);
        // Ends only this helper, not the test that called it; the test runs on with the failure
        // noted.
        ASSERT_NE(box, nullptr);
        box->SetValue(box->GetValue() != 0 ? 0 : 1);
    }
    // Items count from 1, so item 2 shows the second input added.
    static void Choose(CSiteDialog* dialog, int item)
    {
        auto* popup = fw::FindPaneByID<fw::PopupMenu>(dialog, 4);
        popup->SetValue(item);
    }
    static bool RefreshEnabled(CSiteDialog* dialog) { return fw::FindPaneByID(dialog, 7)->Widget()->isEnabled(); }
    // Eight upper-case hexadecimal digits, as the folders of sites and users are named: 26 gives
    // 0000001A.
    static std::string Hex(int id)
    {
        char text[16];
        std::snprintf(text, sizeof text, "%08X", unsigned(id));
        return text;
    }
    // Every list file of the site (".data"), of any kind.
    std::vector<fs::path> ListFiles(int siteID)
    {
        std::vector<fs::path> found;
        fs::path sys = SysFile("");
        std::error_code ec;
        for (auto it = fs::recursive_directory_iterator(sys, ec); it != fs::recursive_directory_iterator(); ++it)
            if (it->is_regular_file() && it->path().extension() == ".data" && it->path().parent_path().filename() == Hex(siteID) &&
                it->path().parent_path().parent_path().filename() == "QVSites")
                found.push_back(it->path());
        return found;
    }

    // Two inputs with sub-folders, a site "Annex" whose lists hold them.
    CSite* TwoInputsAndASite()
    {
        AddInput("Proofs", {"Plates", "Covers", "Inserts"});
        AddInput("Finals", {"Day", "Night"});
        CSite* annex = AddSite("Annex");
        for (int i = 0; i < 2; ++i) {
            // The new list belongs to the caller, and the unique_ptr deletes it at the end of each
            // round.
            std::unique_ptr<CAccessManager> list(
                inputs.GetConnection(i, kAllConnectionKinds)->NewAccessManager(inputs.DataBase()));
            EXPECT_TRUE(list->LoadSite(inputs.GetConnection(i, kAllConnectionKinds), annex));
            EXPECT_TRUE(list->Refresh());
        }
        return annex;
    }
};

TEST_F(SiteDialogsTest, WithNoInputsTheAccessTableIsEmptyAndRefreshDisabled)
{
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Rows(dialog->Table()), 0);
    EXPECT_EQ(fw::FindPaneByID<fw::PopupMenu>(dialog, 4)->CountItems(), 0);
    EXPECT_FALSE(RefreshEnabled(dialog));
}

TEST_F(SiteDialogsTest, TheAllBoxTicksAndDisablesTheEntriesAndOffKeepsTheirValues)
{
    TwoInputsAndASite();
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 2);
    ASSERT_NE(dialog, nullptr);
    CAccessManager* list = dialog->OpenAccess();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->NumberBools(), 3);
    // Two boxes stand before the sub-folders: root access in row 1 and "all" in row 2. Three
    // sub-folders make five rows, and row r holds entry r - 3.
    ASSERT_EQ(Rows(dialog->Table()), 5);
    EXPECT_TRUE(RefreshEnabled(dialog));
    // Begin restricted, with one entry on.
    if (list->AllBools())
        Click(dialog, 2);
    ASSERT_FALSE(list->AllBools());
    // Click reverses a box, so only the rows that differ from the wanted state are clicked.
    // Whatever the start was, row 4 ends on and rows 3 and 5 end off.
    for (int row = 3; row <= 5; ++row)
        if ((Box(dialog, row)->GetValue() != 0) != (row == 4))
            Click(dialog, row);
    EXPECT_EQ(std::vector<bool>({list->GetBool(0), list->GetBool(1), list->GetBool(2)}),
              std::vector<bool>({false, true, false}));

    // Turning "all" on changes the entries themselves, not just what the boxes show: entries 0 and
    // 2 were off a moment ago.
    Click(dialog, 2);
    EXPECT_TRUE(list->AllBools());
    for (int row = 3; row <= 5; ++row) {
        EXPECT_EQ(Box(dialog, row)->GetValue(), 1) << row;
        EXPECT_FALSE(Box(dialog, row)->isEnabled()) << row;
        EXPECT_TRUE(list->GetBool(row - 3)) << row;
    }
    // The earlier pattern of off, on, off is not brought back; the entries stay ticked and can be
    // changed singly again.
    Click(dialog, 2);
    EXPECT_FALSE(list->AllBools());
    for (int row = 3; row <= 5; ++row) {
        EXPECT_TRUE(Box(dialog, row)->isEnabled()) << row;
        EXPECT_TRUE(list->GetBool(row - 3)) << "off leaves the values as they were: " << row;
    }
    EXPECT_TRUE(Box(dialog, 1)->isEnabled());
    EXPECT_TRUE(Box(dialog, 2)->isEnabled());
    // The entry boxes sit one box further right than the first two.
    EXPECT_EQ(Box(dialog, 3)->x() - Box(dialog, 1)->x(), 18);
}

TEST_F(SiteDialogsTest, ChoosingTheItemShownDoesNothing)
{
    TwoInputsAndASite();
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 2);
    fw::CheckBox* first = Box(dialog, 1);
    Click(dialog, 1);
    dialog->ListenToMessage(msg_SiteInputChosen, nullptr);
    // The same box object shows that the table was not rebuilt. A rebuild would make this pointer
    // useless.
    EXPECT_EQ(Box(dialog, 1), first);
    EXPECT_EQ(Box(dialog, 1)->GetValue(), dialog->OpenAccess()->RootBool() ? 1 : 0);

    Choose(dialog, 2);
    // The second input has two sub-folders, so with the two boxes above them the table has four
    // rows.
    EXPECT_EQ(dialog->OpenAccess()->NumberBools(), 2);
    EXPECT_EQ(Rows(dialog->Table()), 4);
}

TEST_F(SiteDialogsTest, CancelLeavesTheListsOfEveryInputShownAsStored)
{
    CSite* annex = TwoInputsAndASite();
    std::vector<fs::path> files = ListFiles(annex->GetID());
    ASSERT_EQ(files.size(), 2u);
    std::vector<std::vector<uint8_t>> before;
    // The bytes are read before the dialog opens and compared after the cancel, so any write in
    // between that changes a list would show.
    for (auto const& f : files)
        before.push_back(FileBytes(f.string()));

    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 2);
    Click(dialog, 1);
    Click(dialog, 2);
    // Switching to the other input leaves edits behind in the first one's list. The cancel has to
    // drop these as well as the edit in the list now shown.
    Choose(dialog, 2);
    Click(dialog, 1);
    ASSERT_TRUE(dialog->PressButton(9));
    EXPECT_EQ(manager->OpenSiteDialog(), nullptr);
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(FileBytes(files[i].string()), before[i]) << files[i];
}

TEST_F(SiteDialogsTest, ACancelledNewSiteLeavesNoListAndTheNextStartsFromTheDefaults)
{
    AddInput("Proofs", {"Plates", "Covers"});
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 0);
    ASSERT_NE(dialog, nullptr);
    CAccessManager* list = dialog->OpenAccess();
    ASSERT_NE(list, nullptr);
    // Noted before the first click, as the second new site must open with exactly these values.
    bool const defaultRoot = list->RootBool();
    bool const defaultAll = list->AllBools();
    Click(dialog, 1);
    Click(dialog, 2);
    // A refresh writes the list at once.
    dialog->ListenToMessage(msg_SiteRefresh, nullptr);
    // The refresh has already put a list on disk for a site that will never exist, so this cancel
    // has to take the file away and not merely close the dialog.
    ASSERT_TRUE(dialog->PressButton(9));
    EXPECT_EQ(sites.NumberSites(), 1);
    // The test does not learn which ID the cancelled site had, so it looks through the low ones.
    for (int id = 0; id < 8; ++id)
        EXPECT_TRUE(ListFiles(id).empty()) << id;

    // If this site is given the ID of the cancelled one, a list left behind would be loaded here
    // in place of the defaults.
    dialog = OpenSite(manager, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->OpenAccess()->RootBool(), defaultRoot);
    EXPECT_EQ(dialog->OpenAccess()->AllBools(), defaultAll);
}

TEST_F(SiteDialogsTest, ANewSiteTurnsRestrictedOnOKAndKeepsItsOwnID)
{
    AddInput("Proofs", {"Plates"});
    AddInput("Finals", {"Day"});
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 0);
    fw::FindPaneByID<fw::EditText>(dialog, 1)->SetText("Night Desk");
    Choose(dialog, 2);
    Click(dialog, 1); // no root access on the second input
    ASSERT_TRUE(dialog->PressButton(8));
    EXPECT_EQ(manager->OpenSiteDialog(), nullptr);
    ASSERT_EQ(sites.NumberSites(), 2);
    CSite const* site = sites.GetSite(1);
    EXPECT_STREQ(site->GetSiteName(), "Night Desk");
    EXPECT_FALSE(site->GetAllPageSetups());
    // There are lists for both inputs, although only the second was edited.
    EXPECT_EQ(ListFiles(site->GetID()).size(), 2u);
    EXPECT_EQ(Rows(manager->Table()), 2);

    // Untouched, a new site stays "All".
    dialog = OpenSite(manager, 0);
    fw::FindPaneByID<fw::EditText>(dialog, 1)->SetText("Day Desk");
    ASSERT_TRUE(dialog->PressButton(8));
    ASSERT_EQ(sites.NumberSites(), 3);
    EXPECT_TRUE(sites.GetSite(2)->GetAllPageSetups());
    // The two sites need different IDs because the lists are filed under them; with one ID they
    // would share their access.
    EXPECT_NE(sites.GetSite(2)->GetID(), site->GetID());
}

TEST_F(SiteDialogsTest, AFailedSaveKeepsTheDialogAndBothListsForASecondOK)
{
    CSite* annex = TwoInputsAndASite();
    int const id = annex->GetID();
    auto* manager = OpenManager();
    CSiteDialog* dialog = OpenSite(manager, 2);
    CAccessManager* first = dialog->OpenAccess();
    // The values before the clicks are kept, because the stored lists must hold the opposite in
    // the end.
    bool const firstRoot = first->RootBool();
    Click(dialog, 1);
    Choose(dialog, 2);
    bool const secondRoot = dialog->OpenAccess()->RootBool();
    Click(dialog, 1);
    // The first list's save makes this many calls; the second's first fails.
    int const firstCalls = CountFileCalls([&] { first->Save(); });
    // Counting runs a real save of the first list, so its change is on disk before OK is pressed.
    // A count of 0 would put the fault into the first list's save and test something else.
    ASSERT_GT(firstCalls, 0);
    {
        CFileFaults faults;
        faults.FailAt(firstCalls + 1);
        // True tells that the button was pressed, not that the save worked; the dialog is still
        // open afterwards.
        ASSERT_TRUE(dialog->PressButton(8));
    }
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Error saving information"});
    ASSERT_EQ(manager->OpenSiteDialog(), dialog);

    // The faults ended with the block above, so this OK can write. It has to save both lists from
    // what the dialog still holds, without a new click.
    ASSERT_TRUE(dialog->PressButton(8));
    EXPECT_EQ(manager->OpenSiteDialog(), nullptr);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CAccessManager> stored(
            inputs.GetConnection(i, kAllConnectionKinds)->NewAccessManager(inputs.DataBase()));
        ASSERT_TRUE(stored->LoadSite(inputs.GetConnection(i, kAllConnectionKinds), sites.GetSite(1)));
        // Read through new list objects, so the values come from storage and not from the dialog.
        // Each root box was clicked once and must be the reverse of its first value.
        EXPECT_EQ(stored->RootBool(), !(i == 0 ? firstRoot : secondRoot)) << i;
    }
    EXPECT_EQ(sites.GetSite(1)->GetID(), id);
}

TEST_F(SiteDialogsTest, ChangedAccessDropsTheStoredDataOfTheSitesUsers)
{
    TwoInputsAndASite();
    CUser* night = AddUser("Night", "Annex");
    CUser* day = AddUser("Day", "Local Installation");
    // The cache files lie under the user's ID, not the site's, so the dialog has to find the users
    // of the changed site first.
    fs::path const nightCache = SysFile("QVUsers:" + Hex(night->GetID()) + ":QVPGB:QVConnections:00000001.data");
    fs::path const dayCache = SysFile("QVUsers:" + Hex(day->GetID()) + ":QVPGB:QVConnections:00000001.data");
    MakeFile(nightCache);
    MakeFile(dayCache);

    auto* manager = OpenManager();
    // Unchanged access keeps them.
    CSiteDialog* dialog = OpenSite(manager, 2);
    // OK without a click must not count as a change, or the users would lose their stored data
    // each time a site is looked at.
    ASSERT_TRUE(dialog->PressButton(8));
    EXPECT_TRUE(fs::exists(nightCache));

    dialog = OpenSite(manager, 2);
    Click(dialog, 1);
    ASSERT_TRUE(dialog->PressButton(8));
    EXPECT_FALSE(fs::exists(nightCache));
    // Day belongs to another site and keeps its file.
    EXPECT_TRUE(fs::exists(dayCache));
    // The mark is cleared once the users' data is dropped, so the next OK does not drop it again.
    EXPECT_FALSE(sites.GetSite(1)->AccessChanged());
}

} // namespace
