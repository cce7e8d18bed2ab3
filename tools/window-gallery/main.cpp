// window-gallery: builds every window, dialog, view and printout layout the
// program ships and writes one PNG picture of each, "<id>-<class>.png" (the
// root's class ID), into a folder, for review.
//
//     window-gallery <folder>      write the pictures
//     window-gallery --list        name the pictures it writes
//
// A layout whose window shows data is filled first by its filler (see
// Fillers), from sample content (GallerySamples.h). Some layouts get further
// pictures in other states (see Extras), named "<id>-<class>-<state>.png";
// those of the main window's control box and tool bars are taken of the
// running application, started once on a temporary data root. Runs offscreen
// when there is no display (or on the one given, e.g. under xvfb-run), with
// the Fusion style and DejaVu Sans as the tests use.
#include "GalleryPictures.h"
#include "GallerySamples.h"
#include "core/CommandStates.h"
#include "dialogs/SelectionDialogs.h"
#include "inputs/PageOperation.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/Layout.h"
#include "shell/MainWindow.h"
#include "shell/PageListHooks.h"
#include "shell/QuarryviewUI.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"
#include "views/ToolBars.h"
#include "uisupport/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The crop dialog on a 6 x 4 inch page at 300 dpi, in millimetres, with a
// saved set of two rectangles chosen.
Step FillCropDialog(QWidget* root)
{
    auto* crop = dynamic_cast<CCropOperateDialog*>(root);
    if (crop == nullptr)
        return {};
    static SOperationDetails details{};
    details.operationType = kOperationTypeCrop;
    std::snprintf(details.sepName, sizeof details.sepName, "%s", "Cyan cropped");
    details.imageWidth = details.cropWidth = 1800;
    details.imageHeight = details.cropHeight = 1200;
    details.xResolution = details.yResolution = 300;
    details.units = UM_Millimeters;
    details.cropSetIndex = 1;
    SetCropListSource([](CBKWArray<SCropListEntry>* list, double, double, char* added) {
        SCropListEntry set;
        std::snprintf(set.name, sizeof set.name, "%s", "Plate marks");
        set.count = 2;
        int32_t const rects[2][4] = {{60, 60, 600, 400}, {900, 120, 720, 960}};
        std::memcpy(set.rects, rects, sizeof rects);
        set.current = 1;
        list->Add(set);
        *added = 0;
    });
    crop->SetDetails(&details);
    SetCropListSource({});
    return {};
}

using Filler = std::function<Step(QWidget* root)>;

// The main window over the sample jobs, through the application's list
// hooks: the job popup and the buttons beside it, then the page list (or,
// with thumbnails, the thumbnails in its place).
Step FillMainWindowLists(QWidget* root, bool thumbnailsShown)
{
    auto* list = fw::FindPaneByID<CListPageListTable>(root, 321);
    auto* thumbnails = fw::FindPaneByID<CIconPageListTable>(root, 328);
    if (list == nullptr || thumbnails == nullptr)
        return {};
    CJobManager* jobs = GallerySampleJobs();
    CPageListHooks hooks({[root] { return root; }, [] { return static_cast<QWidget*>(nullptr); }});
    hooks.SetInputTitle("Proofs", 0, false);
    hooks.UpdateJobList(jobs, 0, -1, true, true);
    hooks.EnableInputButtons(true, true, true, true);
    char const flags[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    hooks.EnableJobButtons(flags);
    list->RebuildList(jobs, true);
    thumbnails->RebuildList(jobs, nullptr, nullptr, list);
    return [list, thumbnails, thumbnailsShown] {
        list->setVisible(!thumbnailsShown);
        thumbnails->setVisible(thumbnailsShown);
    };
}

// The separations window over the sample jobs: the chosen pages' rows and
// their separations with swatches.
Step FillSeparationsWindow(QWidget* root)
{
    auto* list = fw::FindPaneByID<CListPageListTable>(root, 12);
    auto* seps = fw::FindPaneByID<CSepsView>(root, 22);
    CJobManager* jobs = GallerySampleJobs();
    if (list != nullptr)
        list->RebuildList(jobs, false);
    if (seps != nullptr)
        seps->SetJobManager(jobs);
    return {};
}

Filler WithoutStep(void (*fill)(QWidget*))
{
    return [fill](QWidget* root) {
        fill(root);
        return Step{};
    };
}

// For views that draw at their shown size: the filling waits for the show.
Filler OnceShown(void (*fill)(QWidget*))
{
    return [fill](QWidget* root) { return Step([fill, root] { fill(root); }); };
}

// Fills a built layout with sample data before its picture is taken; each
// window's own work adds its filler here.
std::map<int, Filler> const& Fillers()
{
    static std::map<int, Filler> const fillers = {
        {CCropOperateDialog::kLayoutID, FillCropDialog},
        {1300, FillSeparationsWindow},
        {6000, WithoutStep(FillSampleDotGain)},
        {6600, WithoutStep(FillSampleToneCurve)},
        {9000, WithoutStep(FillSampleSpectralData)},
        {9400, WithoutStep(FillSampleLightSource)},
        {6100, OnceShown(FillSampleMagnifier)},
        {10300, OnceShown(FillSampleNavigator)},
    };
    return fillers;
}

// The running application on a data root of its own, made when a picture
// first needs it and kept to the end (its windows change from picture to
// picture, as they would in use).
class CGalleryApplication {
public:
    CQuarryviewUI* Get()
    {
        if (m_UI == nullptr && m_Home.isValid()) {
            setenv("QUARRYVIEW_HOME", qPrintable(m_Home.path()), 1);
            auto ui = std::make_unique<CQuarryviewUI>();
            if (!ui->Init()) {
                std::fprintf(stderr, "window-gallery: the application does not start\n");
                return nullptr;
            }
            ui->CreateWindows();
            m_UI = std::move(ui);
        }
        return m_UI.get();
    }

private:
    QTemporaryDir m_Home;
    std::unique_ptr<CQuarryviewUI> m_UI;
};

struct SShown {
    QWidget* window = nullptr; // the application's, not owned
    Step step;
};
using AppFiller = std::function<SShown(CQuarryviewUI& ui)>;

// Every tool bar window docked into the main window's strip, one after the
// other from the left.
SShown DockEveryToolBar(CQuarryviewUI& ui)
{
    int left = 0;
    for (fw::Window* w : ui.mToolBarWindows) {
        auto* bar = dynamic_cast<CFBarWindow*>(w);
        if (bar == nullptr || bar->GetView() == nullptr || bar->GetView()->GetDropToolBar() == nullptr)
            continue;
        bar->GetView()->GetDropToolBar()->DockBar(bar, left);
        left += bar->GetView()->width();
    }
    return {ui.MainWindow(), {}};
}

// The control box as a command-state record leaves it: every tool enabled
// and on, or every one disabled and off (a page on view either way).
SShown ControlBoxInState(CQuarryviewUI& ui, unsigned char flag)
{
    SCommandStates states{};
    std::memset(states.flags, flag, sizeof states.flags);
    states.flags[113] = states.flags[114] = 0; // no measuring tool: the tools window keeps its size
    states.cylinderSeam = 1;
    states.orientation = 0;
    ui.UIUpdateControlBox(&states);
    return {ui.MainWindow(), {}};
}

// The tools window grown for a measuring tool.
SShown ToolsWindowMeasuring(CQuarryviewUI& ui)
{
    SCommandStates states{};
    std::memset(states.flags, 1, sizeof states.flags);
    states.flags[110] = 0;
    states.flags[114] = 0;
    states.flags[113] = 1;
    states.cylinderSeam = 1;
    ui.UIUpdateControlBox(&states);
    return {ui.mToolsWindow, {}};
}

// Further pictures of a layout in another state, after its own picture:
// either a fresh window of the layout, filled, or the running application's
// window in a state it was brought into.
struct SExtra {
    int id;
    char const* state;
    Filler fill;
    AppFiller fromApp;
};
std::vector<SExtra> const& Extras()
{
    static std::vector<SExtra> const extras = {
        {1000, "lists", [](QWidget* root) { return FillMainWindowLists(root, false); }, {}},
        {1000, "thumbnails", [](QWidget* root) { return FillMainWindowLists(root, true); }, {}},
        {1000, "docked", {}, DockEveryToolBar},
        {1000, "enabled", {}, [](CQuarryviewUI& ui) { return ControlBoxInState(ui, 1); }},
        {1000, "disabled", {}, [](CQuarryviewUI& ui) { return ControlBoxInState(ui, 0); }},
        {18000, "measuring", {}, ToolsWindowMeasuring},
    };
    return extras;
}

// The layouts by number, with the class ID of their root, read from the files
// (so that --list needs no application).
std::map<int, QString> Layouts()
{
    std::map<int, QString> layouts;
    QDir folder(QString::fromStdString(fw::LayoutFolder()));
    for (QString const& file : folder.entryList({QStringLiteral("*.ui")}, QDir::Files, QDir::Name)) {
        bool ok = false;
        int id = file.chopped(3).toInt(&ok);
        if (!ok)
            continue;
        QFile f(folder.filePath(file));
        QString classID = QStringLiteral("????");
        // The first classID property of the file is the root's.
        static QRegularExpression const first(
            QStringLiteral("name=\"classID\"[^>]*>\\s*<string>([^<]*)</string>"));
        if (f.open(QIODevice::ReadOnly))
            if (QRegularExpressionMatch m = first.match(QString::fromUtf8(f.readAll())); m.hasMatch())
                classID = m.captured(1);
        layouts[id] = classID;
    }
    return layouts;
}

QString PictureName(int id, QString const& classID, char const* state = nullptr)
{
    QString name = QString::number(id) + QLatin1Char('-') + classID;
    if (state != nullptr)
        name += QLatin1Char('-') + QString::fromUtf8(state);
    return name + QStringLiteral(".png");
}

// Shows the window, brings it into its state and writes its picture; false
// (and a message) when it cannot.
bool ShowAndGrab(QWidget* window, Step const& step, QString const& file)
{
    ui_test::ShowAndActivate(window);
    if (step)
        step();
    QApplication::processEvents();
    if (!ui_test::GrabPng(window, file.toStdString())) {
        std::fprintf(stderr, "window-gallery: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
}

// Builds the layout, fills it and takes its picture.
bool TakePicture(int id, Filler const& fill, QString const& file)
{
    std::unique_ptr<QWidget> root(fw::MakeWindow(id, nullptr));
    if (root == nullptr && fw::LastLayoutError().find("no window") != std::string::npos)
        root.reset(fw::MakeView(id));
    if (root == nullptr) {
        std::fprintf(stderr, "window-gallery: layout %d: %s\n", id, fw::LastLayoutError().c_str());
        return false;
    }
    return ShowAndGrab(root.get(), fill ? fill(root.get()) : Step{}, file);
}

// Brings the application's window into its state and takes its picture; it
// is hidden again afterwards.
bool TakeAppPicture(CGalleryApplication& app, AppFiller const& fill, QString const& file)
{
    CQuarryviewUI* ui = app.Get();
    if (ui == nullptr)
        return false;
    SShown shown = fill(*ui);
    if (shown.window == nullptr) {
        std::fprintf(stderr, "window-gallery: no window for %s\n", qPrintable(file));
        return false;
    }
    bool const ok = ShowAndGrab(shown.window, shown.step, file);
    shown.window->hide();
    return ok;
}

} // namespace

int main(int argc, char** argv)
{
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    if (argc != 2) {
        std::fprintf(stderr, "usage: window-gallery <folder> | --list\n");
        return 2;
    }
    std::string arg = argv[1];
    if (arg == "--list") {
        for (auto const& [id, classID] : Layouts()) {
            std::printf("%s\n", qPrintable(PictureName(id, classID)));
            for (SExtra const& extra : Extras())
                if (extra.id == id)
                    std::printf("%s\n", qPrintable(PictureName(id, classID, extra.state)));
        }
        return 0;
    }
    fw::Application app(argc, argv);
    ui_test::UseStandardLook();
    CQuarryviewUI::RegisterClasses();
    fw::RegisterShippedGraphics();
    QDir folder(QString::fromStdString(arg));
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "window-gallery: cannot make %s\n", arg.c_str());
        return 1;
    }
    int failures = 0;
    CGalleryApplication running;
    for (auto const& [id, classID] : Layouts()) {
        auto it = Fillers().find(id);
        if (!TakePicture(id, it != Fillers().end() ? it->second : Filler{}, folder.filePath(PictureName(id, classID))))
            ++failures;
        for (SExtra const& extra : Extras()) {
            if (extra.id != id)
                continue;
            QString const file = folder.filePath(PictureName(id, classID, extra.state));
            if (!(extra.fromApp ? TakeAppPicture(running, extra.fromApp, file) : TakePicture(id, extra.fill, file)))
                ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
