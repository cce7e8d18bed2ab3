// Writes the whole screen of an X display (its root window) to a PNG file:
// the end-to-end test's eye on the running program, which it cannot ask for
// a picture of itself.
//
//     screen-grab OUT.png        (DISPLAY names the X display)
//
// Exit status 0 with the file written; 1 when there is no X display or the
// picture cannot be taken or written (nothing is left at OUT then); 2 for a
// usage error.
#include "ToolOptions.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

char const kUsage[] = "usage: screen-grab OUT.png\n"
                      "Writes the root window of the X display named by DISPLAY to OUT.png.\n";

} // namespace

int main(int argc, char** argv)
{
    if (int const status = ToolOptions(argc, argv, kUsage, 1, 1); status >= 0)
        return status;
    char const* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        std::fprintf(stderr, "screen-grab: no X display (DISPLAY is unset)\n");
        return 1;
    }
    // The root window exists only on X: never let the environment choose
    // another platform, whose screen would be a picture of nothing.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        std::fprintf(stderr, "screen-grab: the display %s has no screen\n", display);
        return 1;
    }
    QImage const image = screen->grabWindow(0).toImage();
    if (image.isNull()) {
        std::fprintf(stderr, "screen-grab: the screen of %s could not be read\n", display);
        return 1;
    }
    // Written beside the target and renamed, so that a reader never sees
    // half a picture and a failed write leaves nothing behind.
    std::string const out = argv[1];
    std::string const part = out + ".part";
    if (!image.save(QString::fromStdString(part), "PNG") || std::rename(part.c_str(), out.c_str()) != 0) {
        std::remove(part.c_str());
        std::fprintf(stderr, "screen-grab: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}
