// The options dialog over a working copy of real options in the test data
// root, its disk cache a recording fake and its monitor profiles a folder of
// the test's own: every pane loaded and stored through its item map, the
// menu swap, the enable boxes, the validation warnings (the cache untouched
// by a refused OK), the monitor profile kept or refused, and the tab's field.
#include "dialogs/ConfigureDialog.h"

#include "ModalDialogFixture.h"

#include "database/DataBase.h"
#include "database/Options.h"
#include "foundation/Paths.h"
#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"
#include "uisupport/UiFakes.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every control of the dialog's five panels.
constexpr fw::PaneIDT kControls[] = {105, 201, 203, 204, 205, 206, 208, 209, 210, 301, 302, 303, 304,
                                     305, 306, 307, 308, 309, 310, 311, 401, 402, 403, 404, 501, 502, 503, 504};

// Fixture that gives each test its own options, folders and fake cache. Tests copy m_Live into a
// working copy, load that into the dialog, change panes by number and save. The helpers read panes
// through m_Window, so they need a successful Open or Load first.
class ConfigureDialogTest : public CModalDialogFixture {
protected:
    void SetUp() override
    {
        CModalDialogFixture::SetUp();
        static int n = 0;
        // The counter outlives the single test, so no two tests in one run share a user space or
        // folder. It is raised inside this call: the first test gets user space 4700 and folders
        // ending in 1.
        m_Db.SetUserSpace(4700 + n++);
        m_Folder = std::string(GetApplicationFolder(0)) + "OptionsDialog" + std::to_string(n) + ":";
        m_Other = std::string(GetApplicationFolder(0)) + "OptionsDialogNew" + std::to_string(n) + ":";
        fs::create_directories(PosixOf(m_Folder.c_str()));
        fs::create_directories(PosixOf(m_Other.c_str()));
        m_Live.Init(&m_Db, &m_Cache);
        m_Live.SetWorkSpace(m_Folder.c_str());
        m_Live.SetWorkDiskSpace(0);
        ASSERT_TRUE(m_Profiles.Install(qvtest::MakeSRGBProfile(), "QV Dialog sRGB", "p/a.icc"));
        ASSERT_TRUE(m_Profiles.Install(qvtest::MakeNarrowProfile(), "QV Dialog Narrow", "p/b.icc"));
        // Forgets whatever the setup itself made the cache record, so a test that expects no
        // calls, or exactly two, counts only what its own saves caused.
        m_Cache.calls.clear();
    }
    void TearDown() override
    {
        CModalDialogFixture::TearDown();
        m_Db.DeleteOptionsFile();
    }

    // The dialog loaded with a working copy, as the core hands it over.
    CConfigureDialog* Load(COptionsManager* edited)
    {
        auto* dialog = Open<CConfigureDialog>(CConfigureDialog::kLayoutID);
        if (dialog != nullptr)
            dialog->LoadOptions(edited);
        return dialog;
    }
    CConfigureDialog* Dialog() const { return static_cast<CConfigureDialog*>(m_Window.get()); }
    std::string Text(fw::PaneIDT id) const { return fw::GetPane<fw::EditText>(m_Window.get(), id)->GetText(); }
    void SetText(fw::PaneIDT id, std::string const& text)
    {
        fw::GetPane<fw::EditText>(m_Window.get(), id)->SetText(text);
    }
    fw::PopupMenu* Popup(fw::PaneIDT id) const { return fw::GetPane<fw::PopupMenu>(m_Window.get(), id); }
    // Popup items count from 1 and the vector from 0, so item 1 lands at index 0.
    std::vector<std::string> Items(fw::PaneIDT id) const
    {
        std::vector<std::string> out;
        for (int i = 1; i <= Popup(id)->CountItems(); ++i)
            out.push_back(Popup(id)->GetItemText(i));
        return out;
    }
    // The profiles the popup offers from this test's folder (the machine's
    // colord folder is searched too).
    std::vector<std::string> OurProfiles() const
    {
        std::vector<std::string> out;
        // rfind with position 0 is a prefix test. The empty name is let through because a stored
        // empty profile is expected to appear as an item of its own.
        for (std::string const& s : Items(402))
            if (s.rfind("QV Dialog", 0) == 0 || s.rfind("Gone", 0) == 0 || s.empty())
                out.push_back(s);
        return out;
    }
    // Gives the 1-based item number that SetValue takes, the first one if a text occurs twice, or
    // 0 if no item has it. Looking up by text keeps tests independent of where the machine's own
    // profiles fall in the list.
    int ItemOf(fw::PaneIDT id, std::string const& text) const
    {
        std::vector<std::string> items = Items(id);
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i] == text)
                return int(i) + 1;
        return 0;
    }

    // m_Live is given the addresses of m_Db and m_Cache, so both are declared before it and are
    // destroyed after it.
    CDataBase m_Db;
    CFakeDiskCache m_Cache;
    COptionsManager m_Live;
    std::string m_Folder;
    std::string m_Other;
    // Must stay above m_Profiles, whose initializer reads this folder's path; members are built in
    // order of declaration.
    qvtest::CScratchFolder m_Root;
    qvtest::CProfileFolders m_Profiles{m_Root.Posix(), {"p"}};
};

// Sets nearly every option to a chosen value, checks how each pane shows it, then operates a few
// boxes and checks that the save carries both the changed and the untouched settings.
TEST_F(ConfigureDialogTest, EveryPaneLoadsSilentlyAndStoresBack)
{
    COptionsManager edited(m_Live);
    edited.SetWorkDiskSpace(3);
    edited.SetAutomaticRefresh(false);
    edited.SetRefreshInterval(17);
    edited.SetAlertNewJobs(true);
    edited.SetHideOutputJobs(false);
    edited.SetDisableJobNotes(true);
    edited.SetAlertOldJobs(true);
    edited.SetAlertInterval(45);
    edited.SetDownSampleOnIdle(false);
    edited.SetDownSampleIdleAsView(true);
    edited.SetHideBackupJobs(true);
    edited.SetDefaultView(VW_Type(3));
    edited.SetCustomFit(5);
    edited.SetDownSampleMode(DS_Type(6));
    edited.SetCustomFactor(2);
    edited.SetExtendedViews(false);
    edited.SetColorMethod(CM_Type(4));
    ASSERT_TRUE(edited.SetMonitorProfile("QV Dialog Narrow"));
    edited.SetRenderIntent(RI_Type(1));
    edited.SetStandardObserver(SO_Type(1));
    edited.SetPageUnits(UM_Type(4));
    edited.SetDotsUnits(UM_Type(3));
    edited.SetLineUnits(UM_Type(1));
    edited.SetClDnUnits(UM_Type(6));

    // Opened without Load, because the listener has to be attached to the controls before
    // LoadOptions runs. Otherwise messages sent during loading would go unheard and the silence
    // check would prove nothing.
    auto* dialog = Open<CConfigureDialog>(CConfigureDialog::kLayoutID);
    ASSERT_NE(dialog, nullptr);
    ui_test::RecordingListener heard;
    for (fw::PaneIDT id : kControls)
        ControlOf(id)->AddListener(&heard);
    dialog->LoadOptions(&edited);
    EXPECT_TRUE(heard.Heard().empty());

    EXPECT_EQ(Text(104), m_Folder);
    EXPECT_EQ(Text(107), "3");
    // Popups show an item number, not the stored value: custom fit 5 appears as item 6 in 304,
    // factor 2 as item 3 in 310, and page unit 4 as item 2 in 501. 209 is the one disabled entry,
    // since its box 208 is off, yet it still shows its choice.
    struct {
        fw::PaneIDT pane;
        int value;
        bool enabled;
    } const shown[] = {
        {201, 0, true}, {203, 1, true}, {204, 0, true}, {205, 1, true}, {206, 1, true},  {208, 0, true},
        {209, 2, false}, {210, 1, true}, {301, 0, true}, {302, 0, true}, {303, 1, true},  {304, 6, true},
        {305, 0, true}, {306, 0, true}, {307, 0, true}, {308, 0, true}, {309, 1, true},  {310, 3, true},
        {311, 0, true}, {401, 5, true}, {403, 2, true}, {404, 2, true}, {501, 2, true},  {502, 3, true},
        {503, 2, true}, {504, 2, true},
    };
    for (auto const& s : shown) {
        EXPECT_EQ(Value(s.pane), s.value) << s.pane;
        EXPECT_EQ(Enabled(s.pane), s.enabled) << s.pane;
    }
    EXPECT_EQ(Text(202), "17");
    // Automatic refresh is off, so the interval field is disabled, but it must still show the
    // stored 17.
    EXPECT_FALSE(Enabled(202));
    EXPECT_EQ(Text(207), "45");
    EXPECT_TRUE(Enabled(207));
    EXPECT_EQ(Popup(402)->GetItemText(Value(402)), "QV Dialog Narrow");
    // With extended views off the short menus are in place: 11 zoom items here and 5 factor items
    // below.
    EXPECT_EQ(Popup(304)->CountItems(), 11);
    EXPECT_EQ(Popup(310)->CountItems(), 5);

    // The enable boxes act at once; the stored numbers stay.
    ControlOf(201)->SetValue(1);
    EXPECT_TRUE(Enabled(202));
    ControlOf(206)->SetValue(0);
    EXPECT_FALSE(Enabled(207));
    ControlOf(208)->SetValue(1);
    EXPECT_TRUE(Enabled(209));
    // The group turns the custom view off, which disables its popup.
    ControlOf(301)->SetValue(1);
    // Nothing sets 303 directly: choosing 301 has to clear it as a member of the same radio group,
    // and that change in turn has to disable 304.
    EXPECT_EQ(Value(303), 0);
    EXPECT_FALSE(Enabled(304));

    // Starts as a copy of the edited options, so a setting the save leaves alone keeps its earlier
    // value, while those changed in the panes must differ from it.
    COptionsManager stored(edited);
    ASSERT_TRUE(dialog->SaveOptions(&stored)) << testing::PrintToString(alerts.Texts());
    EXPECT_TRUE(stored.AutomaticRefresh());
    EXPECT_EQ(stored.RefreshInterval(), 17);
    EXPECT_FALSE(stored.AlertOldJobs());
    EXPECT_EQ(stored.AlertInterval(), 45);
    EXPECT_TRUE(stored.DownSampleOnIdle());
    EXPECT_TRUE(stored.DownSampleIdleAsView());
    // The view was 3 and is now 1, the value behind radio 301. The custom fit below stays 5
    // although its popup was disabled when the view changed.
    EXPECT_EQ(stored.DefaultView(), 1);
    EXPECT_EQ(stored.CustomFit(), 5);
    EXPECT_EQ(stored.DownSampleMode(), 6);
    EXPECT_EQ(stored.CustomFactor(), 2);
    EXPECT_EQ(stored.ColorMethod(), 4);
    EXPECT_STREQ(stored.MonitorProfile(), "QV Dialog Narrow");
    EXPECT_EQ(stored.RenderIntent(), 1);
    EXPECT_EQ(stored.StandardObserver(), 1);
    EXPECT_EQ(stored.PageUnits(), 4);
    EXPECT_EQ(stored.DotsUnits(), 3);
    EXPECT_EQ(stored.LineUnits(), 1);
    EXPECT_EQ(stored.ClDnUnits(), 6);
    EXPECT_EQ(stored.WorkDiskSpace(), 3);
    EXPECT_TRUE(alerts.Texts().empty());
}

// Takes each unit through a full circle: choose the item, save, compare the stored code, load that
// result into a new dialog and expect the same item. For pane 501, item 5 must store 2, and a
// stored 2 must show item 5 again.
TEST_F(ConfigureDialogTest, UnitItemsMapBothWays)
{
    // page units: value and item; resolution and screen units; read-outs.
    struct {
        fw::PaneIDT pane;
        int value;
        int item;
    } const cases[] = {{501, 0, 1}, {501, 4, 2}, {501, 1, 3}, {501, 3, 4}, {501, 2, 5}, {502, 0, 1}, {502, 1, 2},
                       {502, 3, 3}, {503, 0, 1}, {503, 1, 2}, {503, 3, 3}, {504, 5, 1}, {504, 6, 2}};
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pane << " value " << c.value);
        COptionsManager edited(m_Live);
        auto* dialog = Load(&edited);
        ASSERT_NE(dialog, nullptr);
        ControlOf(c.pane)->SetValue(c.item);
        COptionsManager stored(edited);
        ASSERT_TRUE(dialog->SaveOptions(&stored));
        // The last branch stands for pane 504, so a case for a further pane needs its own branch
        // here.
        int const got = c.pane == 501   ? stored.PageUnits()
                        : c.pane == 502 ? stored.DotsUnits()
                        : c.pane == 503 ? stored.LineUnits()
                                        : stored.ClDnUnits();
        EXPECT_EQ(got, c.value);
        // And back into the popup.
        Load(&stored);
        EXPECT_EQ(Value(c.pane), c.item);
    }
}

TEST_F(ConfigureDialogTest, ExtendedViewsSwapTheMenusAndCarryTheChoices)
{
    // The maps of the zoom menu (11 and 29 items) and the factor menu (5 and 20).
    int const zoomUp[11] = {0, 2, 4, 5, 6, 8, 12, 16, 20, 24, 28};
    // Several extended items share one normal item: indexes 13 to 16 all give 7, so items 14 to 17
    // return as item 8. The table above goes to the last item of each such group, so going up and
    // back down ends at the starting item.
    int const zoomDown[29] = {0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 6, 6, 7, 7, 7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10};
    COptionsManager edited(m_Live);
    edited.SetExtendedViews(false);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    // The message carries the new state by address, so the loops below can swap the menus without
    // operating box 311.
    int32_t on = 1, off = 0;

    // Factor item 3 becomes extended item 12 and comes back as item 3.
    ControlOf(310)->SetValue(3);
    ControlOf(311)->SetValue(1);
    EXPECT_EQ(Popup(310)->CountItems(), 20);
    EXPECT_EQ(Popup(304)->CountItems(), 29);
    // Each normal factor covers four extended ones, and the swap picks the last of the four: 3 * 4
    // = 12.
    EXPECT_EQ(Value(310), 12);
    ControlOf(311)->SetValue(0);
    EXPECT_EQ(Value(310), 3);
    // Extended zoom item 14 returns as normal item 8.
    ControlOf(311)->SetValue(1);
    ControlOf(304)->SetValue(14);
    ControlOf(311)->SetValue(0);
    EXPECT_EQ(Value(304), 8);

    for (int j = 0; j < 11; ++j) {
        ControlOf(304)->SetValue(j + 1);
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &on);
        EXPECT_EQ(Value(304), zoomUp[j] + 1) << j;
        // Puts the short menu back, so that the next round's item number is again read as a normal
        // one.
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &off);
    }
    for (int j = 0; j < 29; ++j) {
        // The long menu must be in place before the item is set, since the short one has only 11
        // items and this loop goes up to 29.
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &on);
        ControlOf(304)->SetValue(j + 1);
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &off);
        EXPECT_EQ(Value(304), zoomDown[j] + 1) << j;
    }
    for (int i = 0; i < 20; ++i) {
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &on);
        ControlOf(310)->SetValue(i + 1);
        dialog->ListenToMessage(CConfigureDialog::msg_ExtendedViews, &off);
        // Whole-number division groups the items in fours: i = 11 is extended item 12 and gives 11
        // / 4 + 1 = 3.
        EXPECT_EQ(Value(310), i / 4 + 1) << i;
    }
}

TEST_F(ConfigureDialogTest, UnknownViewAndModeSetNoRadioAndKeepTheirValues)
{
    COptionsManager edited(m_Live);
    edited.SetDefaultView(VW_Type(7));
    edited.SetDownSampleMode(DS_Type(5));
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    // Both groups are covered: the first three radios belong to the view, the other five to the
    // down-sample mode. Neither 7 nor 5 has a radio, and no default may be switched on in its
    // place.
    for (fw::PaneIDT radio : {301, 302, 303, 305, 306, 307, 308, 309})
        EXPECT_EQ(Value(radio), 0) << radio;
    COptionsManager stored(edited);
    ASSERT_TRUE(dialog->SaveOptions(&stored));
    // With no radio set, the save has no choice to store. It must leave the copied values standing
    // rather than write a zero or a default over them.
    EXPECT_EQ(stored.DefaultView(), 7);
    EXPECT_EQ(stored.DownSampleMode(), 5);
}

TEST_F(ConfigureDialogTest, ANegativeAllocationWarnsAndKeepsTheEnteredValues)
{
    COptionsManager edited(m_Live);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    SetText(107, "-1");
    SetText(202, "30");
    EXPECT_FALSE(dialog->SaveOptions(&edited));
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Invalid reserve disk space allocation"});
    EXPECT_EQ(Text(107), "-1");
    EXPECT_EQ(Text(202), "30");
    // The save was aimed at the working copy, so the live options must still hold the 0 from the
    // setup, and the cache must not have been told of a new size.
    EXPECT_EQ(m_Live.WorkDiskSpace(), 0);
    EXPECT_TRUE(m_Cache.calls.empty());

    // The corrected value passes on the next OK.
    alerts.Clear();
    // Typed into the same open dialog, which shows that a refused save leaves it usable and that
    // the earlier warning does not come back.
    SetText(107, "2");
    EXPECT_TRUE(dialog->SaveOptions(&edited));
    EXPECT_TRUE(alerts.Texts().empty());
    EXPECT_EQ(edited.WorkDiskSpace(), 2);
}

TEST_F(ConfigureDialogTest, TextInANumberFieldIsRefusedBeforeAnythingIsStored)
{
    COptionsManager edited(m_Live);
    edited.SetAlertInterval(9);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    SetText(207, "ten");
    // A valid change on another pane, made along with the bad number. It must not reach the
    // options either, so all fields have to be checked before the first one is stored.
    ControlOf(501)->SetValue(5);
    EXPECT_FALSE(dialog->SaveOptions(&edited));
    // Only the number of warnings is checked here, not their wording.
    ASSERT_EQ(alerts.Texts().size(), 1u);
    EXPECT_EQ(edited.AlertInterval(), 9);
    EXPECT_EQ(edited.PageUnits(), m_Live.PageUnits());
}

TEST_F(ConfigureDialogTest, ANewWorkspaceWithANegativeIntervalLeavesTheCacheAlone)
{
    COptionsManager edited(m_Live);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    // Two changes that pull against each other: the new folder would act on the cache, while the
    // negative interval must refuse the save. The interval therefore has to be judged before the
    // folder is applied.
    SetText(104, m_Other);
    SetText(202, "-5");
    EXPECT_FALSE(dialog->SaveOptions(&edited));
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Invalid refresh scan interval"});
    EXPECT_TRUE(m_Cache.calls.empty());

    // Corrected, the move is still a move: the old cache is emptied, the
    // new folder taken.
    SetText(202, "5");
    ASSERT_TRUE(dialog->SaveOptions(&edited));
    // Stops the test if the count is wrong, as the lines below index both entries. The order
    // matters as well: delete has to come before the new folder is set.
    ASSERT_EQ(m_Cache.calls.size(), 2u);
    EXPECT_EQ(m_Cache.calls[0].what, "delete");
    EXPECT_EQ(m_Cache.calls[1].what, "set");
    EXPECT_EQ(m_Cache.calls[1].path, m_Other);
}

TEST_F(ConfigureDialogTest, AProfileNoLongerInstalledIsKeptUnlessAnotherIsChosen)
{
    for (char const* stored : {"Gone Display", ""}) {
        SCOPED_TRACE(stored);
        COptionsManager edited(m_Live);
        ASSERT_TRUE(edited.SetMonitorProfile(stored));
        auto* dialog = Load(&edited);
        ASSERT_NE(dialog, nullptr);
        // The stored name heads the list although no installed profile has it, so the popup can
        // show it as item 1. For the empty name that item is a blank line.
        EXPECT_EQ(OurProfiles(), (std::vector<std::string>{stored, "QV Dialog sRGB", "QV Dialog Narrow"}));
        EXPECT_EQ(Value(402), 1);
        COptionsManager kept(edited);
        ASSERT_TRUE(dialog->SaveOptions(&kept));
        EXPECT_STREQ(kept.MonitorProfile(), stored);

        // Saves a second time from the same dialog, now with an installed profile chosen, which
        // must replace the kept name.
        ControlOf(402)->SetValue(ItemOf(402, "QV Dialog sRGB"));
        ASSERT_TRUE(dialog->SaveOptions(&kept));
        EXPECT_STREQ(kept.MonitorProfile(), "QV Dialog sRGB");
    }
    // An installed one is selected, and not offered twice.
    COptionsManager edited(m_Live);
    ASSERT_TRUE(edited.SetMonitorProfile("QV Dialog sRGB"));
    Load(&edited);
    EXPECT_EQ(OurProfiles(), (std::vector<std::string>{"QV Dialog sRGB", "QV Dialog Narrow"}));
    // Compared by text rather than by item number, because profiles found on the machine may shift
    // the position.
    EXPECT_EQ(Popup(402)->GetItemText(Value(402)), "QV Dialog sRGB");
}

TEST_F(ConfigureDialogTest, AProfileNameTooLongToStoreWarns)
{
    std::string const fits = "QV Dialog " + std::string(52, 'f');   // 62 characters
    std::string const tooLong = "QV Dialog " + std::string(53, 'l'); // 63
    // Both profiles are installed before the dialog is loaded, so that its popup can offer them.
    // They differ by one character and so mark the limit from both sides: 62 is stored, 63 is
    // refused.
    ASSERT_TRUE(m_Profiles.Install(qvtest::MakeSRGBProfile(), fits.c_str(), "p/c.icc"));
    ASSERT_TRUE(m_Profiles.Install(qvtest::MakeSRGBProfile(), tooLong.c_str(), "p/d.icc"));
    COptionsManager edited(m_Live);
    ASSERT_TRUE(edited.SetMonitorProfile("QV Dialog sRGB"));
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);

    ControlOf(402)->SetValue(ItemOf(402, tooLong));
    EXPECT_FALSE(dialog->SaveOptions(&edited));
    ASSERT_EQ(alerts.Texts().size(), 1u);
    // The refused name must not be stored in part either: the profile chosen earlier stays whole.
    EXPECT_STREQ(edited.MonitorProfile(), "QV Dialog sRGB");

    alerts.Clear();
    ControlOf(402)->SetValue(ItemOf(402, fits));
    EXPECT_TRUE(dialog->SaveOptions(&edited));
    EXPECT_STREQ(edited.MonitorProfile(), fits.c_str());
}

TEST_F(ConfigureDialogTest, ATabTargetsTheFirstLiveEditFieldOfItsPanel)
{
    COptionsManager edited(m_Live);
    // Refresh off disables field 202 and the old-job alert keeps 207 enabled, so on the second tab
    // the first edit field is not the one that may take the target.
    edited.SetAutomaticRefresh(false);
    edited.SetAlertOldJobs(true);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(ui_test::ShowAndActivate(dialog));
    // The target is a Commander pointer, so each field is converted to that base before the
    // addresses are compared.
    auto field = [&](fw::PaneIDT id) { return static_cast<fw::Commander*>(fw::GetPane<fw::EditText>(dialog, id)); };
    EXPECT_EQ(fw::Commander::GetTarget(), field(104));

    ControlOf(2)->SetValue(2);
    EXPECT_EQ(fw::GetPane<fw::MultiPanelView>(dialog, 1)->GetCurrentIndex(), 2);
    EXPECT_EQ(fw::Commander::GetTarget(), field(207)); // 202 is disabled

    ControlOf(2)->SetValue(5); // no edit field here
    // Coming back from a panel without an edit field must give the target to 104 again.
    ControlOf(2)->SetValue(1);
    EXPECT_EQ(fw::Commander::GetTarget(), field(104));
}

TEST_F(ConfigureDialogTest, TheWorkspaceButtonTakesTheChosenFolder)
{
    ui_test::FakeFolderDialog folders;
    COptionsManager edited(m_Live);
    auto* dialog = Load(&edited);
    ASSERT_NE(dialog, nullptr);
    // A cancelled chooser must leave the field as it was. The choice queued afterwards is a POSIX
    // path, yet the field has to show the folder in the colon form of m_Other.
    folders.QueueCancel();
    ASSERT_TRUE(fw::PressControl(dialog, 105));
    EXPECT_EQ(Text(104), m_Folder);
    folders.QueueChoice(PosixOf(m_Other.c_str()));
    ASSERT_TRUE(fw::PressControl(dialog, 105));
    EXPECT_EQ(Text(104), m_Other);
}

} // namespace
