/*
 * Turns cursor numbers into Qt cursors and shows them through a replaceable service. Colour
 * cursors are loaded from disk on first request and cached, while theme kinds map to Qt's built-in
 * shapes. Cursor::Color asks the installed service whether an image exists, but MakeQCursor reads
 * the cache directly, whichever service is installed.
 */
#include "platform/ui/Cursors.h"

#include "platform/FileSystem.h"
#include "platform/ui/Service.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QTextStream>
#include <QWidget>

#include <map>

namespace fw {

namespace {

constexpr int kContextualMenuColorCursor = 135;

struct SColorCursor {
    bool loaded = false;
    bool ok = false;
    QCursor cursor;
};

// The hot spots of cursors.txt: "id x y" per line, # starts a comment.
std::map<int, QPoint> ReadHotSpots(QString const& folder)
{
    // Stays empty when the list cannot be opened, which leaves every colour cursor unavailable. If
    // an id is listed twice, the later line wins.
    std::map<int, QPoint> spots;
    QFile f(folder + QStringLiteral("cursors.txt"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return spots;
    QTextStream in(&f);
    while (!in.atEnd()) {
        QString line = in.readLine();
        int hash = line.indexOf('#');
        // Cutting the comment before splitting lets "130 4 5 # note" give id 130 the spot (4, 5).
        if (hash >= 0)
            line.truncate(hash);
        QStringList parts = line.split(' ', Qt::SkipEmptyParts);
        if (parts.size() < 3)
            continue;
        bool a = false, b = false, c = false;
        int id = parts[0].toInt(&a);
        int x = parts[1].toInt(&b);
        int y = parts[2].toInt(&c);
        if (a && b && c && x >= 0 && y >= 0 && x < 64 && y < 64)
            spots[id] = QPoint(x, y);
    }
    return spots;
}

SColorCursor const& ColorCursor(int id)
{
    // Never destroyed: the pixmaps must not outlive the application object.
    static auto* cache = new std::map<int, SColorCursor>;
    // Creates an unloaded entry on first use. References to map elements survive later insertions,
    // so callers may hold the result.
    SColorCursor& c = (*cache)[id];
    if (c.loaded)
        return c;
    // Set before loading, so a failed cursor is remembered as such and its file is not tried
    // again.
    c.loaded = true;
    QString folder = QString::fromStdString(PlatformResourceFolder()) + QStringLiteral("cursors/");
    static std::map<int, QPoint> const spots = ReadHotSpots(folder);
    auto spot = spots.find(id);
    QImage image(folder + QString::number(id) + QStringLiteral(".png"));
    // The hot spot must lie on the image: a 32-pixel-wide one accepts x from 0 to 31.
    if (spot == spots.end() || image.isNull() || image.width() > 64 || image.height() > 64 ||
        spot->second.x() >= image.width() || spot->second.y() >= image.height())
        return c;
    c.cursor = QCursor(QPixmap::fromImage(image), spot->second.x(), spot->second.y());
    c.ok = true;
    return c;
}

// Cross and plus share one shape, and an unknown kind becomes the arrow.
Qt::CursorShape ThemeShape(int kind)
{
    switch (kind) {
    case kThemeCopyArrowCursor:
        return Qt::DragCopyCursor;
    case kThemeAliasArrowCursor:
        return Qt::DragLinkCursor;
    case kThemeIBeamCursor:
        return Qt::IBeamCursor;
    case kThemeCrossCursor:
    case kThemePlusCursor:
        return Qt::CrossCursor;
    case kThemeWatchCursor:
        return Qt::WaitCursor;
    case kThemeClosedHandCursor:
        return Qt::ClosedHandCursor;
    case kThemeOpenHandCursor:
        return Qt::OpenHandCursor;
    case kThemePointingHandCursor:
        return Qt::PointingHandCursor;
    case kThemeArrowCursor:
    default:
        return Qt::ArrowCursor;
    }
}

class QtCursors : public CursorService {
public:
    bool HasColorCursor(int id) override { return ColorCursor(id).ok; }
    void ShowCursor(QWidget* over, CursorSpec const& cursor) override
    {
        if (over != nullptr)
            over->setCursor(MakeQCursor(cursor));
    }
    void ShowArrow() override
    {
        // Replaces the current override in place instead of pushing another, so the number of
        // restoreOverrideCursor calls needed stays the same.
        if (QApplication::overrideCursor() != nullptr)
            QApplication::changeOverrideCursor(Qt::ArrowCursor);
    }
};

QtCursors gQtCursors;
ServiceSlot<CursorService> gCursors(&gQtCursors);

} // namespace

CursorService& Cursors()
{
    return gCursors.Get();
}

CursorService* InstallCursorService(CursorService* service)
{
    return gCursors.Install(service);
}

Cursor Cursor::Color(int id)
{
    if (!Cursors().HasColorCursor(id))
        throw Error(err_NilPointer, "colour cursor " + std::to_string(id) + " is missing");
    return Cursor({CursorSpec::Kind::Color, id});
}

QCursor MakeQCursor(CursorSpec const& which, bool* ok)
{
    // Theme cursors leave this true, even an unknown kind shown as the arrow; only the colour path
    // can clear it.
    if (ok != nullptr)
        *ok = true;
    if (which.kind == CursorSpec::Kind::Theme) {
        // Qt has no contextual-menu arrow: the colour cursor drawn for it.
        if (which.id == kThemeContextualMenuArrowCursor && ColorCursor(kContextualMenuColorCursor).ok)
            return ColorCursor(kContextualMenuColorCursor).cursor;
        // The contextual-menu kind also gets here when its colour image fails to load, and
        // ThemeShape then gives the plain arrow.
        return QCursor(ThemeShape(which.id));
    }
    SColorCursor const& c = ColorCursor(which.id);
    if (ok != nullptr)
        *ok = c.ok;
    return c.ok ? c.cursor : QCursor(Qt::ArrowCursor);
}

} // namespace fw
