// control-gallery: builds every control of the user interface in its typical
// states and writes one PNG picture of each into a folder, for review.
//
//     control-gallery <folder>      write the pictures
//     control-gallery --list        name the pictures it writes
//
// Runs offscreen when there is no display (or on the one given, e.g. under
// xvfb-run), with the Fusion style and DejaVu Sans as the tests use.
#include "controls/ChooseFolderDialog.h"
#include "controls/LanEditText.h"
#include "controls/Separators.h"
#include "controls/TrafficLights.h"
#include "../ToolOptions.h"
#include "GalleryPictures.h"
#include "foundation/Memory.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QPainter>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A coloured view with its name in it.
fw::View* NamedView(QWidget* parent, QString const& name, QColor colour, QRect frame, int imageHeight)
{
    auto* view = new fw::View(fw::MakePaneInfo(0), parent);
    view->setGeometry(frame);
    // The image height is set apart from the frame height, so the two can differ: the upper view
    // below is 100 high with an image of 40, the lower one 110 high with an image of 60.
    view->ResizeImageTo(frame.width(), imageHeight, false);
    // A plain child widget shows its parent through it unless it fills its own background, so
    // without this the palette colour set below would not be seen.
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, colour);
    view->setPalette(pal);
    auto* label = new QLabel(name, view);
    label->move(8, 6);
    return view;
}

// Places six lamps 74 apart and remembers the one that is to blink. Blinking is left to the
// returned step, because it needs the window shown first. The step keeps a bare pointer to a child
// of the window, so it must run while that window lives, as the loop in main makes sure.
Step BuildTrafficLights(fw::View* w)
{
    w->resize(460, 70);
    struct SLamp {
        char const* caption;
        bool shown;
        int colour;
    } const lamps[] = {
        {"off", false, 0}, {"red", true, CTrafficLights::kRed}, {"amber", true, CTrafficLights::kAmber},
        {"green", true, CTrafficLights::kGreen}, {"blink, unlit", true, CTrafficLights::kRed}, {"colour 5", true, 5},
    };
    int x = 10;
    CTrafficLights* blinking = nullptr;
    for (SLamp const& l : lamps) {
        auto* lamp = new CTrafficLights(fw::MakePaneInfo(251), w);
        // The lamp is 30 wide and starts 20 to the right of its 70-wide caption, which centres it:
        // 20 + 30 + 20 = 70.
        lamp->setGeometry(x + 20, 8, 30, 30);
        lamp->SetState(l.shown, l.colour, false);
        Caption(w, l.caption, QRect(x, 42, 70, 20));
        x += 74;
        // The lamp is found by its caption, so this text and the one in the table must change
        // together. If they differ, blinking stays null and the step calls through a null pointer.
        if (std::string(l.caption) == "blink, unlit")
            blinking = lamp;
    }
    return [blinking] {
        // One blink step on a fake clock, then the lamp is held in its unlit phase.
        CFakeTicks ticks(1000);
        // The blink begins with the fake clock at 1000; moving it to 1061 lets 61 ticks pass
        // without any real waiting, so the picture does not depend on how fast the machine is.
        blinking->SetState(true, CTrafficLights::kRed, true);
        ticks.Set(1061);
        fw::Periodical::DevoteTimeToRepeaters();
        // main still processes events before it takes the picture, and a lamp left repeating could
        // change its phase in that time.
        blinking->StopRepeating();
    };
}

// Builds the same box twice, side by side, so that the picture shows the layout before and after a
// drag. In each box the upper view takes rows 0 to 100, the separator 100 to 106 and the lower
// view 106 to 216, which is the full height of the box.
Step BuildSeparatorMove(fw::View* w)
{
    w->resize(520, 250);
    CSeparatorMove* dragged = nullptr;
    for (int panel = 0; panel < 2; ++panel) {
        int x = 10 + panel * 255;
        auto* box = new fw::View(fw::MakePaneInfo(10 + panel), w);
        box->setGeometry(x, 24, 245, 216);
        NamedView(box, "upper view (image 40)", QColor(0xDD, 0xE8, 0xF4), QRect(0, 0, 245, 100), 40);
        auto* sep = new CSeparatorMove(fw::MakePaneInfo(2), box);
        sep->setGeometry(0, 100, 245, 6);
        NamedView(box, "lower view (image 60)", QColor(0xF4, 0xEC, 0xD8), QRect(0, 106, 245, 110), 60);
        Caption(w, panel == 0 ? "as built" : "dragged 30 down", QRect(x, 4, 245, 18));
        // Overwritten in each round, so after the loop it points to the separator of the second
        // box, the one captioned as dragged.
        dragged = sep;
    }
    return [dragged] {
        QPoint start(100, 3);
        // The target is kept in screen coordinates and turned into local ones anew for each event.
        // Once the separator has moved 30 down, the same screen point is (100, 3) in its own
        // coordinates and no longer (100, 33); reusing the first local point would make the
        // release look like a further move.
        QPoint global = dragged->mapToGlobal(start);
        ui_test::Press(dragged, start);
        ui_test::MoveHeld(dragged, dragged->mapFromGlobal(global + QPoint(0, 30)));
        ui_test::Release(dragged, dragged->mapFromGlobal(global + QPoint(0, 30)));
    };
}

Step BuildSeparatorDrag(fw::View* w)
{
    w->resize(260, 90);
    Caption(w, "above the line", QRect(10, 10, 240, 20));
    auto* line = new CSeparatorDrag(fw::MakePaneInfo(3), w);
    line->setGeometry(10, 42, 240, 6);
    Caption(w, "below the line", QRect(10, 58, 240, 20));
    // A null result becomes an empty Step, which main tests for before calling; this control needs
    // nothing done after it is shown.
    return nullptr;
}

Step BuildLanEditText(fw::View* w)
{
    w->resize(420, 170);
    fw::TextTraits traits;
    traits.size = 11;
    // The traits are registered under 2000 before the loop, since each field is built with that
    // same number.
    fw::RegisterTextTraits(2000, traits);
    struct SRow {
        char const* caption;
        int font;
        char const* text;
    } const rows[] = {
        {"no language font", 0, "Job 1234 Cover"},
        {"font 4 (monospace)", 4, "Job 1234 Cover"},
        {"Greek script font", 16384 + 512 * 5, "\xCE\x95\xCF\x81\xCE\xB3\xCE\xB1\xCF\x83\xCE\xAF\xCE\xB1 12"},
        {"Cyrillic script font", 16384 + 512 * 6, "\xD0\x97\xD0\xB0\xD0\xB4\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 7"},
    };
    int y = 10;
    for (SRow const& r : rows) {
        auto* label = new QLabel(r.caption, w);
        label->setGeometry(10, y + 4, 150, 20);
        auto* field = new CLanEditText(fw::MakePaneInfo(1), nullptr, 2000, 255, nullptr, w);
        field->setGeometry(160, y, 250, 28);
        field->SetLanguageFont(r.font);
        field->SetText(r.text);
        // Rows of 38 put the four fields at 10, 48, 86 and 124; the last ends at 152, inside the
        // window's 170. A further row needs a taller window.
        y += 38;
    }
    return nullptr;
}

Step BuildCursors(fw::View* w)
{
    // Both ends of the range count, hence the + 1. The window width follows from n: 52 for each
    // cursor, which is a 48-wide image and a gap of 4, and 20 for the margins.
    int n = fw::kLastColorCursor - fw::kFirstColorCursor + 1;
    w->resize(20 + n * 52, 90);
    for (int i = 0; i < n; ++i) {
        int id = fw::kFirstColorCursor + i;
        QCursor c = fw::MakeQCursor({fw::CursorSpec::Kind::Color, id});
        QPixmap big(48, 48);
        big.fill(QColor(0xC8, 0xC8, 0xC8));
        {
            // The inner block ends the painter before the pixmap is handed to the label, as
            // painting on it must be over by then.
            QPainter p(&big);
            p.drawPixmap(QRect(0, 0, 48, 48), c.pixmap());
            p.setPen(Qt::red);
            // The factor 3 fits a 16 by 16 cursor enlarged to 48, so a hot spot at (5, 2) is
            // marked at (15, 6). With a one-pixel pen this outline covers 3 by 3 pixels, the size
            // of one enlarged cursor pixel.
            p.drawRect(c.hotSpot().x() * 3, c.hotSpot().y() * 3, 2, 2);
        }
        auto* image = new QLabel(w);
        image->setPixmap(big);
        image->setGeometry(10 + i * 52, 10, 48, 48);
        Caption(w, QString::number(id), QRect(10 + i * 52, 62, 48, 20));
    }
    return nullptr;
}

// Pictures a dialog that runs its own modal loop and so cannot go through SPicture. The callback
// does the work while ChooseFolderDialog is blocking, and the result stays false if it is never
// called.
bool WriteChooseFolderDialog(QString const& path)
{
    auto view = std::make_unique<fw::View>(fw::MakePaneInfo(1200));
    view->resize(260, 40);
    new QLabel("Filter:", view.get());
    // The label has no variable of its own; it is looked up here while it is the only one made
    // under the view.
    view->findChild<QLabel*>()->setGeometry(0, 10, 50, 20);
    auto* popup = new fw::PopupMenu(fw::MakePaneInfo(1), 0, view.get());
    popup->setGeometry(56, 6, 200, 26);
    for (char const* f : {"All jobs", "Plates only", "Proofs"})
        popup->AppendItem(f);
    popup->SetValue(2);

    fw::FileChooser chooser;
    chooser.title = "Open Folder";
    chooser.customView = view.get();
    bool saved = false;
    // This has to be set up before ChooseFolderDialog is called, because that call returns only
    // when the dialog has closed.
    ui_test::WhenModalShows([&](QWidget* dialog) {
        if (auto* files = qobject_cast<QFileDialog*>(dialog))
            files->setDirectory(QDir::rootPath());
        dialog->resize(640, 420);
        // Lets the new size and folder take effect before the picture is taken.
        QApplication::processEvents();
        saved = ui_test::GrabPng(dialog, path.toStdString());
        // Queued, so the dialog is closed from its event loop after this callback has returned.
        // Without it the modal call would wait for a user.
        QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
    });
    char folder[kChosenFolderPathSize];
    int id = 0;
    ChooseFolderDialog(&chooser, folder, &id);
    return saved;
}

// Serves both the listing and the drawing, which keeps their names and order the same. The listing
// runs before QApplication exists, so widgets may be made only inside the builders, never while
// this list is put together.
std::vector<SPicture> Pictures()
{
    std::vector<SPicture> pictures{
        {"traffic-lights", BuildTrafficLights},
        {"separator-move", BuildSeparatorMove},
        {"separator-drag", BuildSeparatorDrag},
        {"lan-edit-text", BuildLanEditText},
        {"colour-cursors", BuildCursors},
    };
    // The loop keeps the returned vector alive until it ends, so its entries can be moved out.
    for (SPicture& p : FieldButtonAndMenuPictures())
        pictures.push_back(std::move(p));
    return pictures;
}

constexpr char const* kDialogPicture = "choose-folder-dialog";

} // namespace

int main(int argc, char** argv)
{
    // Qt reads the platform when QApplication is constructed, so this has to come first. A
    // platform or display that the caller has set is left alone.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
        std::getenv("WAYLAND_DISPLAY") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // The listing is recognised before ToolOptions sees the arguments. For the rest, a status of 0
    // or more ends the program with that status, and a negative one lets it go on.
    bool const list = argc == 2 && std::strcmp(argv[1], "--list") == 0;
    if (!list) {
        if (int status = ToolOptions(argc, argv,
                "usage: control-gallery <folder> | --list\n"
                "Draws one picture of each control in its typical states into the folder, or lists their\n"
                "file names.\n",
                1, 1);
            status >= 0)
            return status;
    }
    std::string arg = argv[1];
    if (list) {
        for (SPicture const& p : Pictures())
            std::printf("%s.png\n", p.name);
        std::printf("%s.png\n", kDialogPicture);
        return 0;
    }
    QApplication app(argc, argv);
    ui_test::UseStandardLook();
    QDir folder(QString::fromStdString(arg));
    // Makes the folder itself with any missing parents, and also succeeds when it already exists.
    if (!folder.mkpath(".")) {
        std::fprintf(stderr, "control-gallery: cannot make %s\n", arg.c_str());
        return 1;
    }
    int failures = 0;
    for (SPicture const& p : Pictures()) {
        // Each picture gets a new window, destroyed with its controls at the end of the round, so
        // no widget carries over into the next picture.
        fw::View window(fw::MakePaneInfo(0));
        window.setWindowTitle(p.name);
        Step step = p.build(&window);
        ui_test::ShowAndActivate(&window);
        // The order matters: build, show, step, process events, then grab. Steps send mouse events
        // and change states, which need a visible, active window, and the events let the repaint
        // happen before the picture.
        if (step)
            step();
        QApplication::processEvents();
        QString file = folder.filePath(QString(p.name) + ".png");
        if (!ui_test::GrabPng(&window, file.toStdString())) {
            std::fprintf(stderr, "control-gallery: cannot write %s\n", qPrintable(file));
            // A failed picture is counted and the rest are still drawn; one failure is enough for
            // an exit status of 1.
            ++failures;
        }
    }
    QString dialogFile = folder.filePath(QString(kDialogPicture) + ".png");
    if (!WriteChooseFolderDialog(dialogFile)) {
        std::fprintf(stderr, "control-gallery: cannot write %s\n", qPrintable(dialogFile));
        ++failures;
    }
    return failures == 0 ? 0 : 1;
}
