// The feedback hooks on the main window's layout: the progress display's
// states, the status line, the traffic light's arguments, the information
// panes and the notes editor (line ends, UTF-8, the panel swap); and on the
// application object: the busy state, quitting and the Logout item.
#include "controls/TrafficLights.h"
#include "core/ViewRecords.h"
#include "database/Users.h"
#include "dialogs/SessionDialogs.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/View.h"
#include "shell/AppMenus.h"
#include "shell/FeedbackHooks.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "shell/ScratchHome.h"
#include "uisupport/UiTestSupport.h"
#include "views/CornerView.h"

#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

namespace {

// Calls the feedback hooks directly on a main window built from layout 1000, with no application
// object and no commander. The helpers find panes by ID and read the state back from the widgets,
// so a test compares what a hook did to the window and not what it was told.
class FeedbackPanes : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        CQuarryviewUI::RegisterClasses();
        main.reset(fw::MakeWindow(1000, nullptr));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use main
        // without checking it.
        ASSERT_NE(main, nullptr) << fw::LastLayoutError();
    }
    void TearDown() override
    {
        // The window is deleted here, ahead of the framework reset. Left to the fixture's
        // destructor, it would outlive the framework state it was built with.
        main.reset();
        ui_test::ResetFramework();
    }
    // The window is never shown in these tests, so isVisible would be false for all its panes;
    // isHidden tells whether the pane itself was hidden.
    bool Shown(fw::PaneIDT id) { return !fw::GetPane<fw::Pane>(main.get(), id)->Widget()->isHidden(); }
    // A widget also reads as disabled when a parent is disabled, so this gives the effective state
    // and not just the pane's own flag.
    bool Enabled(fw::PaneIDT id) { return fw::GetPane<fw::Pane>(main.get(), id)->Widget()->isEnabled(); }
    // The root limits the search, so that the information panes, with small IDs such as 1 and 5,
    // are looked up inside their own panel.
    std::string Text(QWidget* root, fw::PaneIDT id) { return fw::GetPane<fw::StaticText>(root, id)->GetText(); }
    fw::View* Panel(int n) { return fw::GetPane<fw::MultiPanelView>(main.get(), feedback::kDockPanels)->GetPanel(n); }

    std::unique_ptr<fw::Window> main;
};

// The rows are one sequence on one window, and each expectation depends on the calls before it.
// The same background end stops the arrows in row 2 but leaves them running in row 5, because the
// modal task begun in row 3 is still open. The second status line and the bar are never shown
// together, and the controls are disabled just from the modal begin to the modal end.
TEST_F(FeedbackPanes, ProgressDisplayFollowsBeginsAndEndsOfBothKinds)
{
    enum Op { Begin, End };
    struct Row {
        Op op;
        bool modal, background;
        bool status2, bar, arrows, controlsEnabled;
    } const rows[] = {
        {End, false, false, true, false, false, true},   // idle
        {Begin, false, true, true, false, true, true},   // background activity
        {End, false, true, true, false, false, true},    // idle again
        {Begin, true, false, false, true, true, false},  // a modal task's progress
        {Begin, false, true, false, true, true, false},  // background activity during it
        {End, false, true, false, true, true, false},    // its end keeps the progress showing
        {End, true, false, true, false, false, true},    // the modal task ends
        {Begin, false, false, false, true, true, true},  // progress by message: no modal state
        {End, false, false, true, false, false, true},
    };
    // Row numbers in the failure messages count from zero, so the modal task begins in row 3.
    int i = 0;
    for (Row const& r : rows) {
        if (r.op == Begin)
            feedback::BeginProgress(main.get(), r.modal, r.background);
        else
            feedback::EndProgress(main.get(), r.modal, r.background);
        EXPECT_EQ(Shown(feedback::kSecondStatus), r.status2) << "row " << i;
        EXPECT_EQ(Shown(feedback::kProgressBar), r.bar) << "row " << i;
        EXPECT_EQ(Shown(feedback::kChasingArrows), r.arrows) << "row " << i;
        EXPECT_EQ(Enabled(feedback::kControlsView), r.controlsEnabled) << "row " << i;
        ++i;
    }
}

TEST_F(FeedbackPanes, ProgressBarTakesModeMaximumAndValue)
{
    auto* bar = fw::GetPane<fw::ProgressBar>(main.get(), feedback::kProgressBar);
    feedback::SetProgress(main.get(), false, 30, 100);
    EXPECT_FALSE(bar->IsIndeterminate());
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->GetValue(), 30);
    // Switches the same bar to indeterminate and back. The last call must restore the determinate
    // mode and also replace the earlier 30 of 100 with 7 of 9.
    feedback::SetProgress(main.get(), true, 0, 0);
    EXPECT_TRUE(bar->IsIndeterminate());
    feedback::SetProgress(main.get(), false, 7, 9);
    EXPECT_FALSE(bar->IsIndeterminate());
    EXPECT_EQ(bar->maximum(), 9);
    EXPECT_EQ(bar->GetValue(), 7);
}

TEST_F(FeedbackPanes, StatusTextGoesToLineOrSecondPane)
{
    feedback::SetStatusText(main.get(), true, "Refreshing Plates A");
    feedback::SetStatusText(main.get(), false, "second");
    EXPECT_EQ(Text(main.get(), feedback::kStatusLine), "Refreshing Plates A");
    EXPECT_EQ(Text(main.get(), feedback::kSecondStatus), "second");
    // 300 characters are more than a one-byte length can hold, so a cut at 255 would show up here.
    std::string const longText(300, 'w');
    feedback::SetStatusText(main.get(), true, longText.c_str());
    EXPECT_EQ(Text(main.get(), feedback::kStatusLine), longText);
    // An empty text has to clear the line, not leave the previous text standing.
    feedback::SetStatusText(main.get(), true, "");
    EXPECT_EQ(Text(main.get(), feedback::kStatusLine), "");
}

TEST_F(FeedbackPanes, TrafficLightArgumentsFromOnAndPending)
{
    // On alone decides whether the light is shown; pending alone decides the colour and the
    // blinking. An unlit light therefore still takes its colour and repeating state, as the last
    // two cases check.
    struct Case {
        bool on, pending;
        bool shown;
        int colour;
        bool blinking;
    } const cases[] = {
        {true, true, true, CTrafficLights::kRed, true},
        {true, false, true, CTrafficLights::kGreen, false},
        {false, true, false, CTrafficLights::kRed, true},
        {false, false, false, CTrafficLights::kGreen, false},
    };
    auto* light = fw::GetPane<CTrafficLights>(main.get(), feedback::kTrafficLight);
    // Collects the tool tips of the four cases. The two unlit cases share the empty one, which
    // leaves three different texts.
    std::set<std::string> tips;
    for (Case const& c : cases) {
        feedback::SetTrafficLight(main.get(), c.on, c.pending);
        EXPECT_EQ(light->IsShown(), c.shown) << c.on << c.pending;
        EXPECT_EQ(light->GetColour(), c.colour) << c.on << c.pending;
        EXPECT_EQ(light->IsRepeating(), c.blinking) << c.on << c.pending;
        // A lit lamp explains itself; an unlit one has nothing to say.
        EXPECT_EQ(light->toolTip().isEmpty(), !c.on) << c.on << c.pending;
        tips.insert(light->toolTip().toStdString());
    }
    EXPECT_EQ(tips.size(), 3u); // red, green and none differ
}

TEST_F(FeedbackPanes, InformationPairsLandInTheirPanesAndEmptyPairsEmptyThem)
{
    // Both vectors are filled completely before a c_str() pointer is taken from them, since a
    // later push_back may move the strings and invalidate such pointers.
    std::vector<std::string> labels, values;
    for (int i = 0; i < kJobInfoPairs; ++i) {
        labels.push_back("L" + std::to_string(i + 1));
        // Each value ends in a two-byte UTF-8 character, so text converted with the wrong encoding
        // would not compare equal.
        values.push_back("V" + std::to_string(i + 1) + "\xC3\xA9");
    }
    SJobInfoRecord record;
    for (int i = 0; i < kJobInfoPairs; ++i)
        record.pairs[i] = {labels[size_t(i)].c_str(), values[size_t(i)].c_str()};
    feedback::SetJobInfoPanel(main.get(), record);
    fw::View* info = Panel(feedback::kInfoPanel);
    for (int i = 0; i < kJobInfoPairs; ++i) {
        // Pair i has its label in pane 1 + i and its value in pane 101 + i; pair 4 goes to panes 5
        // and 105.
        EXPECT_EQ(Text(info, fw::PaneIDT(1 + i)), labels[size_t(i)]);
        EXPECT_EQ(Text(info, fw::PaneIDT(101 + i)), values[size_t(i)]);
    }
    std::string const changed = "Image Height";
    // Only the label of pair 4 changes. Its value in pane 105 and the neighbouring label in pane 4
    // must come through the second call unchanged.
    record.pairs[4].label = changed.c_str();
    feedback::SetJobInfoPanel(main.get(), record);
    EXPECT_EQ(Text(info, 5), changed);
    EXPECT_EQ(Text(info, 105), values[4]);
    EXPECT_EQ(Text(info, 4), labels[3]);

    // The file pairs use the same record type and the same panel, but their own panes: pair 0 goes
    // to 10 and 110, pair 1 to 11 and 111.
    SJobInfoRecord file;
    file.pairs[0] = {"File Size", "12 MB"};
    file.pairs[1] = {"File Date", "1 May"};
    feedback::SetFileInfo(main.get(), file);
    EXPECT_EQ(Text(info, 10), "File Size");
    EXPECT_EQ(Text(info, 11), "File Date");
    EXPECT_EQ(Text(info, 110), "12 MB");
    EXPECT_EQ(Text(info, 111), "1 May");
    // Empty pairs empty all the panes.
    SJobInfoRecord empty;
    feedback::SetJobInfoPanel(main.get(), empty);
    feedback::SetFileInfo(main.get(), empty);
    for (fw::PaneIDT id : {1, 5, 9, 101, 109, 10, 11, 110, 111})
        EXPECT_EQ(Text(info, id), "") << id;
}

TEST_F(FeedbackPanes, NotesComeBackByteForByteWithCarriageReturns)
{
    // The text has a three-byte and a two-byte character, a blank line and a carriage return at
    // the end. Setting turns the carriage returns into line feeds and getting turns them back, so
    // the doubled and the final one must both survive.
    std::string const notes = "Check the \xE2\x82\xAC price\rsecond line\r\rCyan \xC3\xA9tait ok\r";
    feedback::SetNotesText(main.get(), 2, notes.c_str());
    auto* editor = fw::GetPane<fw::TextEditView>(Panel(2), feedback::kNotesEditor);
    EXPECT_EQ(editor->GetText().find('\r'), std::string::npos); // line feeds in the editor
    // The filler is not zero, so the hook must write the terminator itself; without it the string
    // read below would run on into the filler.
    std::vector<char> buffer(16384, '\x55');
    feedback::GetNotesText(main.get(), 2, buffer.data());
    EXPECT_EQ(std::string(buffer.data()), notes);

    // The core's buffer gets at most 16383 bytes and a zero, whole characters.
    std::string const big = std::string(16382, 'x') + "\xE2\x82\xAC";
    // 16382 bytes and a three-byte character make 16385. One byte of the 16383 is still free, but
    // the character does not fit in it and is dropped whole, leaving the 16382 letters.
    feedback::SetNotesText(main.get(), 2, big.c_str());
    std::fill(buffer.begin(), buffer.end(), '\x55');
    feedback::GetNotesText(main.get(), 2, buffer.data());
    EXPECT_EQ(std::string(buffer.data()), std::string(16382, 'x'));
}

TEST_F(FeedbackPanes, AfterThePanelsMoveTheNotesHooksFollowTheNotesPanel)
{
    auto* panels = fw::GetPane<fw::MultiPanelView>(main.get(), feedback::kDockPanels);
    // The pointer is taken before the insertion, so the checks below can tell that the same view
    // moved from number 2 to 3.
    fw::View* notesPanel = Panel(2);
    // Another panel before it: the notes panel becomes number 3.
    panels->InsertPanel(2, new fw::View(fw::MakePaneInfo(349)));
    ASSERT_EQ(panels->GetPanel(3), notesPanel);
    feedback::SetNotesText(main.get(), 3, "moved");
    EXPECT_EQ(fw::GetPane<fw::TextEditView>(notesPanel, feedback::kNotesEditor)->GetText(), "moved");
    // Callers must provide the full 16384 bytes, as the hook is given no size and may fill 16383
    // and a zero.
    char buffer[16384];
    feedback::GetNotesText(main.get(), 3, buffer);
    EXPECT_STREQ(buffer, "moved");
    // The panel now at 2 holds no notes editor: a fault of the caller's number.
    EXPECT_THROW(feedback::SetNotesText(main.get(), 2, "x"), fw::Error);
}

// ---- On the application object ------------------------------------------------------

class FeedbackApp : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch home is set before a test makes its application object, which keeps the
        // tests away from the user's own files.
        shell_test::UseScratchHome("feedback-home");
        ui_test::ResetFramework();
    }
    void TearDown() override { ui_test::ResetFramework(); }
};

TEST_F(FeedbackApp, ModalBusyStateAndTheCursorAdvancingOnUnchangedProgress)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    ui.UIBeginProgress(true, false);
    EXPECT_TRUE(ui.mBusyCursorOn);
    EXPECT_TRUE(ui.IsRepeating());
    ui.UISetProgress(false, 30, 100);
    // The count is taken after one progress call, and a repeat with the same 30 of 100 must add
    // exactly one frame. The cursor thus keeps moving while a long step reports no new value.
    int const frames = ui.BusyCursorFrames();
    ui.UISetProgress(false, 30, 100);
    EXPECT_EQ(ui.BusyCursorFrames(), frames + 1);
    ui.UIEndProgress(true, false);
    EXPECT_FALSE(ui.mBusyCursorOn);
    EXPECT_FALSE(ui.IsRepeating());
    // The value differs this time, but the modal task has ended, so the count stays where it was.
    ui.UISetProgress(false, 31, 100);
    EXPECT_EQ(ui.BusyCursorFrames(), frames + 1); // no busy state: no cursor
}

TEST_F(FeedbackApp, QuitInsideTheLoopEndsItAndTheCallersNextStatementNeverRuns)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    bool reachedAfterQuit = false;
    bool ran = false;
    // The zero timer fires once exec is running, which puts UIQuit inside the loop. There it must
    // not return to its caller: control leaves the lambda at the call and the flag after it stays
    // false. The ran flag shows that the lambda was entered at all.
    QTimer::singleShot(0, [&] {
        ran = true;
        ui.UIQuit();
        reachedAfterQuit = true;
    });
    // Should the loop not end, this ends it and the test fails below.
    QTimer guard;
    bool timedOut = false;
    QObject::connect(&guard, &QTimer::timeout, [&] {
        timedOut = true;
        // Exit code 3 differs from the 0 of an ordinary quit, so the code check fails too if the
        // guard had to step in.
        QCoreApplication::exit(3);
    });
    guard.start(10000);
    int const code = QApplication::exec();
    EXPECT_TRUE(ran);
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(reachedAfterQuit);
    EXPECT_TRUE(ui.QuitRequested());
}

TEST_F(FeedbackApp, QuitOutsideTheLoopReturnsWithTheProgramQuitting)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    ui.UIQuit(); // the logon at start: nothing to unwind to
    // Getting here is part of the test: outside the loop the call returns normally and leaves the
    // request recorded, whereas inside it the next statement is not reached.
    EXPECT_TRUE(ui.QuitRequested());
}

TEST_F(FeedbackApp, LogoutItemTextKeepsItsPlaceAndCommand)
{
    // The name goes in square brackets after the word, and a null name gives the word alone.
    // Semicolons and round brackets in a name are kept as they are.
    EXPECT_EQ(CQuarryviewUI::LogoutMenuText("Ann"), "Logout [Ann]");
    EXPECT_EQ(CQuarryviewUI::LogoutMenuText(nullptr), "Logout");
    EXPECT_EQ(CQuarryviewUI::LogoutMenuText("a;b(c"), "Logout [a;b(c]");

    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    // Set before the bar exists (the logon at start): the bar takes it.
    ui.UISetLogoutMenuText("Ann");
    ui.InstallMenuBar();
    fw::Menu* menu = ui.MenuBar()->FetchMenu(129);
    ASSERT_NE(menu, nullptr);
    // The item is found by its command, because its text is what changes. The place and the item
    // count are kept to show below that the text is replaced without the item being moved, removed
    // or added again.
    int const place = menu->IndexOfCommand(11293);
    int const count = menu->CountItems();
    ASSERT_GT(place, 0);
    EXPECT_EQ(menu->GetItemText(place), "Logout [Ann]");
    // Qt reads a single ampersand in a menu text as a shortcut mark, so the name must still come
    // back with its ampersand in place.
    ui.UISetLogoutMenuText("R&D (night)");
    EXPECT_EQ(menu->IndexOfCommand(11293), place);
    EXPECT_EQ(menu->GetItemText(place), "Logout [R&D (night)]");
    ui.UISetLogoutMenuText(nullptr);
    EXPECT_EQ(menu->IndexOfCommand(11293), place);
    EXPECT_EQ(menu->GetItemText(place), "Logout");
    EXPECT_EQ(menu->CountItems(), count);
}

// The plain title with the user's name from the logon on, not only once a
// page has been on view: "Quarryview", " [", the name and "]".
TEST_F(FeedbackApp, TheTitleNamesTheUserRightAfterTheLogonAtTheStart)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    // A second user with a password: the start asks for the logon.
    CUser night = *ui.UserManager()->GetUser(0);
    ASSERT_TRUE(night.SetUserName("Night Shift"));
    ASSERT_TRUE(night.SetPassword("dark"));
    night.SetAdmin(false);
    // The new user began as a copy of user 0, so it needs an ID of its own before it is inserted.
    night.SetID(ui.UserManager()->NewUserID());
    ASSERT_TRUE(ui.UserManager()->InsertUser(1, &night));
    // User 0 is edited as a copy as well, and the password takes effect through ReplaceUser.
    CUser admin = *ui.UserManager()->GetUser(0);
    ASSERT_TRUE(admin.SetPassword("secret"));
    ui.UserManager()->ReplaceUser(0, &admin);
    std::vector<fw::PaneIDT> asked;
    // The driver answers the modal dialogs in place of a person: it chooses the logon in the
    // session dialog, fills in name and password in the logon dialog, and gives OK to any other.
    // It notes each dialog's ID first, so an unexpected one shows up in the list compared below.
    fw::ModalDialogHandler::SetTestDriver(
        [&](fw::Window* dialog, int) -> fw::MessageT {
            asked.push_back(dialog->GetPaneID());
            if (dialog->GetPaneID() == session_dialogs::kSessionLayout)
                return session_dialogs::kMsgLogOn;
            if (dialog->GetPaneID() != session_dialogs::kLogonLayout)
                return fw::msg_OK;
            fw::GetPane<fw::EditText>(dialog, session_dialogs::kNameField)->SetText("Night Shift");
            fw::GetPane<fw::EditText>(dialog, session_dialogs::kPasswordField)->SetText("dark");
            return session_dialogs::kMsgLogonOK;
        },
        20);
    bool const started = ui.Initialize();
    // The driver holds a reference to the local list, so it is removed before the assertion that
    // could leave the test early.
    fw::ModalDialogHandler::SetTestDriver(nullptr);
    ASSERT_TRUE(started);
    EXPECT_EQ(asked, (std::vector<fw::PaneIDT>{session_dialogs::kSessionLayout, session_dialogs::kLogonLayout}));
    EXPECT_EQ(ui.MainWindow()->windowTitle().toStdString(), "Quarryview [Night Shift]");
}

TEST_F(FeedbackApp, HidingMinimisesWithThePalettesAndShowingBringsThemBack)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    CMainWindow* main = ui.MainWindow();
    main->show();
    // The palette has no parent and the application object is not told about it, so hiding and
    // showing must find it among the program's open windows.
    QWidget palette(nullptr, Qt::Tool);
    palette.show();
    EXPECT_FALSE(ui.UIIsHidden());
    ui.UIHideApplication();
    // The main window is minimised while the palette is hidden outright; both together must count
    // as a hidden application.
    EXPECT_TRUE(main->isMinimized());
    EXPECT_TRUE(palette.isHidden());
    EXPECT_TRUE(ui.UIIsHidden());
    ui.UIShowApplication();
    EXPECT_FALSE(main->isMinimized());
    EXPECT_FALSE(palette.isHidden());
    EXPECT_FALSE(ui.UIIsHidden());
    // Every window hidden counts as hidden too.
    main->hide();
    palette.hide();
    EXPECT_TRUE(ui.UIIsHidden());
}

TEST_F(FeedbackApp, CornerTextAndTitle)
{
    CQuarryviewUI ui;
    ASSERT_TRUE(ui.Init());
    ui.UISetCornerText("mm");
    auto* corner = fw::GetPane<CCornerView>(ui.MainWindow(), feedback::kCornerBox);
    EXPECT_EQ(corner->Text(), "mm");
    ui.UISetCornerText("");
    EXPECT_FALSE(corner->HasText());
    // The title is taken as given: its brackets hold no user name here, and nothing is added to
    // it. The array provides writable characters, which a string literal would not.
    char title[] = "Job - Page [Cyan]";
    ui.UISetTitle(title);
    EXPECT_EQ(ui.MainWindow()->windowTitle().toStdString(), "Job - Page [Cyan]");
}

} // namespace
