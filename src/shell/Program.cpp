#include "shell/Program.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "platform/FileSystem.h"
#include "platform/ui/PlatformChecks.h"
#include "platform/ui/Types.h"
#include "shell/AlertDialogs.h"
#include "shell/InstrumentPrompt.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "shell/QuitSignals.h"
#include "shell/Sample.h"

#include <QApplication>
#include <QGuiApplication>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Set(char const* name)
{
    char const* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// A start-up failure: one line on standard error, and the alert when the
// user interface can show one.
int Fail(std::string const& reason, bool alert)
{
    std::fprintf(stderr, "%s: cannot start: %s\n", ProgramName(), reason.c_str());
    // Offscreen nobody could see, let alone close, the alert.
    if (alert && QApplication::instance() != nullptr && QGuiApplication::platformName() != "offscreen") {
        try {
            std::string text = "Quarryview cannot start: " + reason;
            gQVAlertDialog.DisplayAlert(text.c_str());
        } catch (std::exception const&) {
            // The alert's own layout is at fault: the line above says it all.
        }
    }
    return 1;
}

// Why the data root (or its settings folder) cannot be read by this
// account: another account's shared root, or something else of that name.
// Said at start, with the folder, rather than left to a logon nobody can
// pass. A root not made yet is made by the start itself: "".
std::string DataRootUnreadable()
{
    std::string root = PlatformDataRoot();
    while (root.size() > 1 && root.back() == '/')
        root.pop_back();
    for (std::string const& folder : {root, root + "/Data"}) {
        struct stat st;
        int error = 0;
        if (stat(folder.c_str(), &st) != 0)
            error = errno == ENOENT ? 0 : errno;
        else if (!S_ISDIR(st.st_mode))
            error = ENOTDIR;
        else if (faccessat(AT_FDCWD, folder.c_str(), R_OK | X_OK, AT_EACCESS) != 0)
            error = errno;
        if (error != 0)
            return "the data root cannot be read: '" + folder + "' (" + std::strerror(error) + ")";
    }
    return "";
}

// The words of a start that ended at a session question no window could
// show: what to set, or where to run it instead.
std::string UnanswerableQuestionMessage(CQuarryviewUI::SessionQuestion question, SProgramOptions const& options)
{
    std::string const platform = QGuiApplication::platformName().toStdString();
    std::string text = std::string(ProgramName()) + ": cannot start: ";
    if (question == CQuarryviewUI::SessionQuestion::AdministratorPassword) {
        text += "the administrator has no password yet, and the " + platform +
                " platform shows no window to ask for one in. Give it in "
                "QUARRYVIEW_INITIAL_ADMIN_PASSWORD (at most 127 characters; read only while no password is set), "
                "e.g. `QUARRYVIEW_INITIAL_ADMIN_PASSWORD=\"$(head -c 12 /dev/urandom | base64)\" "
                "QT_QPA_PLATFORM=offscreen scripts/run --screenshot FILE`, or start it on a display to be asked.";
    } else {
        text += "a log-on is needed (the data root " + PlatformDataRoot() +
                " holds users with passwords), and the " + platform +
                " platform shows no window to log on in. Start it on a display to log on "
                "(QUARRYVIEW_INITIAL_ADMIN_PASSWORD only gives a first password, it never logs on).";
        if (!options.sample.empty())
            text += " The sample keeps its settings, that password with them: remove the sample's folder " +
                    options.sample + " (scripts/run writes it again) to start the sample afresh.";
    }
    return text;
}

} // namespace

bool ParseProgramOptions(int argc, char** argv, SProgramOptions* options, std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        std::string const a = argv[i];
        if (a == "--help" || a == "-h") {
            options->help = true;
        } else if ((a == "--sample" || a == "--screenshot") && i + 1 < argc && argv[i + 1][0] != '\0') {
            (a == "--sample" ? options->sample : options->screenshot) = argv[++i];
        } else {
            *error = a == "--sample" || a == "--screenshot" ? a + " needs a value" : "unknown argument " + a;
            return false;
        }
    }
    return true;
}

bool DisplayAvailable() { return Set("QT_QPA_PLATFORM") || Set("DISPLAY") || Set("WAYLAND_DISPLAY"); }

bool SessionQuestionsCanBeShown(std::string const& platform)
{
    // These draw into memory only: nobody sees their windows.
    return platform != "offscreen" && platform != "minimal";
}

char const* NoDisplayMessage()
{
    return "quarryview: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset). Run it on a "
           "virtual display with `xvfb-run -a scripts/run`, or take a picture without one with "
           "`QUARRYVIEW_INITIAL_ADMIN_PASSWORD=\"$(head -c 12 /dev/urandom | base64)\" "
           "QT_QPA_PLATFORM=offscreen scripts/run --screenshot FILE` (offscreen nothing can be answered: a first "
           "start takes the administrator's password from the variable, a later one needs a display to log on).";
}

int QuarryviewMain(int argc, char** argv)
{
    PrepareAllocator();
    SProgramOptions options;
    std::string error;
    if (!ParseProgramOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quarryview: %s\nusage: quarryview [--sample FOLDER] [--screenshot FILE]\n",
                     error.c_str());
        return 2;
    }
    if (options.help) {
        std::printf("usage: quarryview [--sample FOLDER] [--screenshot FILE]\n");
        return 0;
    }
    if (!DisplayAvailable()) {
        std::fprintf(stderr, "%s\n", NoDisplayMessage());
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    CQuarryviewUI::RegisterClasses();

    if (int alert = fw::PlatformChecks(); alert != 0)
        return Fail(fw::PlatformCheckText(alert), true);
    if (std::string const unreadable = DataRootUnreadable(); !unreadable.empty())
        return Fail(unreadable, true);

    int status = 0;
    try {
        CQuarryviewUI ui;
        ui.SetSessionQuestionsShown(SessionQuestionsCanBeShown(QGuiApplication::platformName().toStdString()));
        InstallInstrumentPrompt(&gQVInstrumentPrompt);
        if (!ui.Init()) {
            status = Fail("the settings could not be loaded", true);
        } else {
            CQuitSignals quitSignals([&ui] { ui.ObeyCommand(kCommandQuit, nullptr); });
            std::unique_ptr<CSampleRun> sample;
            if (!options.sample.empty() || !options.screenshot.empty())
                sample = std::make_unique<CSampleRun>(ui, options.sample, options.screenshot);
            if (!ui.Initialize()) {
                // A start that needed an answer nobody could give ends at
                // once, saying what to set, rather than wait for ever.
                if (ui.UnansweredSessionQuestion() != CQuarryviewUI::SessionQuestion::None) {
                    std::fprintf(stderr, "%s\n",
                                 UnanswerableQuestionMessage(ui.UnansweredSessionQuestion(), options).c_str());
                    status = 2;
                } else {
                    status = Fail("nobody is logged in", false);
                }
            } else {
                if (sample)
                    sample->Begin();
                QApplication::exec();
                // The picture asked for must exist; the sample's inputs are
                // reported by the run itself and do not change the status.
                if (sample && !sample->ScreenshotWritten())
                    status = 1;
            }
        }
        InstallInstrumentPrompt(nullptr);
    } catch (std::exception const& e) {
        InstallInstrumentPrompt(nullptr);
        status = Fail(e.what(), true);
    }
    return status;
}
