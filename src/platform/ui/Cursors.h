// Cursors by number: the theme's cursors (arrow, copy arrow, I-beam, cross,
// hands, ...) and the program's colour cursors 128 to 142, shipped as PNG
// files in the resource folder's "cursors" folder, listed with their hot
// spots in "cursors/cursors.txt".
//
// A pane shows its cursor from AdjustMouseSelf: the cursor stays on the widget
// while the pointer is over it and during a drag that began there. The
// service behind the cursors is replaceable; the tests install one that
// records what was shown.
#pragma once

#include "platform/ui/Types.h"

#include <QCursor>

class QWidget;

namespace fw {

// Theme cursor kinds.
constexpr int kThemeArrowCursor = 0;
constexpr int kThemeCopyArrowCursor = 1;
constexpr int kThemeAliasArrowCursor = 2;
constexpr int kThemeContextualMenuArrowCursor = 3;
constexpr int kThemeIBeamCursor = 4;
constexpr int kThemeCrossCursor = 5;
constexpr int kThemePlusCursor = 6;
constexpr int kThemeWatchCursor = 7;
constexpr int kThemeClosedHandCursor = 8;
constexpr int kThemeOpenHandCursor = 9;
constexpr int kThemePointingHandCursor = 10;

// The colour cursors the program ships.
constexpr int kFirstColorCursor = 128;
constexpr int kLastColorCursor = 142;

struct CursorSpec {
    enum class Kind { Theme, Color };
    Kind kind = Kind::Theme;
    int id = kThemeArrowCursor;
    friend bool operator==(CursorSpec const&, CursorSpec const&) = default;
};

class CursorService {
public:
    virtual ~CursorService() = default;
    // True when the colour cursor's image can be had.
    virtual bool HasColorCursor(int id) = 0;
    // Shows the cursor while the pointer is over the widget.
    virtual void ShowCursor(QWidget* over, CursorSpec const& cursor) = 0;
    // Puts the arrow up in place of any cursor the program set for itself.
    virtual void ShowArrow() = 0;
};

// The installed service (never null) and its replacement (null: the real one).
CursorService& Cursors();
CursorService* InstallCursorService(CursorService* service);

// A cursor object of the framework.
class Cursor {
public:
    static Cursor Theme(int kind) { return Cursor({CursorSpec::Kind::Theme, kind}); }
    // Throws Error(err_NilPointer) when the colour cursor cannot be had.
    static Cursor Color(int id);

    CursorSpec Spec() const { return m_Spec; }
    void ShowOver(QWidget* widget) const { Cursors().ShowCursor(widget, m_Spec); }

private:
    explicit Cursor(CursorSpec which) : m_Spec(which) {}
    CursorSpec m_Spec;
};

// The real cursor of a cursor number; ok false (and the arrow) when a colour cursor's
// file is missing or unreadable.
QCursor MakeQCursor(CursorSpec const& which, bool* ok = nullptr);

} // namespace fw
