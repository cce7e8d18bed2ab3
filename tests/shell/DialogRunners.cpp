// The manager dialogs' runners in every mode (one window per dialog, a
// refused save reported), the modal loop's end messages, and the file and
// folder choosers with their path limits.
#include "database/Filters.h"
#include "database/Users.h"
#include "dialogs/ColorDialogs.h"
#include "dialogs/ConnectionManagerDialog.h"
#include "dialogs/FilterDialogs.h"
#include "dialogs/LogViewDialog.h"
#include "dialogs/ConfigureDialog.h"
#include "database/Options.h"
#include "platform/ui/EditText.h"
#include "dialogs/PageSetupDialogs.h"
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"
#include "dialogs/MultiSelectionDialog.h"
#include "inputs/JobManager.h"
#include "inputs/PageOperation.h"
#include "platform/ui/Control.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"
#include "shell/MainWindow.h"
#include "platform/Volumes.h"
#include "platform/ui/StdControls.h"
#include "shell/DialogRunners.h"
#include "shell/ShellAppFixture.h"
#include "support/FileFaults.h"
#include "uisupport/ServiceFakes.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using shell_test::AppFixture;

class DialogRunnersTest : public AppFixture {
protected:
    // FindWindowByID returns a single window and could not reveal a duplicate, so this goes
    // through the whole window list. The comparison adds 0 or 1 for each window.
    int OpenWindowsOf(int id)
    {
        int n = 0;
        for (fw::Window* w : fw::WindowList())
            n += w->GetPaneID() == id;
        return n;
    }
    // This calls the hook directly and hands back its answer. The core's OpenFilterManager, used
    // in a later test, also keeps the busy state, which these mode tests leave out.
    bool Filters(int mode) { return UI().UIRunFilterManagerDialog(mode, UI().FilterManager()); }
};

// Each manager's hook in modes 1 and 3: one window of its class, a second
// open brings the same one to the front, close removes it.
struct SManagerCase {
    char const* name;
    // The layout number doubles as the window's pane ID, which is how the test finds the window
    // again.
    int layout;
    // The answer must be true for mode 1 and false for mode 3, so one loop can drive managers
    // whose hooks take different arguments.
    std::function<bool(CQuarryviewUI&, int mode)> run;
    std::function<bool(fw::Window*)> isClass;
};

// The template argument names the expected class. The cast also accepts classes derived from T and
// gives false for a null window.
template <class T>
std::function<bool(fw::Window*)> ClassIs()
{
    return [](fw::Window* w) { return dynamic_cast<T*>(w) != nullptr; };
}

TEST_F(DialogRunnersTest, EachManagerOpensOneWindowOfItsClassAndClosesIt)
{
    std::vector<SManagerCase> const cases = {
        {"filters", 14000, [](CQuarryviewUI& ui, int m) { return ui.UIRunFilterManagerDialog(m, ui.FilterManager()); },
         ClassIs<CFilterManagerDialog>()},
        {"inputs", 5000,
         [](CQuarryviewUI& ui, int m) { return ui.UIRunConnectionManagerDialog(ui.AllInputs(), m, 0, 0, 0, 0, 0, 0); },
         ClassIs<CConnectionManagerDialog>()},
        {"colours", 12000, [](CQuarryviewUI& ui, int m) { return ui.UIRunColorDialog(ui.ColorManager(), m, 0); },
         ClassIs<CColorDialog>()},
        {"sites", 29100, [](CQuarryviewUI& ui, int m) { return ui.UIRunSiteManagerDialog(m, 0, 0, 0, 0, 0); },
         ClassIs<CSiteManagerDialog>()},
        {"users", 29200, [](CQuarryviewUI& ui, int m) { return ui.UIRunUserManagerDialog(m, 0, 0, 0, 0, 0); },
         ClassIs<CUserManagerDialog>()},
        {"page setups", 29500, [](CQuarryviewUI& ui, int m) { return ui.UIRunPageSetupManagerDialog(m, 0); },
         ClassIs<CPageSetupManagerDialog>()},
        {"event log", 29600,
         [](CQuarryviewUI& ui, int m) {
             ui.UIRunLogViewDialog(ui.EventLogManager(), m);
             // The wrapper supplies the answer itself, true for opening and false for closing, so
             // that the log viewer fits the same checks as the managers.
             return m == 1; // the viewer's hook answers nothing
         },
         ClassIs<CLogViewDialog>()},
    };
    for (SManagerCase const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(c.run(UI(), 1));
        fw::Window* first = fw::FindWindowByID(c.layout);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(c.isClass(first));
        EXPECT_TRUE(first->isVisible());
        EXPECT_TRUE(c.run(UI(), 1));
        // Comparing pointers shows that the second open kept the window and did not close it and
        // build another; the count then rules out a second one beside it.
        EXPECT_EQ(fw::FindWindowByID(c.layout), first);
        EXPECT_EQ(OpenWindowsOf(c.layout), 1);
        // False is the normal answer for mode 3 and not a failure: the next line checks that the
        // window has gone.
        EXPECT_FALSE(c.run(UI(), 3));
        EXPECT_EQ(fw::FindWindowByID(c.layout), nullptr);
    }
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(DialogRunnersTest, TheModesOfTheFilterManager)
{
    // 0 and 4 do nothing.
    EXPECT_FALSE(Filters(0));
    EXPECT_FALSE(Filters(4));
    EXPECT_EQ(fw::FindWindowByID(14000), nullptr);

    ASSERT_TRUE(Filters(1));
    fw::Window* window = fw::FindWindowByID(14000);
    ASSERT_NE(window, nullptr);

    // A save that cannot be written is reported and keeps the dialog.
    {
        CFileFaults faults;
        // ENOSPC is the system's error for a full disk. The fault object lives only inside these
        // braces, so the save further down can be written.
        faults.CrashAt(1, ENOSPC);
        EXPECT_FALSE(Filters(2));
    }
    EXPECT_EQ(Alerts(), std::vector<std::string>{"The changes could not be saved."});
    // It must be the same window object, since a rebuilt dialog would have lost what the operator
    // had entered.
    EXPECT_EQ(fw::FindWindowByID(14000), window);

    // Then it saves and closes.
    EXPECT_TRUE(Filters(2));
    EXPECT_EQ(fw::FindWindowByID(14000), nullptr);
    // The count is still the one alert of the refused save: a successful save reports nothing.
    EXPECT_EQ(Alerts().size(), 1u);

    // Modes 2 and 3 without a window are a fault of the caller.
    EXPECT_THROW(Filters(2), fw::Error);
    EXPECT_THROW(Filters(3), fw::Error);
}

TEST_F(DialogRunnersTest, TheCoreKeepsTheProgramBusyWhileASaveIsRefused)
{
    CUser admin;
    admin.SetID(1);
    admin.SetUserName("Administrator");
    admin.SetAdmin(true);
    // This test goes through the core instead of the hook, so an administrator is made the current
    // user before the manager is opened.
    UI().SetCurrentUser(&admin, 0);
    UI().OpenFilterManager(1);
    ASSERT_NE(fw::FindWindowByID(14000), nullptr);
    EXPECT_TRUE(CQuarryview::GlobalBusy());
    {
        CFileFaults faults;
        faults.CrashAt(1, ENOSPC);
        // The result of the save is not handed back here, so the test reads it from its effects:
        // the window stays open and the program stays busy.
        UI().OpenFilterManager(2);
    }
    EXPECT_NE(fw::FindWindowByID(14000), nullptr);
    EXPECT_TRUE(CQuarryview::GlobalBusy());
    // Mode 3 closes without saving and also ends the busy state. Were that state left on after a
    // refused save, the program would stay busy with no dialog open.
    UI().OpenFilterManager(3);
    EXPECT_EQ(fw::FindWindowByID(14000), nullptr);
    EXPECT_FALSE(CQuarryview::GlobalBusy());
}

// ---- The modal loop -----------------------------------------------------------------------------

TEST_F(DialogRunnersTest, TheModalLoopEndsOnlyOnAnAcceptedEndMessage)
{
    // The one-string dialog (13000) stands in: OK 900, Cancel 901.
    std::vector<fw::MessageT> answers{5, 900, 900, 901};
    // The driver is asked for a message at each step, counted from 0. Once the prepared answers
    // run out it gives msg_Nothing, so a loop that fails to end gets no stray button press.
    Drive([&](fw::Window*, int step) { return step < int(answers.size()) ? answers[size_t(step)] : fw::msg_Nothing; });
    int asked = 0;
    // Only 900 and 901 are end messages, and the callback may refuse either. Step by step: 5 is
    // passed over, 900 is refused twice and 901 is accepted, which makes three questions.
    fw::MessageT ended = runners::RunModalDialog(13000, &UI(), {}, {900, 901}, [&](fw::Window*, fw::MessageT m) {
        ++asked;
        return m == 901; // OK refused twice
    });
    EXPECT_EQ(ended, 901);
    EXPECT_EQ(asked, 3) << "the message 5 is no end and never asked about";
}

TEST_F(DialogRunnersTest, TheOperateLoopSetsApplyToAllAndKeepsTheDialogOnARefusedStore)
{
    struct SCase {
        std::vector<fw::MessageT> answers;
        // One entry for each expected store call, in order; false refuses the store and must keep
        // the dialog open.
        std::vector<bool> stores; // what each store answers
        bool result;
        bool applyToAll;
        int storesMade;
    };
    std::vector<SCase> const cases = {
        {{19115}, {true}, true, false, 1},
        {{19117}, {true}, true, true, 1},
        {{19116}, {}, false, false, 0},
        {{19117, 19115}, {false, true}, true, false, 2}, // refused OK for all, then OK
        {{19115, 19116}, {false}, false, false, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        SCase const& c = cases[i];
        SCOPED_TRACE(i);
        Drive([&](fw::Window*, int step) {
            return step < int(c.answers.size()) ? c.answers[size_t(step)] : fw::msg_Nothing;
        });
        SOperationDetails details{};
        details.operationType = 1;
        // Starting from the opposite value means that a loop which never writes the flag fails in
        // each case.
        details.applyToAll = !c.applyToAll; // the loop sets it either way
        int setUps = 0, stores = 0;
        runners::SOperateDialogCalls calls;
        calls.setUp = [&](fw::Window*, SOperationDetails* d) {
            // The dialog is set up once, even where a refused store keeps it open. A second set-up
            // would overwrite what the operator had entered.
            ++setUps;
            EXPECT_EQ(d, &details);
        };
        // at() throws if the loop stores more often than the case lists, so an extra call cannot
        // read past the end of the vector.
        calls.store = [&](fw::Window*, SOperationDetails*) { return c.stores.at(size_t(stores++)); };
        // The one-string dialog stands in for the layout.
        bool const result = runners::RunOperateLoop(13000, &details, &UI(), calls);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(details.applyToAll, c.applyToAll);
        EXPECT_EQ(setUps, 1);
        EXPECT_EQ(stores, c.storesMade);
    }
}

TEST_F(DialogRunnersTest, TheOperateHookEndsWithItsMessageAndSetsApplyToAll)
{
    struct SCase {
        int kind;
        fw::MessageT answer;
        bool result, applyToAll;
    };
    // These cases pass through the real hook and its own layouts. An "all" message (19117), a
    // plain OK (19115) and a cancel (19116) are each seen, and the flag must be true only for the
    // first.
    for (SCase c : {SCase{4, 19117, true, true}, SCase{4, 19116, false, false}, SCase{3, 19115, true, false},
                    SCase{2, 19116, false, false}, SCase{6, 19116, false, false}}) {
        SCOPED_TRACE(testing::Message() << c.kind << " " << c.answer);
        int layout = 0;
        Drive([&](fw::Window* dialog, int) {
            // The layout is noted while the dialog is running, then compared with the mapping for
            // its kind. It starts at 0, so a hook that opened nothing would fail.
            layout = dialog->GetPaneID();
            return c.answer;
        });
        SOperationDetails details{};
        details.operationType = c.kind;
        details.applyToAll = !c.applyToAll;
        std::strcpy(details.jobName, "Job 12");
        std::strcpy(details.sepName, "Cyan");
        EXPECT_EQ(UI().UIRunOperateDialog(&details), c.result);
        EXPECT_EQ(details.applyToAll, c.applyToAll);
        EXPECT_EQ(layout, runners::OperateDialogLayout(c.kind));
    }
    EXPECT_TRUE(Alerts().empty());
}

class OptionsRunnerTest : public DialogRunnersTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first because UI() is used straight after it.
        DialogRunnersTest::SetUp();
        CUser admin;
        admin.SetID(1);
        admin.SetUserName("Administrator");
        admin.SetAdmin(true);
        UI().SetCurrentUser(&admin, 0);
        // OK validates the reserve against the workspace's free space: the
        // default 10,000 MB is more than some test machines have.
        UI().OptionsManager()->SetWorkDiskSpace(1);
    }
    // The operator types a refresh interval and presses OK, then answers
    // the rest.
    void TypeIntervalThen(std::string const& interval, std::vector<fw::MessageT> answers)
    {
        // Both arguments are captured by value: the driver calls this lambda after
        // TypeIntervalThen has returned, when references to its parameters would dangle.
        Drive([interval, answers](fw::Window* dialog, int step) -> fw::MessageT {
            // The text is typed at step 0 only. Later steps therefore work with whatever the
            // dialog kept after a refusal.
            if (step == 0) {
                EXPECT_NE(dynamic_cast<CConfigureDialog*>(dialog), nullptr);
                fw::GetPane<fw::EditText>(dialog, 202)->SetText(interval);
            }
            return step < int(answers.size()) ? answers[size_t(step)] : fw::msg_Nothing;
        });
    }
};

TEST_F(OptionsRunnerTest, AValidOKIsAppliedByTheCore)
{
    // The new interval is derived from the current one, so it must differ from it, and options
    // left unchanged cannot pass by chance.
    int const before = UI().OptionsManager()->RefreshInterval();
    TypeIntervalThen(std::to_string(before + 17), {fw::msg_OK});
    UI().OpenOptions(0);
    EXPECT_EQ(UI().OptionsManager()->RefreshInterval(), before + 17);
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(OptionsRunnerTest, ARefusedOKKeepsTheDialogAndCancelLeavesTheOptions)
{
    int const before = UI().OptionsManager()->RefreshInterval();
    // "twelve" is typed once and OK is pressed twice. Two identical alerts show that the refusal
    // kept both the dialog and its text; the cancel then ends the loop.
    TypeIntervalThen("twelve", {fw::msg_OK, fw::msg_OK, fw::msg_Cancel});
    UI().OpenOptions(0);
    EXPECT_EQ(Alerts(), (std::vector<std::string>{"Please enter a whole number: Refresh interval",
                                                  "Please enter a whole number: Refresh interval"}));
    EXPECT_EQ(UI().OptionsManager()->RefreshInterval(), before);
    EXPECT_FALSE(CQuarryview::GlobalBusy());
}

TEST_F(OptionsRunnerTest, OnlyTheModalModeRunsTheDialog)
{
    // The driver stands ready with an OK throughout. Modes 1 to 4 must answer false regardless,
    // and only mode 0 must come back true.
    TypeIntervalThen("1", {fw::msg_OK});
    for (int mode : {1, 2, 3, 4})
        EXPECT_FALSE(UI().UIRunConfigureDialog(UI().OptionsManager(), mode)) << mode;
    EXPECT_TRUE(UI().UIRunConfigureDialog(UI().OptionsManager(), 0));
}

// Three jobs with one page each are put in a job manager of the test's own, and the main window's
// job popup selects among them.
class MultiSelectionRunnerTest : public DialogRunnersTest {
protected:
    void SetUp() override
    {
        DialogRunnersTest::SetUp();
        for (int i = 0; i < 3; ++i) {
            CRIPJob job = qvtest::MakeJob(i + 1, ("Job " + std::to_string(i + 1)).c_str(), 0,
                                          {qvtest::MakePage(1, 1, 100, 200)});
            ASSERT_TRUE(m_Jobs.InsertJob(m_Jobs.GetJobCount(), job));
        }
        m_JobPopup = fw::GetPane<fw::Control>(static_cast<fw::Window*>(UI().MainWindow()), 314);
        // The popup's range is set to the three jobs by hand, because they are in m_Jobs and the
        // popup was not filled from there.
        m_JobPopup->SetMaxValue(3);
    }
    void SetJobPopup(int value)
    {
        // The popup is silenced for the length of this function, so its listeners do not react to
        // the change and only the value differs. The assertion catches a value that did not take.
        fw::StopBroadcastingScope quiet(*m_JobPopup);
        m_JobPopup->SetValue(value);
        ASSERT_EQ(m_JobPopup->GetValue(), value);
    }
    CTestJobManager m_Jobs;
    fw::Control* m_JobPopup = nullptr;
};

TEST_F(MultiSelectionRunnerTest, WithoutACurrentJobNothingOpens)
{
    int dialogs = 0;
    Drive([&](fw::Window*, int) {
        ++dialogs;
        return runners::kMultiSelectionOK;
    });
    // Popup items count from 1, so 0 means that no job is selected. Both entry points are tried,
    // and the counter would reveal a dialog opened by either.
    SetJobPopup(0);
    EXPECT_FALSE(UI().RunMultiSelectionDialog(&m_Jobs));
    UI().UIRunMultiSelectionDialog(&m_Jobs);
    EXPECT_EQ(dialogs, 0);
}

TEST_F(MultiSelectionRunnerTest, TheDialogGetsTheCurrentJobAndEndsWithItsMessages)
{
    for (fw::MessageT answer : {runners::kMultiSelectionCancel, runners::kMultiSelectionOK}) {
        SCOPED_TRACE(answer);
        // -1 marks that the callback never saw the dialog; 0 would be a valid job index.
        int current = -1, layout = 0;
        Drive([&](fw::Window* dialog, int) {
            layout = dialog->GetPaneID();
            auto* d = dynamic_cast<CMultiSelectionDialog*>(dialog);
            EXPECT_NE(d, nullptr);
            // Google Test's fatal assertions need a function that returns void, and this callback
            // returns a message. So the null check is an expectation followed by an if.
            if (d != nullptr) {
                current = d->Mode();
                EXPECT_EQ(d->JobManager(), &m_Jobs);
            }
            return answer;
        });
        SetJobPopup(2);
        EXPECT_EQ(UI().RunMultiSelectionDialog(&m_Jobs), answer == runners::kMultiSelectionOK);
        EXPECT_EQ(layout, 28000);
        EXPECT_EQ(current, 1) << "popup value 2 is job index 1";
    }
    EXPECT_TRUE(Alerts().empty());
}

TEST(OperateDialogLayout, EachKindHasItsLayout)
{
    // Kinds 1 to 6 have a layout. The neighbours 0 and 7 give layout 0, which marks an unknown
    // kind.
    std::vector<std::pair<int, int>> const kinds = {{1, 19200}, {2, 19100}, {3, 19300}, {4, 19400},
                                                    {5, 29000}, {6, 32500}, {0, 0},     {7, 0}};
    for (auto [kind, layout] : kinds)
        EXPECT_EQ(runners::OperateDialogLayout(kind), layout) << kind;
    SOperationDetails details{};
    details.operationType = 9;
    // An unknown kind throws instead of opening layout 0. No application object and no calls are
    // passed, so the kind alone must be enough for the refusal.
    EXPECT_THROW(runners::RunOperateDialog(&details, nullptr, {}), fw::Error);
}

// ---- The file choosers ----------------------------------------------------------------------------

class ChoosersTest : public AppFixture {
protected:
    std::string HFSOfFile(std::string const& posix)
    {
        std::string hfs;
        // The false argument asks for a file's path; the folder tests pass true and get a path
        // that ends in a colon.
        EXPECT_TRUE(PlatformPOSIXToHFS(posix, false, &hfs));
        return hfs;
    }
    void SetUp() override
    {
        AppFixture::SetUp();
        // The fake is installed after the base set-up and removed before the base tear-down, so it
        // exists only while the framework is up.
        m_FakeFiles = std::make_unique<ui_test::FakeFileDialog>();
    }
    void TearDown() override
    {
        m_FakeFiles.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<ui_test::FakeFileDialog> m_FakeFiles;
};

TEST_F(ChoosersTest, AnImportPathMustFitTheBufferWithItsTerminator)
{
    std::string const posix = (Home() / "imports" / "Colours.xml").string();
    std::string const hfs = HFSOfFile(posix);
    // The size counts the terminator: a path of 30 characters needs 31 bytes, so 31 must be
    // accepted and 30 refused.
    int const fits = int(hfs.size()) + 1;
    // Eight spare bytes follow the allowed size. The first of them, at index fits, must still be
    // '#' after the path is written.
    std::vector<char> buffer(size_t(fits) + 8, '#');
    buffer[0] = 'X';
    buffer[1] = 0;

    m_FakeFiles->QueueChoice(posix);
    EXPECT_FALSE(UI().UIChooseImportFile(buffer.data(), fits - 1));
    EXPECT_STREQ(buffer.data(), "X") << "a refused path leaves the buffer as it was";
    // The buffer began as "X", a terminator and then filler, so an intact third byte shows that no
    // part of the path was copied before the refusal.
    EXPECT_EQ(buffer[2], '#');

    m_FakeFiles->QueueChoice(posix);
    EXPECT_TRUE(UI().UIChooseImportFile(buffer.data(), fits));
    EXPECT_EQ(std::string(buffer.data()), hfs);
    EXPECT_EQ(buffer[size_t(fits)], '#') << "nothing written past the terminator";

    m_FakeFiles->QueueCancel();
    EXPECT_FALSE(UI().UIChooseImportFile(buffer.data(), fits));
    EXPECT_EQ(std::string(buffer.data()), hfs);

    ASSERT_EQ(m_FakeFiles->OpenRequests().size(), 3u);
    EXPECT_TRUE(m_FakeFiles->OpenRequests()[0].types.empty()) << "no type filter";
}

TEST_F(ChoosersTest, ExportProposesTheNameAsAnXmlFile)
{
    std::string const posix = (Home() / "Spectral Data.xml").string();
    // The buffer serves both ways: the proposed name goes in, and the chosen path comes out in HFS
    // form.
    char buffer[512] = "Spectral Data";
    m_FakeFiles->QueueChoice(posix);
    ASSERT_TRUE(UI().UIChooseExportFile(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), HFSOfFile(posix));
    // An extension in capitals already counts as one, so no second ".xml" is added to the
    // proposal. The cancel leaves the caller's name untouched.
    char named[512] = "Colours.XML";
    m_FakeFiles->QueueCancel();
    EXPECT_FALSE(UI().UIChooseExportFile(named, sizeof named));
    EXPECT_STREQ(named, "Colours.XML");

    ASSERT_EQ(m_FakeFiles->SaveRequests().size(), 2u);
    EXPECT_EQ(m_FakeFiles->SaveRequests()[0].proposedName, "Spectral Data.xml");
    EXPECT_NE(m_FakeFiles->SaveRequests()[0].type.find("(*.xml)"), std::string::npos);
    EXPECT_EQ(m_FakeFiles->SaveRequests()[1].proposedName, "Colours.XML");
}

TEST_F(ChoosersTest, TheCoresColourExportWritesWhereTheOperatorChose)
{
    // The folder is created beforehand, so that the export has an existing place to write its
    // file.
    fs::create_directories(Home() / "out");
    fs::path const chosen = Home() / "out" / "Color Data.xml";
    m_FakeFiles->QueueChoice(chosen.string());
    UI().ExportColorData();
    // The message looks at the first alert only if there is one, because its operands are
    // evaluated when the check fails and indexing an empty vector is undefined.
    EXPECT_TRUE(Alerts().empty()) << (Alerts().empty() ? "" : Alerts()[0]);
    EXPECT_TRUE(fs::exists(chosen));
    ASSERT_EQ(m_FakeFiles->SaveRequests().size(), 1u);
    EXPECT_EQ(m_FakeFiles->SaveRequests()[0].proposedName, "Color Data.xml");
}

class FilterChooserTest : public AppFixture {
protected:
    // The popup as the dialog shows it: its items, its value.
    struct SShown {
        std::vector<std::string> items;
        int value = -1;
    };
    void SetUp() override
    {
        AppFixture::SetUp();
        m_FakeFolders = std::make_unique<ui_test::FakeFolderDialog>(); // after the framework's reset
    }
    void TearDown() override
    {
        m_FakeFolders.reset();
        AppFixture::TearDown();
    }
    std::unique_ptr<ui_test::FakeFolderDialog> m_FakeFolders;
};

TEST_F(FilterChooserTest, ThePopupListsTheFiltersAndTheChoiceComesBack)
{
    CFilterManager* filters = UI().FilterManager();
    int const count = filters->NumberFilters();
    ASSERT_GE(count, 3) << "the ready-made filters";
    // Index 1 is neither the first filter nor the one picked later, so the preselection (popup
    // value 2) and the returned choice (index 2) can be told apart.
    filters->SetChosenFilter(1);
    std::vector<std::string> expected;
    for (int i = 0; i < count; ++i)
        expected.emplace_back(filters->GetFilter(i)->Name());

    fs::path const folder = Home() / "jobs";
    fs::create_directories(folder);
    SShown shown;
    // This runs while the fake folder dialog is open, the only time its extra area with the popup
    // can be reached. The popup is read before it is changed, so shown holds what the operator
    // would see first.
    m_FakeFolders->WhileRunning([&](fw::FolderDialogRequest const& request) {
        auto* popup = fw::FindPaneByID<fw::PopupMenu>(request.extraArea, 1);
        ASSERT_NE(popup, nullptr);
        for (int i = 1; i <= popup->CountItems(); ++i)
            shown.items.push_back(popup->GetItemText(i));
        shown.value = popup->GetValue();
        popup->SetValue(3); // the operator picks the third filter
    });
    m_FakeFolders->QueueChoice(folder.string());
    // The call takes no size, so the buffer must be the full 256 bytes that the next test probes.
    char path[256];
    std::memset(path, '#', sizeof path);
    ASSERT_TRUE(UI().UIChooseFilter(filters, path));
    EXPECT_EQ(shown.items, expected);
    EXPECT_EQ(shown.value, 2) << "the last used filter preselected";
    std::string hfs;
    ASSERT_TRUE(PlatformPOSIXToHFS(folder.string(), true, &hfs));
    EXPECT_EQ(std::string(path), hfs);
    // A folder's HFS path ends in a colon, and that colon counts towards the length limit.
    EXPECT_EQ(hfs.back(), ':');
    EXPECT_EQ(filters->ChosenFilter(), 2);

    // Cancel keeps the manager's choice, whatever the popup showed.
    m_FakeFolders->QueueCancel();
    EXPECT_FALSE(UI().UIChooseFilter(filters, path));
    EXPECT_EQ(filters->ChosenFilter(), 2);
    EXPECT_EQ(std::string(path), hfs);
}

TEST_F(FilterChooserTest, AFolderPathOf256BytesIsRefused)
{
    // Nested folders until the HFS path (with its ":") is 255 bytes, then one
    // more byte of name.
    fs::path folder = Home() / "deep";
    fs::create_directories(folder);
    std::string hfs;
    ASSERT_TRUE(PlatformPOSIXToHFS(folder.string(), true, &hfs));
    // Each turn adds 41 bytes, 40 of name and a colon. A loop entered below 200 therefore stops
    // between 200 and 240, which leaves between 14 and 54 bytes for the last name.
    while (hfs.size() < 200) {
        folder /= std::string(40, 'd');
        ASSERT_TRUE(PlatformPOSIXToHFS(folder.string(), true, &hfs));
    }
    fs::path const parent = folder;
    std::string parentHfs = hfs;
    // parent:name: is parent.size() + name + 1 bytes.
    size_t const nameFor255 = 255 - parentHfs.size() - 1;
    fs::path const fits = parent / std::string(nameFor255, 'f');
    fs::path const tooLong = parent / std::string(nameFor255 + 1, 'g');
    fs::create_directories(fits);
    fs::create_directories(tooLong);
    // The lengths are checked on the converted paths, so the test fails here if the conversion
    // changes a name, and not later with a misleading result.
    ASSERT_TRUE(PlatformPOSIXToHFS(fits.string(), true, &hfs));
    ASSERT_EQ(hfs.size(), 255u);
    ASSERT_TRUE(PlatformPOSIXToHFS(tooLong.string(), true, &hfs));
    ASSERT_EQ(hfs.size(), 256u);

    CFilterManager* filters = UI().FilterManager();
    filters->SetChosenFilter(0);
    char path[256] = "unchanged";
    // The hook is set once and serves both runs. It picks popup value 2, filter index 1, each
    // time: the refused run must leave the manager at 0, and only the accepted one may move it to
    // 1.
    m_FakeFolders->WhileRunning([](fw::FolderDialogRequest const& request) {
        fw::FindPaneByID<fw::PopupMenu>(request.extraArea, 1)->SetValue(2);
    });
    m_FakeFolders->QueueChoice(tooLong.string());
    EXPECT_FALSE(UI().UIChooseFilter(filters, path));
    EXPECT_STREQ(path, "unchanged");
    EXPECT_EQ(filters->ChosenFilter(), 0);
    EXPECT_EQ(Alerts().size(), 1u) << "the operator is told why";

    m_FakeFolders->QueueChoice(fits.string());
    EXPECT_TRUE(UI().UIChooseFilter(filters, path));
    // 255 characters and the terminator fill the 256 bytes exactly, so this is the longest path
    // that can be accepted.
    EXPECT_EQ(std::strlen(path), 255u);
    EXPECT_EQ(filters->ChosenFilter(), 1);
}

} // namespace
