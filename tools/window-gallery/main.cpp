// window-gallery: builds every window, dialog, view and printout layout the
// program ships and writes one PNG picture of each, "<id>-<class>.png" (the
// root's class ID), into a folder, for review.
//
//     window-gallery <folder>      write the pictures
//     window-gallery --list        name the pictures it writes
//
// A layout whose window shows data is filled first by its filler (see
// Fillers), from a small sample data root where it needs one. Runs
// offscreen when there is no display (or on the one given, e.g. under
// xvfb-run), with the Fusion style and DejaVu Sans as the tests use.
#include "GalleryPictures.h"
#include "dialogs/SelectionDialogs.h"
#include "inputs/PageOperation.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/GraphicsFolder.h"
#include "platform/ui/Layout.h"
#include "shell/QuarryviewUI.h"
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

// Fills a built layout with sample data before its picture is taken; each
// window's own work adds its filler here.
std::map<int, std::function<Step(QWidget* root)>> const& Fillers()
{
    static std::map<int, std::function<Step(QWidget*)>> const fillers = {
        {CCropOperateDialog::kLayoutID, FillCropDialog},
    };
    return fillers;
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

QString PictureName(int id, QString const& classID)
{
    return QString::number(id) + QLatin1Char('-') + classID + QStringLiteral(".png");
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
        for (auto const& [id, classID] : Layouts())
            std::printf("%s\n", qPrintable(PictureName(id, classID)));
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
        std::unique_ptr<QWidget> root(fw::MakeWindow(id, nullptr));
        if (root == nullptr && fw::LastLayoutError().find("no window") != std::string::npos)
            root.reset(fw::MakeView(id));
        if (root == nullptr) {
            std::fprintf(stderr, "window-gallery: layout %d: %s\n", id, fw::LastLayoutError().c_str());
            ++failures;
            continue;
        }
        Step step;
        if (auto it = Fillers().find(id); it != Fillers().end())
            step = it->second(root.get());
        ui_test::ShowAndActivate(root.get());
        if (step)
            step();
        QApplication::processEvents();
        QString file = folder.filePath(PictureName(id, classID));
        if (!ui_test::GrabPng(root.get(), file.toStdString())) {
            std::fprintf(stderr, "window-gallery: cannot write %s\n", qPrintable(file));
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
