// window-gallery: builds every window, dialog, view and printout layout the
// program ships and writes one PNG picture of each, "<id>-<class>.png" (the
// root's class ID), into a folder, for review.
//
//     window-gallery <folder>      write the pictures
//     window-gallery --list        name the pictures it writes
//
// A layout whose window shows data is filled first by its filler (see
// Fillers), from sample content (GallerySamples.h). Some layouts get further
// pictures of their own in other states (see Extras), named
// "<id>-<class>-<state>.png". Runs
// offscreen when there is no display (or on the one given, e.g. under
// xvfb-run), with the Fusion style and DejaVu Sans as the tests use.
#include "GalleryPictures.h"
#include "GallerySamples.h"
#include "dialogs/SelectionDialogs.h"
#include "inputs/PageOperation.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/Layout.h"
#include "shell/PageListHooks.h"
#include "shell/QuarryviewUI.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/SepsView.h"
#include "uisupport/UiTestSupport.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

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
    };
    return fillers;
}

// Further pictures of a layout in another state, after its own picture.
struct SExtra {
    int id;
    char const* state;
    Filler fill;
};
std::vector<SExtra> const& Extras()
{
    static std::vector<SExtra> const extras = {
        {1000, "lists", [](QWidget* root) { return FillMainWindowLists(root, false); }},
        {1000, "thumbnails", [](QWidget* root) { return FillMainWindowLists(root, true); }},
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

// Builds the layout, fills it, shows it and writes its picture; false (and
// a message) when it cannot.
bool TakePicture(int id, Filler const& fill, QString const& file)
{
    std::unique_ptr<QWidget> root(fw::MakeWindow(id, nullptr));
    if (root == nullptr && fw::LastLayoutError().find("no window") != std::string::npos)
        root.reset(fw::MakeView(id));
    if (root == nullptr) {
        std::fprintf(stderr, "window-gallery: layout %d: %s\n", id, fw::LastLayoutError().c_str());
        return false;
    }
    Step step;
    if (fill)
        step = fill(root.get());
    ui_test::ShowAndActivate(root.get());
    if (step)
        step();
    QApplication::processEvents();
    if (!ui_test::GrabPng(root.get(), file.toStdString())) {
        std::fprintf(stderr, "window-gallery: cannot write %s\n", qPrintable(file));
        return false;
    }
    return true;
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
    for (auto const& [id, classID] : Layouts()) {
        auto it = Fillers().find(id);
        if (!TakePicture(id, it != Fillers().end() ? it->second : Filler{}, folder.filePath(PictureName(id, classID))))
            ++failures;
        for (SExtra const& extra : Extras())
            if (extra.id == id && !TakePicture(id, extra.fill, folder.filePath(PictureName(id, classID, extra.state))))
                ++failures;
    }
    return failures == 0 ? 0 : 1;
}
