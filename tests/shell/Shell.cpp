// The application shell's own behaviour: the platform checks, the alert
// dialogs and the instrument prompt, the main window's record in the window
// layout store, restoring a window, the duplicate-volume check and the
// program's exit status without a display.
#include "database/WindowLayout.h"
#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "platform/Threads.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/PlatformChecks.h"
#include "shell/AlertDialogs.h"
#include "shell/InstrumentPrompt.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <chrono>
#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <vector>
#include "qv_test_paths.h"

namespace {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        CQuarryviewUI::RegisterClasses();
        ClearDeferredWarnings();
    }
    void TearDown() override
    {
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        ClearDeferredWarnings();
        ui_test::ResetFramework();
    }
};

// ---- Platform checks --------------------------------------------------------------

TEST(PlatformChecks, RefusesInTheOrderOfTheChecks)
{
    struct Case {
        bool threads, native, drag;
        uint32_t system, toolkit;
        int alert;
    } const cases[] = {
        {true, true, true, 0x08FF, 0x0110, fw::kAlertOldSystem},
        {true, true, true, 0x0900, 0x0110, 0},
        {true, true, true, 0x0900, 0x010F, fw::kAlertOldToolkit},
        {true, true, true, 0x0900, 0x0110, 0},
        {false, true, false, 0x0900, 0x0110, fw::kAlertNoThreads}, // both managers missing: only the first
        {true, false, true, 0x0900, 0x0110, fw::kAlertNoThreads},
        {true, true, false, 0, 0, fw::kAlertNoDrag},
        {true, true, true, 0, 0, fw::kAlertOldSystem}, // a failed query counts as version 0
    };
    for (Case const& c : cases) {
        fw::PlatformFacts f;
        f.threadsPresent = c.threads;
        f.threadsNative = c.native;
        f.dragPresent = c.drag;
        f.systemVersion = c.system;
        f.toolkitVersion = c.toolkit;
        EXPECT_EQ(fw::PlatformChecks(f), c.alert) << std::hex << c.system << " " << c.toolkit;
    }
    // The real platform passes.
    EXPECT_EQ(fw::PlatformChecks(), 0);
}

// ---- Alerts ---------------------------------------------------------------------

// Records the text of pane 1 and presses the button of message `press`.
struct DialogSeen {
    std::string text;
    std::vector<fw::MessageT> answers;
    int shown = 0;
};

void Drive(DialogSeen* seen, fw::MessageT press)
{
    fw::ModalDialogHandler::SetTestDriver([seen, press](fw::Window* dialog, int step) -> fw::MessageT {
        if (step == 0) {
            ++seen->shown;
            seen->text = fw::GetPane<fw::StaticText>(dialog, 1)->GetText();
            // The modal bracket is on while the dialog runs.
            EXPECT_TRUE(gModal.load());
        }
        return press;
    });
}

TEST_F(ShellTest, LongWarningIsShownWhole)
{
    std::string text(600, 'x');
    text.replace(0, 10, "/Volumes/R");
    text += "END";
    DialogSeen seen;
    Drive(&seen, fw::msg_OK);
    EXPECT_FALSE(gQVWarningDialog.DisplayWarning(text.c_str()));
    EXPECT_EQ(seen.shown, 1);
    EXPECT_EQ(seen.text, text);
    EXPECT_FALSE(gModal.load());
}

TEST_F(ShellTest, QuestionsAnswerWithTheButtonPressed)
{
    std::string const longQuestion(300, 'q');
    struct Case {
        int which; // 0 OK/Cancel, 1 Yes/No
        fw::MessageT press;
        bool expected;
        std::string text;
    } const cases[] = {
        {0, fw::msg_OK, true, "Delete?"},
        {0, fw::msg_Cancel, false, "Delete?"},
        {1, fw::msg_OK, true, "Replace?"},
        {1, fw::msg_Cancel, false, "Replace?"},
        {0, fw::msg_OK, true, longQuestion}, // long questions are asked, not answered for the operator
        {1, fw::msg_OK, true, longQuestion},
    };
    for (Case const& c : cases) {
        DialogSeen seen;
        Drive(&seen, c.press);
        bool const answer = c.which == 0 ? gQVOKCancelDialog.DisplayOKCancel(c.text.c_str())
                                         : gQVYesNoDialog.DisplayYesNo(c.text.c_str());
        EXPECT_EQ(answer, c.expected) << c.which << " " << c.press;
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.shown, 1);
    }
}

TEST_F(ShellTest, AlertAnswersFalseAndWaitsForItsButton)
{
    DialogSeen seen;
    int steps = 0;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int step) -> fw::MessageT {
        steps = step + 1;
        seen.text = fw::GetPane<fw::StaticText>(dialog, 1)->GetText();
        // A Cancel message does not end a one-button dialog.
        return step < 2 ? fw::msg_Cancel : fw::msg_OK;
    });
    EXPECT_FALSE(gQVAlertDialog.DisplayAlert("Disk full"));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(seen.text, "Disk full");
}

TEST_F(ShellTest, WarningFromAThreadWaitsForTheMainThreadsIdle)
{
    CWarningDialogImp* const previous = gWarningDialogImp;
    gWarningDialogImp = &gQVWarningDialog;
    DialogSeen seen;
    Drive(&seen, fw::msg_OK);
    CQVThread worker([] {
        gQVWarningDialog.DisplayWarning("first from the scan");
        gQVWarningDialog.DisplayWarning("second from the scan");
    });
    ASSERT_TRUE(worker.Start());
    ASSERT_TRUE(worker.Join());
    EXPECT_EQ(seen.shown, 0);
    EXPECT_TRUE(DeferredWarningPending());
    std::vector<std::string> texts;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int) -> fw::MessageT {
        texts.push_back(fw::GetPane<fw::StaticText>(dialog, 1)->GetText());
        return fw::msg_OK;
    });
    EXPECT_EQ(ShowDeferredWarnings(), 2);
    EXPECT_EQ(ShowDeferredWarnings(), 0);
    EXPECT_EQ(texts, (std::vector<std::string>{"first from the scan", "second from the scan"}));
    gWarningDialogImp = previous;
}

// ---- Instrument prompt ------------------------------------------------------------

TEST_F(ShellTest, PromptEndsAsOKWhenTheInstrumentsButtonIsPressed)
{
    int polls = 0;
    bool okVisible = true;
    std::string text;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int step) -> fw::MessageT {
        if (step == 0) {
            okVisible = !fw::FindPaneByID<QWidget>(dialog, CQVInstrumentPrompt::kOKButton)->isHidden();
            text = fw::GetPane<fw::StaticText>(dialog, 1)->GetText();
        }
        return fw::msg_Nothing;
    });
    bool const ok = gQVInstrumentPrompt.RunPrompt(InstrumentPrompt_Type::kMeasurement, "Place the head",
                                                  [&] { return ++polls == 4; });
    EXPECT_TRUE(ok);
    EXPECT_EQ(polls, 4);
    EXPECT_FALSE(okVisible); // with an instrument only Cancel is offered
    EXPECT_EQ(text, "Place the head");
}

TEST_F(ShellTest, PromptWithoutInstrumentAnswersItsButtons)
{
    for (fw::MessageT press : {fw::msg_OK, fw::msg_Cancel}) {
        bool okVisible = false;
        fw::ModalDialogHandler::SetTestDriver([&](fw::Window* dialog, int) -> fw::MessageT {
            okVisible = !fw::FindPaneByID<QWidget>(dialog, CQVInstrumentPrompt::kOKButton)->isHidden();
            return press;
        });
        EXPECT_EQ(gQVInstrumentPrompt.RunPrompt(InstrumentPrompt_Type::kCalibration, "Calibrate", {}),
                  press == fw::msg_OK);
        EXPECT_TRUE(okVisible);
    }
    // An instrument whose button is never pressed: Cancel still ends it.
    int step = 0;
    fw::ModalDialogHandler::SetTestDriver([&](fw::Window*, int s) -> fw::MessageT {
        step = s;
        return s < 3 ? fw::msg_OK : fw::msg_Cancel; // OK is not the instrument's answer
    });
    EXPECT_FALSE(gQVInstrumentPrompt.RunPrompt(InstrumentPrompt_Type::kMeasurement, "Measure", [] { return false; }));
    EXPECT_EQ(step, 3);
}

// ---- Main window and window restore ---------------------------------------------------

// A layout store in memory (no database: writes are not saved, but merged).
class LayoutStore {
public:
    LayoutStore() : m_Previous(gWindowLayout) { gWindowLayout = &m_Layout; }
    ~LayoutStore() { gWindowLayout = m_Previous; }
    SWindowPosition Get(unsigned kind) const
    {
        SWindowPosition p;
        EXPECT_TRUE(m_Layout.GetWindowPosition(kind, &p));
        return p;
    }
    void Set(unsigned kind, int valid, bool zoomed, int left, int top, int width, int height)
    {
        SWindowPosition p = Get(kind);
        p.valid = valid;
        p.visible = zoomed;
        p.left = left;
        p.top = top;
        p.width = width;
        p.height = height;
        m_Layout.SetWindowPosition(kind, &p);
    }
    CWindowLayout m_Layout;

private:
    CWindowLayout* m_Previous;
};

std::unique_ptr<CMainWindow> MakeMainWindow(ui_test::RecordingCommander* super)
{
    auto w = std::make_unique<CMainWindow>(fw::PaneInfo{}, super);
    w->setGeometry(100, 100, 400, 300);
    return w;
}

TEST_F(ShellTest, MovingKeepsTheZoomStateAndZoomingWritesOnlyIt)
{
    LayoutStore store;
    store.Set(0, kWindowVisibleSet, true, 0, 0, 0, 0);
    ui_test::RecordingCommander app("app");
    auto w = MakeMainWindow(&app);
    w->show();
    w->setGeometry(120, 140, 500, 350);
    SWindowPosition p = store.Get(0);
    EXPECT_EQ(p.valid, kWindowPositionSet | kWindowSizeSet | kWindowVisibleSet);
    EXPECT_EQ(p.left, 120);
    EXPECT_EQ(p.top, 140);
    EXPECT_EQ(p.width, 500);
    EXPECT_EQ(p.height, 350);
    EXPECT_TRUE(p.visible); // the stored zoom state stays
    EXPECT_EQ(p.stamp, WindowStamp(0));

    w->showMaximized();
    QCoreApplication::processEvents();
    p = store.Get(0);
    EXPECT_TRUE(p.visible);
    EXPECT_EQ(p.left, 120); // the maximised bounds are not the user's
    EXPECT_EQ(p.width, 500);

    store.Set(0, kWindowVisibleSet, true, 0, 0, 0, 0);
    w->showNormal();
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.Get(0).visible);
}

TEST_F(ShellTest, WithoutAStoreNothingIsWritten)
{
    LayoutStore store;
    store.Set(0, kWindowPositionSet, false, 7, 8, 0, 0);
    ui_test::RecordingCommander app("app");
    auto w = MakeMainWindow(&app);
    {
        CWindowLayoutDetach detach;
        EXPECT_EQ(gWindowLayout, nullptr);
        w->show();
        w->setGeometry(200, 210, 420, 320);
        w->showMaximized();
        QCoreApplication::processEvents();
    }
    SWindowPosition const p = store.Get(0);
    EXPECT_EQ(p.valid, kWindowPositionSet);
    EXPECT_EQ(p.left, 7);
    EXPECT_FALSE(p.visible);
}

TEST_F(ShellTest, CloseSendsQuitAndKeepsTheWindow)
{
    ui_test::RecordingCommander app("app");
    app.Obey(kCommandQuit);
    auto w = MakeMainWindow(&app);
    w->show();
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(app.Obeyed(), std::vector<fw::CommandT>{kCommandQuit});
}

TEST_F(ShellTest, RestoreAppliesWhatIsValidAndWritesNothingBack)
{
    QRect const screen = QGuiApplication::primaryScreen()->geometry();
    struct Case {
        char const* what;
        int valid;
        bool zoomed;
        int left, top, width, height;
        QPoint position; // expected top-left
        QSize size;      // expected
        bool maximised;
    } const cases[] = {
        {"all valid", 3, false, 30, 40, 500, 400, {30, 40}, {500, 400}, false},
        {"off the left edge", 3, false, screen.left() - 1, 40, 500, 400, {100, 100}, {500, 400}, false},
        {"off the right edge", 3, false, screen.right() + 1, 40, 510, 410, {100, 100}, {510, 410}, false},
        {"below the minimum", 3, false, 30, 40, 100, 400, {30, 40}, {400, 300}, false},
        {"above the maximum", 3, false, 30, 40, 500, 2000, {30, 40}, {400, 300}, false},
        {"at the minimum", 3, false, 30, 40, 200, 150, {30, 40}, {200, 150}, false},
        {"position only", 1, false, 30, 40, 500, 400, {30, 40}, {400, 300}, false},
        {"nothing valid", 0, true, 30, 40, 500, 400, {100, 100}, {400, 300}, false},
        {"zoomed", 4, true, 30, 40, 500, 400, {100, 100}, {400, 300}, true},
        {"zoom flag, not zoomed", 4, false, 30, 40, 500, 400, {100, 100}, {400, 300}, false},
    };
    for (Case const& c : cases) {
        LayoutStore store;
        store.Set(0, c.valid, c.zoomed, c.left, c.top, c.width, c.height);
        SWindowPosition const before = store.Get(0);
        ui_test::RecordingCommander app("app");
        auto w = MakeMainWindow(&app);
        w->SetMinMaxSize(QSize(200, 150), QSize(1200, 900));
        w->show();
        CQuarryviewUI::RestoreWindowPosition(w.get(), 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(bool(w->windowState() & Qt::WindowMaximized), c.maximised) << c.what;
        if (!c.maximised) {
            EXPECT_EQ(w->geometry().topLeft(), c.position) << c.what;
            EXPECT_EQ(w->geometry().size(), c.size) << c.what;
        }
        SWindowPosition const after = store.Get(0);
        EXPECT_EQ(after.valid, before.valid) << c.what;
        EXPECT_EQ(after.left, before.left) << c.what;
        EXPECT_EQ(after.width, before.width) << c.what;
        EXPECT_EQ(after.visible, before.visible) << c.what;
        EXPECT_EQ(gWindowLayout, &store.m_Layout);
    }
}

// The separations palette keeps its size across runs: a stored frame
// thinner than its layout (260 x 388 in the file) comes back usable, at its
// stored place; a larger one as it was stored.
TEST_F(ShellTest, AStoredPaletteFrameThinnerThanItsLayoutComesBackUsable)
{
    QRect const screen = QGuiApplication::primaryScreen()->geometry();
    QPoint const at = screen.topLeft() + QPoint(30, 40);
    struct Case {
        char const* what;
        int width, height;
        QSize size;
    } const cases[] = {
        {"a strip", 260, 16, {260, 388}},
        {"a sliver", 10, 500, {260, 500}},
        {"larger", 300, 420, {300, 420}},
    };
    for (Case const& c : cases) {
        LayoutStore store;
        store.Set(8, 3, false, at.x(), at.y(), c.width, c.height);
        std::unique_ptr<fw::Window> w(fw::MakeWindow(1300, nullptr));
        ASSERT_NE(w, nullptr) << fw::LastLayoutError();
        CQuarryviewUI::RestoreWindowPosition(w.get(), 8);
        EXPECT_EQ(w->geometry(), QRect(at, c.size)) << c.what;
    }
}

// ---- Duplicate volume names -------------------------------------------------------------

SPlatformVolume Volume(char const* name, char const* root)
{
    SPlatformVolume v;
    v.name = name;
    v.root = root;
    return v;
}

TEST(DuplicateVolumes, WarnsForCaseOnlyNeverForAccentsOrTheSameMount)
{
    struct Case {
        char const* what;
        std::vector<SPlatformVolume> volumes;
        std::vector<std::string> names; // the volume each warning names
    } const cases[] = {
        {"case only", {Volume("Jobs", "/mnt/a/Jobs"), Volume("JOBS", "/mnt/b/JOBS")}, {"Jobs"}},
        {"accent only", {Volume("Epreuves", "/mnt/a/Epreuves"), Volume("\u00c9preuves", "/mnt/b/x")}, {}},
        {"one mount point twice", {Volume("Jobs", "/mnt/Jobs"), Volume("Jobs", "/mnt/Jobs")}, {}},
        {"three of one name",
         {Volume("R", "/a/R"), Volume("r", "/b/r"), Volume("Other", "/c"), Volume("R", "/d/R")},
         {"R", "r"}},
        {"distinct", {Volume("A", "/a"), Volume("B", "/b")}, {}},
    };
    for (Case const& c : cases) {
        std::vector<std::string> const texts = DuplicateVolumeWarnings(c.volumes);
        ASSERT_EQ(texts.size(), c.names.size()) << c.what;
        for (size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(texts[i], "Duplicate Volume Name exists:\r  '" + c.names[i] + "'\r" + ProgramName() +
                                    " will not be able to distinguish between them.")
                << c.what;
        }
    }
}

std::string ReadText(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteText(std::string const& path, std::string const& text) { std::ofstream(path, std::ios::binary) << text; }

// ---- The program ---------------------------------------------------------------------

int RunProgram(std::string const& environment, std::string const& args, std::string* output,
               std::string const& prefix = "")
{
    // One file per test and process: ctest runs the program tests side by side.
    std::string const out = ::testing::TempDir() + "quarryview-out-" +
                            ::testing::UnitTest::GetInstance()->current_test_info()->name() + "-" +
                            std::to_string(getpid()) + ".txt";
    std::string const command = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u QUARRYVIEW_INITIAL_ADMIN_PASSWORD " + environment + " " +
                                prefix + " " + QV_PROGRAM + std::string(" ") + args + " >" + out + " 2>&1";
    int const status = std::system(command.c_str());
    *output = ReadText(out);
    std::remove(out.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(Program, ExitsWithTwoWithoutADisplay)
{
    std::string output;
    EXPECT_EQ(RunProgram("", "", &output), 2);
    EXPECT_NE(output.find("xvfb-run -a scripts/run"), std::string::npos) << output;
    EXPECT_NE(output.find("QT_QPA_PLATFORM=offscreen scripts/run --screenshot FILE"), std::string::npos);
}

TEST(Program, FailsWithOneWhenTheMainWindowsLayoutIsFaulty)
{
    // Resources whose layout 1000 lacks pane 300.
    std::string const folder = ::testing::TempDir() + "faulty-resources/";
    std::string const home = ::testing::TempDir() + "faulty-home/";
    std::system(("rm -rf " + folder + " " + home + " && mkdir -p " + folder + "layouts " + home).c_str());
    std::string const source = std::string(QV_SOURCE_DIR) + "/resources/";
    std::system(("cp -r " + source + "strings " + source + "cursors " + folder).c_str());
    std::string layout = ReadText(source + "layouts/1000.ui");
    size_t const at = layout.find("<number>300</number>");
    ASSERT_NE(at, std::string::npos);
    layout.replace(at, 20, "<number>399</number>");
    WriteText(folder + "layouts/1000.ui", layout);
    std::system(("cp " + source + "layouts/32*.ui " + folder + "layouts/").c_str());
    std::string output;
    EXPECT_EQ(RunProgram("QT_QPA_PLATFORM=offscreen QUARRYVIEW_RESOURCES=" + folder + " QUARRYVIEW_HOME=" + home,
                         "", &output),
              1);
    EXPECT_NE(output.find("pane 300"), std::string::npos) << output;
}

// The program's status and output, started offscreen with the environment
// and arguments given, and killed should it not end within two minutes (far
// beyond a slow start under the sanitizers): a start that waits for an
// answer nobody can give fails the test rather than hang it.
int RunBounded(std::string const& environment, std::string const& args, std::string* output)
{
    return RunProgram("QT_QPA_PLATFORM=offscreen " + environment, args, output, "timeout -s KILL 120");
}

// Where no window can be seen a start never waits for an answer: one that
// needs the administrator's first password ends at once with 2 and says
// what to set, the data root still without a password; with the variable
// set the same start logs on and writes its picture.
TEST(Program, AFirstStartWhereNoWindowCanBeSeenEndsAtOnceNamingTheVariable)
{
    for (char const* platform : {"offscreen", "minimal"}) {
        SCOPED_TRACE(platform);
        std::string const home = ::testing::TempDir() + "first-start-" + platform + "/";
        std::system(("rm -rf " + home).c_str());
        std::string output;
        EXPECT_EQ(RunProgram(std::string("QT_QPA_PLATFORM=") + platform + " QUARRYVIEW_HOME=" + home, "", &output,
                             "timeout -s KILL 120"),
                  2)
            << output;
        EXPECT_NE(output.find("cannot start: the administrator has no password yet, and the " + std::string(platform) +
                              " platform shows no window to ask for one in. Give it in "
                              "QUARRYVIEW_INITIAL_ADMIN_PASSWORD"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("waiting for"), std::string::npos) << output;
        EXPECT_EQ(output.find("nobody is logged in"), std::string::npos) << output;
    }
    // Nothing was chosen in its place: the variable still gives the first
    // password, and the start goes on to its picture.
    std::string const home = ::testing::TempDir() + "first-start-offscreen/";
    std::string output;
    EXPECT_EQ(RunBounded("QUARRYVIEW_INITIAL_ADMIN_PASSWORD=first-secret QUARRYVIEW_HOME=" + home,
                         "--screenshot " + home + "first.png", &output),
              0)
        << output;
    EXPECT_FALSE(QImage(QString::fromStdString(home + "first.png")).isNull()) << output;
}

// Once the administrator has a password every start logs on: where no
// window can be seen it ends at once with 2 and says to start on a display,
// the variable (read only while no password is set) or not.
TEST(Program, ALaterStartWhereNoWindowCanBeSeenEndsAtOnceAskingForADisplay)
{
    std::string const home = ::testing::TempDir() + "later-start-home/";
    std::system(("rm -rf " + home).c_str());
    std::string output;
    ASSERT_EQ(RunBounded("QUARRYVIEW_INITIAL_ADMIN_PASSWORD=first-secret QUARRYVIEW_HOME=" + home,
                         "--screenshot " + home + "first.png", &output),
              0)
        << output;
    for (char const* variable : {"", "QUARRYVIEW_INITIAL_ADMIN_PASSWORD=first-secret "}) {
        SCOPED_TRACE(*variable != 0 ? "with the variable" : "without the variable");
        std::string const shot = home + "second.png";
        std::remove(shot.c_str());
        EXPECT_EQ(RunBounded(variable + ("QUARRYVIEW_HOME=" + home), "--screenshot " + shot, &output), 2) << output;
        EXPECT_NE(output.find("cannot start: a log-on is needed (the data root"), std::string::npos) << output;
        EXPECT_NE(output.find("the offscreen platform shows no window to log on in. Start it on a display to log on"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("waiting for"), std::string::npos) << output;
        EXPECT_FALSE(std::ifstream(shot).good()) << "no picture without a log-on";
    }
    // On the sample, the words say how to have it afresh.
    EXPECT_EQ(RunBounded("QUARRYVIEW_HOME=" + home, "--sample " + home + "sample --screenshot " + home + "s.png",
                         &output),
              2)
        << output;
    EXPECT_NE(output.find("remove the sample's folder " + home + "sample (scripts/run writes it again)"),
              std::string::npos)
        << output;
}

TEST(Program, StartsOnTheSampleAndWritesTheScreenshot)
{
    std::string const scratch = ::testing::TempDir() + "sample-run/";
    std::system(("rm -rf " + scratch + " && mkdir -p " + scratch + "run && chmod 700 " + scratch + "run").c_str());
    ASSERT_EQ(std::system((std::string(QV_SAMPLE_TOOL) + " " + scratch + "sample").c_str()), 0);
    // Written once: a second call leaves it as it is.
    ASSERT_EQ(std::system((std::string(QV_SAMPLE_TOOL) + " " + scratch + "sample").c_str()), 0);
    std::string output;
    std::string const png = scratch + "shot.png";
    EXPECT_EQ(RunProgram("QT_QPA_PLATFORM=offscreen QUARRYVIEW_INITIAL_ADMIN_PASSWORD=sample-secret QUARRYVIEW_HOME=" +
                             scratch + "sample/home XDG_RUNTIME_DIR=" + scratch + "run",
                         "--sample " + scratch + "sample --screenshot " + png, &output),
              0)
        << output;
    QImage const shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull()) << output;
    EXPECT_FALSE(ui_test::IsBlank(shot));
    // The TIFF job's page is on view: its inks make the left part of the
    // window, where the page view is, colourful (a window without a page
    // shows white and greys only there).
    int coloured = 0, looked = 0;
    for (int y = shot.height() / 4; y < shot.height() * 3 / 4; y += 3)
        for (int x = shot.width() / 10; x < shot.width() / 2; x += 3) {
            QColor const c = shot.pixelColor(x, y);
            int const hi = std::max({c.red(), c.green(), c.blue()}), lo = std::min({c.red(), c.green(), c.blue()});
            coloured += hi - lo > 100 ? 1 : 0;
            ++looked;
        }
    EXPECT_GT(coloured, looked / 10) << coloured << " of " << looked;
    // Both sample folders became stored inputs, each in its kind's list
    // with its name and folder, as the input manager stores them.
    auto slurp = [](std::string const& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    std::string const tiff = slurp(scratch + "sample/home/Data/QVTIFF/QVConnection.data");
    std::string const rip = slurp(scratch + "sample/home/Data/QVPGB/QVConnection.data");
    EXPECT_NE(tiff.find("Sample TIFF"), std::string::npos);
    EXPECT_NE(tiff.find(":sample:TIFF:"), std::string::npos);
    EXPECT_NE(rip.find("Sample RIP"), std::string::npos);
    EXPECT_NE(rip.find(":sample:PGB:"), std::string::npos);
    EXPECT_NE(slurp(scratch + "sample/home/Data/QVFilters.data").find("%j_%~{_}c.tif[f]"), std::string::npos);
    // The remote socket went with the quit.
    EXPECT_FALSE(std::ifstream(scratch + "run/quarryview/remote.sock").good());
}

} // namespace
