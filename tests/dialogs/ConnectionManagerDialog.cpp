// The input manager over real inputs of four kinds: the kind popups, Add,
// Configure, Delete, arrows, the configuration window's OK and Cancel, the
// mended insert fault and the closing message.
#include "dialogs/ConnectionManagerDialog.h"

#include "database/DataBase.h"
#include "database/Filters.h"
#include "dialogs/ConfigureInputDialog.h"
#include "dialogs/DialogTestSupport.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/rip/RIPConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFConnectionManager.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "support/FilesTestSupport.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

using qvtest::CScratchFolder;

namespace {

// The manager with list operations that fail when told.
class CFaultyInputs : public CMultiConnectionManager {
public:
    // Counts from 1. DeleteConnection raises deleteCalls before it compares, so the default 0
    // matches no call and deletes pass through until a test sets a number.
    int failDeleteCall = 0;
    int deleteCalls = 0;
    bool failInsert = false;
    bool InsertConnection(int index, CConnection const* c, int kind) override
    {
        // A refusal short-circuits before the base class is reached, so the list stays exactly as
        // it was.
        return !failInsert && CMultiConnectionManager::InsertConnection(index, c, kind);
    }
    bool DeleteConnection(int index, int kind) override
    {
        // Refused calls are counted too, and just the one call fails. A caller that carried on
        // after the refusal would succeed on its next delete, which lets a test tell stopping from
        // continuing.
        if (++deleteCalls == failDeleteCall)
            return false;
        return CMultiConnectionManager::DeleteConnection(index, kind);
    }
};

// The dialog with the add-kind menu answered by the test.
class CScriptedManagerDialog : public CConnectionManagerDialog {
public:
    using CConnectionManagerDialog::CConnectionManagerDialog;
    // Static because the registered builder creates the dialog inside MakeWindow, and tests script
    // the menu without holding a pointer of this type. 0 stands for a dismissed menu.
    static inline int answer = 0;
    static inline int pops = 0;

protected:
    int PopUpKindMenu() override
    {
        ++pops;
        return answer;
    }
};

// Each test starts with T0, T1, L0 and P0, in that order when all kinds are shown. Table rows
// count from 1 and manager indexes from 0, so L0 is row 3 but index 2.
class InputManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        // Has to happen before MakeWindow below, so that the layout's dialog pane is built as the
        // scripted subclass.
        fw::RegisterPaneClass(CConnectionManagerDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
            return new CScriptedManagerDialog(i, fw::LayoutSuperCommander());
        });
        // Statics outlive a test, so an answer or count left by the previous one must be cleared
        // here.
        CScriptedManagerDialog::answer = 0;
        CScriptedManagerDialog::pops = 0;
        // The counter is static, so fixtures in one process take 8600, 8601 and so on and do not
        // share a user space.
        static int user = 8600;
        m_Db.SetUserSpace(user++);
        // There is a RIP manager but no RIP input, and no RAS manager at all; the popup test
        // relies on both kinds showing zero rows.
        CConnectionManager* kinds[] = {new CRIPConnectionManager, new CTIFFConnectionManager,
                                       new CLENConnectionManager, new CPDIConnectionManager};
        ASSERT_EQ(m_Inputs.Init(&m_Db, nullptr, nullptr, nullptr, 4, kinds, false), 4);
        std::filesystem::create_directories(m_Scratch.Posix("Input"));
        ASSERT_TRUE(m_Db.DeleteFiltersFile());
        ASSERT_TRUE(m_Filters.SetDataBase(&m_Db));
        Add<CTIFFConnection>(kConnectionTIFF, "T0");
        Add<CTIFFConnection>(kConnectionTIFF, "T1");
        Add<CLENConnection>(kConnectionLEN, "L0");
        Add<CPDIConnection>(kConnectionPDI, "P0");
        // An assertion that fails inside Add returns from Add alone, so this count is what stops a
        // set-up with missing inputs.
        ASSERT_EQ(m_Inputs.NumberConnections(kConnectionAll), 4);

        m_Window.reset(fw::MakeWindow(CConnectionManagerDialog::kLayoutID, &m_App));
        ASSERT_NE(m_Window, nullptr) << fw::LastLayoutError();
        d = dynamic_cast<CConnectionManagerDialog*>(m_Window.get());
        ASSERT_NE(d, nullptr);
        // The four units are page, dots, line and ClDn, in that order. The Add test expects a new
        // input to start with them.
        d->SetConnectionManager(&m_Inputs, &m_Filters, UM_Millimeters, UM_Centimeters, UM_Millimeters, UM_ReadOut6);
    }

    // Appends, since the count of a kind is also its next free index. The input is a local that
    // dies on return, so the manager has to keep a copy of its own.
    template <class Kind>
    void Add(int kind, char const* name)
    {
        Kind c;
        c.SetName(name);
        c.SetImagePath(m_Scratch.HFS("Input:").c_str());
        ASSERT_TRUE(m_Inputs.InsertConnection(m_Inputs.NumberConnections(kind), &c, kind));
    }
    int Rows()
    {
        int rows = 0, cols = 0;
        d->Table()->GetTableSize(rows, cols);
        return rows;
    }
    // Lists just the kind the dialog is showing, so the expected names change with the popup.
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int i = 0; i < m_Inputs.NumberConnections(d->Kind()); ++i)
            names.push_back(m_Inputs.GetConnection(i, d->Kind())->Name());
        return names;
    }
    // Takes table rows, counted from 1. The old selection is dropped first, and the buttons are
    // refreshed explicitly so that Enabled reads the state for the new selection.
    void Select(std::vector<int> rows)
    {
        d->Table()->UnselectAllCells();
        for (int r : rows)
            d->Table()->SelectCell({r, 1});
        d->UpdateButtons();
    }
    bool Enabled(fw::PaneIDT id) { return fw::GetPane<fw::Pane>(d, id)->IsEnabled(); }
    // In the configuration window 2 is OK and 3 is Cancel. The assertion ends this helper only, so
    // callers check the outcome themselves.
    void PressConfig(fw::PaneIDT id) { ASSERT_TRUE(fw::PressControl(d->ConfigureDialog(), id)); }

    // Members are destroyed in reverse order, so the window goes before the commander, filters,
    // inputs and database it was set up with. Keep m_Window declared after them.
    CScratchFolder m_Scratch;
    CDataBase m_Db;
    CFaultyInputs m_Inputs;
    CFilterManager m_Filters;
    ui_test::RecordingCommander m_App{"app"};
    std::unique_ptr<fw::Window> m_Window;
    // Borrowed from m_Window, which owns it; valid only while that window lives.
    CConnectionManagerDialog* d = nullptr;
    CRecordingDialogs m_Alerts;
};

TEST_F(InputManagerTest, TheKindPopupShowsOneKindAtATime)
{
    EXPECT_EQ(Rows(), 4);
    struct Case {
        int value, kind, rows;
    };
    // Value 1 comes last so that returning to all kinds is a real change, from 0 rows to 4, and
    // not the state the window opened in.
    Case const cases[] = {{3, kConnectionTIFF, 2}, {4, kConnectionLEN, 1}, {5, kConnectionPDI, 1},
                          {2, kConnectionRIP, 0},  {6, kConnectionRAS, 0}, {1, kConnectionAll, 4}};
    for (Case const& c : cases) {
        fw::GetPane<fw::Control>(d, 7)->SetValue(c.value);
        EXPECT_EQ(d->Kind(), c.kind) << c.value;
        EXPECT_EQ(Rows(), c.rows) << c.value;
        if (c.kind == kConnectionRAS) {
            d->ListenToMessage(CConnectionManagerDialog::msg_Add, nullptr);
            EXPECT_EQ(d->ConfigureDialog(), nullptr) << "no RAS input can be added";
        }
    }
}

TEST_F(InputManagerTest, AddWithAllKindsAsksTheKindAndDismissingAddsNothing)
{
    d->ListenToMessage(CConnectionManagerDialog::msg_Add, nullptr);
    EXPECT_EQ(CScriptedManagerDialog::pops, 1);
    EXPECT_EQ(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(m_Inputs.NumberConnections(kConnectionAll), 4);

    // The RAS item is not offered: there is no RAS input to add.
    CScriptedManagerDialog::answer = 5;
    // The scripted answer bypasses the disabled menu item, so this exercises the dialog's own
    // refusal of the kind.
    d->ListenToMessage(CConnectionManagerDialog::msg_Add, nullptr);
    EXPECT_EQ(d->ConfigureDialog(), nullptr);
    EXPECT_FALSE(fw::GetPane<fw::PopupMenu>(d, 8)->IsItemEnabled(5));

    // Menu items run one below the kind popup's values, which begin with "all": LEN is 4 in the
    // popup and 3 here.
    CScriptedManagerDialog::answer = 3; // LEN
    d->ListenToMessage(CConnectionManagerDialog::msg_Add, nullptr);
    ASSERT_NE(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(d->ConfigureDialog()->GetPaneID(), 8000);
    CConnection* c = d->EditConnection();
    EXPECT_EQ(c->ConnectionType(), kConnectionLEN);
    EXPECT_EQ(c->PageUnits(), UM_Millimeters);
    EXPECT_EQ(c->DotsUnits(), UM_Centimeters);
    EXPECT_EQ(c->LineUnits(), UM_Millimeters);
    EXPECT_EQ(c->ClDnUnits(), UM_ReadOut6);
}

TEST_F(InputManagerTest, ConfigureNeedsOneRowAndADoubleClickConfiguresTheFirstSelected)
{
    Select({2, 3});
    EXPECT_FALSE(Enabled(4));
    EXPECT_TRUE(Enabled(5));
    Select({2});
    EXPECT_TRUE(Enabled(4));
    // Rows 3 and 4 are L0 and P0. The double click must pick the first of them even though the
    // Configure button is off for two rows.
    Select({3, 4});
    d->ObeyCommand(CConnectionTable::cmd_DoubleClick, nullptr);
    ASSERT_NE(d->ConfigureDialog(), nullptr);
    EXPECT_STREQ(d->EditConnection()->Name(), "L0");
    EXPECT_EQ(d->ConfigureDialog()->GetPaneID(), 8000);
    EXPECT_NE(d->EditConnection(), m_Inputs.GetConnection(2, kConnectionAll)) << "a copy is edited";

    // OK stores the copy in place of the input.
    fw::GetPane<fw::EditText>(d->ConfigureDialog(), 101)->SetText("L0 renamed");
    fw::GetPane<fw::Control>(d->ConfigureDialog(), 131)->SetValue(1);
    PressConfig(2);
    EXPECT_TRUE(m_Alerts.Texts().empty()) << (m_Alerts.Texts().empty() ? "" : m_Alerts.Texts()[0]);
    EXPECT_EQ(d->ConfigureDialog(), nullptr);
    EXPECT_STREQ(m_Inputs.GetConnection(2, kConnectionAll)->Name(), "L0 renamed");
    EXPECT_TRUE(m_Inputs.GetConnection(2, kConnectionAll)->IsValid());
}

TEST_F(InputManagerTest, AMultipleDeleteStopsAtTheFirstFailure)
{
    // Rows 1, 3 and 4 are T0, L0 and P0. T0 is deleted, the second call is refused at L0, and P0
    // survives because no third call is made. Working from the bottom up would have removed P0
    // instead of T0.
    Select({1, 3, 4});
    m_Inputs.failDeleteCall = 2;
    // Queued beforehand because the question is asked while the Delete message is being handled.
    m_Alerts.QueueAnswer(true);
    d->ListenToMessage(CConnectionManagerDialog::msg_Delete, nullptr);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"Are you sure you want to delete these Inputs?"});
    EXPECT_EQ(Names(), (std::vector<std::string>{"T1", "L0", "P0"}));
    EXPECT_EQ(Rows(), 3);
}

TEST_F(InputManagerTest, ArrowsStopAtTheEnds)
{
    struct Case {
        int from;
        uint32_t key;
        int to;
    };
    // With four rows, up from 1 and down from 4 stay put, and the right arrow leaves row 2
    // selected. The key still counts as handled in each case.
    Case const cases[] = {{1, fw::char_UpArrow, 1}, {4, fw::char_DownArrow, 4}, {2, fw::char_DownArrow, 3},
                          {2, fw::char_UpArrow, 1}, {2, fw::char_RightArrow, 2}};
    for (Case const& c : cases) {
        Select({c.from});
        fw::KeyEvent key;
        key.charCode = c.key;
        EXPECT_TRUE(d->HandleKeyPress(key));
        EXPECT_EQ(d->Table()->SelectedRows(), std::vector<int>{c.to}) << c.from << " " << c.key;
    }
}

TEST_F(InputManagerTest, ARefusedCheckAndARefusedInsertKeepTheConfiguration)
{
    fw::GetPane<fw::Control>(d, 7)->SetValue(3); // TIFF
    d->ListenToMessage(CConnectionManagerDialog::msg_Add, nullptr);
    ASSERT_NE(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(CScriptedManagerDialog::pops, 0) << "one kind shown: no menu";
    PressConfig(2); // empty name
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"Please enter an Input Name."});
    ASSERT_NE(d->ConfigureDialog(), nullptr);

    fw::Window* w = d->ConfigureDialog();
    fw::GetPane<fw::EditText>(w, 101)->SetText("T2");
    fw::GetPane<fw::EditText>(w, 102)->SetText(m_Scratch.HFS("Input:"));
    fw::GetPane<fw::Control>(w, 131)->SetValue(2);
    m_Inputs.failInsert = true;
    // Drops the empty-name alert, so the next comparison sees the insert failure alone.
    m_Alerts.Clear();
    PressConfig(2);
    EXPECT_EQ(m_Alerts.Texts(), std::vector<std::string>{"The input could not be added."});
    ASSERT_NE(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(fw::GetPane<fw::EditText>(d->ConfigureDialog(), 101)->GetText(), "T2");
    EXPECT_EQ(m_Inputs.NumberConnections(kConnectionTIFF), 2);

    m_Inputs.failInsert = false;
    // Nothing is typed again: the same window, still holding T2, must succeed once the insert is
    // allowed, and T2 lands after T1.
    PressConfig(2);
    EXPECT_EQ(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(Names(), (std::vector<std::string>{"T0", "T1", "T2"}));
    EXPECT_EQ(Rows(), 3);
}

TEST_F(InputManagerTest, CancelDropsTheCopyAndTheCloseGoesToTheApplication)
{
    Select({1});
    d->ListenToMessage(CConnectionManagerDialog::msg_Configure, nullptr);
    fw::GetPane<fw::EditText>(d->ConfigureDialog(), 101)->SetText("Changed");
    PressConfig(3);
    EXPECT_EQ(d->ConfigureDialog(), nullptr);
    EXPECT_EQ(d->EditConnection(), nullptr);
    EXPECT_STREQ(m_Inputs.GetConnection(0, kConnectionAll)->Name(), "T0");

    // Set up before the button is pressed. The expected list has a single entry, so this call
    // itself must not be recorded as an obeyed command.
    m_App.Obey(CConnectionManagerDialog::msg_Close);
    ASSERT_TRUE(fw::PressControl(d, 6));
    EXPECT_EQ(m_App.Obeyed(), std::vector<fw::CommandT>{CConnectionManagerDialog::msg_Close});
}

TEST_F(InputManagerTest, CellsNameTheKindAndUnits)
{
    CConnection* t0 = m_Inputs.GetConnection(0, kConnectionAll);
    // Changes the manager's own input through its pointer, so CellText must read the unit afresh
    // on each call.
    t0->SetPageUnits(UM_Points);
    EXPECT_EQ(d->Table()->CellText(t0, 2), "T0");
    EXPECT_EQ(d->Table()->CellText(t0, 3), "TIFF");
    EXPECT_EQ(d->Table()->CellText(t0, 4), "Points");
    EXPECT_EQ(d->Table()->CellText(m_Inputs.GetConnection(2, kConnectionAll), 3), "LEN");
    // A unit number without a name must give an empty cell.
    t0->SetPageUnits(9);
    EXPECT_EQ(d->Table()->CellText(t0, 4), "");
}

} // namespace
