#include "views/FloatingWindows.h"

#include "core/Quarryview.h"
#include "database/WindowLayout.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Registry.h"
#include "platform/ui/View.h"
#include "views/SepsView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QVariant>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

// ---- CFloatingPalette -------------------------------------------------------------------

CFloatingPalette::CFloatingPalette(fw::PaneInfo const& info, fw::Commander* super, fw::CommandT toggleCommand,
                                   int windowKind, bool keepsSize)
    : fw::FloatingWindow(info, super), m_Toggle(toggleCommand), m_Kind(windowKind), m_KeepsSize(keepsSize)
{
    // Built from a layout: its frame there (the layout sets it only after
    // the window is made, and the program may change it before a restore).
    QVariant const frame = fw::LayoutProperty("geometry");
    if (frame.canConvert<QRect>())
        m_LayoutSize = frame.toRect().size();
}

QRect CFloatingPalette::RestoredFrame(QRect stored) const
{
    if (m_LayoutSize.isValid())
        stored.setSize(stored.size().expandedTo(m_LayoutSize));
    return stored;
}

void CFloatingPalette::SendToggle()
{
    // The application hides the window and keeps its visibility in step; the
    // window itself lives on.
    if (GetSuperCommander() != nullptr)
        ProcessCommand(m_Toggle, nullptr);
}

void CFloatingPalette::AttemptClose()
{
    SendToggle();
}

void CFloatingPalette::closeEvent(QCloseEvent* e)
{
    e->ignore();
    SendToggle();
}

void CFloatingPalette::showEvent(QShowEvent* e)
{
    // Before the window is mapped: it appears in its place at once. Worked
    // out at every show, not once: the palettes open now are not those that
    // were open the last time (a window system's own show, an unminimise,
    // leaves it where it is).
    if (!e->spontaneous())
        PlaceBesideMainWindow(this, m_Kind);
    fw::FloatingWindow::showEvent(e);
}

namespace {

QPoint SteppedPlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind);
QPoint WholeOnScreen(QPoint at, QSize palette, QRect main, int menuBarBottom, QRect screen);

} // namespace

QPoint CFloatingPalette::FirstPlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
                                    std::vector<QRect> const& taken)
{
    // A main window wider or taller than the screen puts the stepped place
    // past its edge: the place is pulled back onto the screen first, and is
    // then judged like any other.
    QPoint const stepped =
        WholeOnScreen(SteppedPlace(palette, main, menuBarBottom, screen, kind), palette, main, menuBarBottom, screen);
    constexpr int kGap = 8;
    // The bar and the tool strip below it (the stepped place's allowance).
    QRect const bar(QPoint(main.left(), main.top()), QPoint(main.right(), menuBarBottom + 40 - 1));
    auto fits = [&](QPoint at) {
        QRect const r(at, palette);
        if (!screen.contains(r) || r.intersects(bar))
            return false;
        return std::none_of(taken.begin(), taken.end(), [&](QRect const& t) { return r.intersects(t); });
    };
    if (fits(stepped))
        return stepped;
    std::vector<int> xs{stepped.x(), main.right() + kGap, main.right() - kGap - palette.width(),
                        screen.right() + 1 - palette.width()};
    std::vector<int> ys{stepped.y(), menuBarBottom + 1, menuBarBottom + 40, main.top()};
    for (QRect const& t : taken) {
        xs.push_back(t.right() + kGap);
        xs.push_back(t.left() - kGap - palette.width());
        xs.push_back(t.left());
        ys.push_back(t.bottom() + kGap);
        ys.push_back(t.top());
    }
    std::optional<QPoint> best;
    auto rank = [&](QPoint p) {
        bool const inside = QRect(p, palette).intersects(main);
        return std::make_tuple(inside ? 1 : 0, p.y(), std::abs(p.x() - stepped.x()));
    };
    for (int x : xs)
        for (int y : ys) {
            QPoint const p(x, y);
            if (fits(p) && (!best || rank(p) < rank(*best)))
                best = p;
        }
    // A screen too full for a free place: the stepped place all the same,
    // on the screen.
    return best ? *best : stepped;
}

namespace {

QPoint SteppedPlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind)
{
    int const step = 24 * (std::max(kind, 0) % 8);
    constexpr int kGap = 8;
    // Below the bar, the tool strip beneath it and a little more.
    constexpr int kBelowBar = 40;
    if (main.right() + kGap + palette.width() <= screen.right()) {
        int const top = std::max(menuBarBottom, main.top()) + step;
        int const lowest = std::max(screen.top(), screen.bottom() - palette.height());
        return {main.right() + kGap, std::clamp(top, screen.top(), lowest)};
    }
    int left = main.right() - kGap - palette.width() - step;
    left = std::max(left, std::max(main.left(), screen.left()));
    int top = menuBarBottom + kBelowBar + step;
    // On a small screen the palette may reach below the main window, never above its bar.
    top = std::max(menuBarBottom + 1, std::min(top, screen.bottom() - palette.height()));
    return {left, top};
}

// The place moved the least that puts the whole palette on the screen.
// Where the screen is too short for that below the main window's bar, the
// palette keeps clear of the bar and reaches past the screen's bottom; too
// narrow, it starts at the screen's left.
QPoint WholeOnScreen(QPoint at, QSize palette, QRect main, int menuBarBottom, QRect screen)
{
    int x = std::min(at.x(), screen.right() + 1 - palette.width());
    x = std::max(x, screen.left());
    int y = std::min(at.y(), screen.bottom() + 1 - palette.height());
    y = std::max(y, screen.top());
    bool const overMain = x <= main.right() && x + palette.width() - 1 >= main.left();
    if (overMain)
        y = std::max(y, menuBarBottom + 1);
    return {x, y};
}

} // namespace

namespace {

void PlaceBeside(fw::FloatingWindow* window, int kind, std::vector<QWidget*> const& notYetPlaced);

// The palettes shown while the main window was not (a later start shows
// those left open before the main window): each is placed once the main
// window shows, as if it had opened then. Lives as the main window's child.
class CPlaceWhenMainShows : public QObject {
public:
    explicit CPlaceWhenMainShows(QWidget* main) : QObject(main) { main->installEventFilter(this); }

    static CPlaceWhenMainShows* Of(QWidget* main)
    {
        // (No meta-object of its own: findChild would take any child for it.)
        for (QObject* child : main->children())
            if (auto* watcher = dynamic_cast<CPlaceWhenMainShows*>(child))
                return watcher;
        return new CPlaceWhenMainShows(main);
    }

    void Add(fw::FloatingWindow* window, int kind)
    {
        for (auto const& [w, k] : m_Waiting)
            if (w == window)
                return;
        m_Waiting.emplace_back(window, kind);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::Show || m_Waiting.empty() || watched != parent())
            return false;
        auto const waiting = std::exchange(m_Waiting, {});
        // Those still to come are not in the way of those placed first:
        // where they stand now is no place of theirs.
        std::vector<QWidget*> notYet;
        for (auto const& [w, kind] : waiting)
            if (!w.isNull())
                notYet.push_back(w.data());
        for (auto const& [w, kind] : waiting) {
            if (w.isNull())
                continue;
            notYet.erase(std::remove(notYet.begin(), notYet.end(), w.data()), notYet.end());
            if (!w->isVisible())
                continue;
            PlaceBeside(w.data(), kind, notYet);
            // The main window goes on screen after this, over what was
            // there: the palette comes to the front again once it has, as
            // a palette shown over the main window does (a window system
            // without a manager keeps the later window on top).
            QTimer::singleShot(0, w.data(), [p = w] {
                if (!p.isNull() && p->isVisible())
                    p->raise();
            });
        }
        return false;
    }

private:
    std::vector<std::pair<QPointer<fw::FloatingWindow>, int>> m_Waiting;
};

void PlaceBeside(fw::FloatingWindow* window, int kind, std::vector<QWidget*> const& notYetPlaced)
{
    SWindowPosition pos;
    if (gWindowLayout != nullptr && gWindowLayout->GetWindowPosition(unsigned(kind), &pos) &&
        (pos.valid & kWindowPositionSet))
        return; // the operator's place, restored as it was left
    QWidget* main = fw::HomeWindow();
    if (main == nullptr || main == window)
        return;
    if (!main->isVisible()) {
        CPlaceWhenMainShows::Of(main)->Add(window, kind);
        return;
    }
    auto* bar = main->findChild<QMenuBar*>();
    if (bar == nullptr || !bar->isVisible())
        return;
    QScreen* screen = main->screen();
    if (screen == nullptr)
        return;
    int const barBottom = bar->mapToGlobal(QPoint(0, bar->height())).y();
    // The palettes already on screen keep their places; this one goes beside them.
    std::vector<QRect> taken;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != window && w != main && w->isVisible() && dynamic_cast<fw::FloatingWindow*>(w) != nullptr &&
            std::find(notYetPlaced.begin(), notYetPlaced.end(), w) == notYetPlaced.end())
            taken.push_back(w->frameGeometry());
    QPoint const place = CFloatingPalette::FirstPlace(window->frameGeometry().size(), main->frameGeometry(),
                                                      barBottom, screen->availableGeometry(), kind, taken);
    QRect bounds = window->geometry();
    bounds.moveTopLeft(bounds.topLeft() + (place - window->frameGeometry().topLeft()));
    // Placed by the program: nothing is written into the window layout.
    window->SetBoundsByProgram(bounds);
}

} // namespace

void PlaceBesideMainWindow(fw::FloatingWindow* window, int kind)
{
    PlaceBeside(window, kind, {});
}

void CFloatingPalette::CaptionDoubleClicked(fw::MouseDown const&)
{
    SendToggle();
}

void CFloatingPalette::BoundsChangedByOperator(QRect const& bounds)
{
    if (gWindowLayout == nullptr)
        return;
    SWindowPosition pos;
    if (!gWindowLayout->GetWindowPosition(unsigned(m_Kind), &pos))
        return;
    pos.valid |= kWindowPositionSet;
    pos.left = bounds.left();
    pos.top = bounds.top();
    if (m_KeepsSize) {
        pos.valid |= kWindowSizeSet;
        pos.width = bounds.width();
        pos.height = bounds.height();
    }
    gWindowLayout->UpdateWindowPosition(m_Kind, &pos);
}

// ---- CFSepWindow --------------------------------------------------------------------------

void CFSepWindow::FinishCreateSelf()
{
    auto* table = fw::FindPaneByID<CSepsView>(this, 22);
    fw::Pane* swatch = fw::FindPaneByID(this, 23);
    fw::Pane* box = fw::FindPaneByID(this, 24);
    if (table != nullptr && swatch != nullptr && box != nullptr)
        table->SetColumnWidths(swatch->Widget()->width(), box->Widget()->width());
}

// ---- CFSelWindow --------------------------------------------------------------------------

CFSelWindow::CFSelWindow(fw::PaneInfo const& info, fw::Commander* super)
    : CFloatingPalette(info, super, 6400, 6, false)
{
    m_Sink = [](int left, int top, int width, int height, double xResolution, double yResolution) {
        if (CQuarryview* core = CQuarryview::GetInstance())
            core->SetSelectionBounds(left, top, width, height, xResolution, yResolution);
    };
}

void CFSelWindow::FinishCreateSelf()
{
    PrepareSelectionPanes();
}

void CFSelWindow::EditChanged()
{
    int left = 0, top = 0, width = 0, height = 0;
    if (!GetSelectionPixels(&left, &top, &width, &height))
        return;
    if (m_Sink)
        m_Sink(left, top, width, height, SelectionXResolution(), SelectionYResolution());
}

void CFSelWindow::ListenToMessage(fw::MessageT message, void*)
{
    HandleSelectionMessage(message);
}

// ---- Registration -------------------------------------------------------------------------

namespace {

template <class T>
void RegisterWindow()
{
    fw::RegisterPaneClass(T::class_ID, [](fw::PaneInfo const& info, QWidget*) -> QWidget* {
        return new T(info, fw::LayoutSuperCommander());
    });
}

// A view whose own class comes later is a plain view until then.
void RegisterStandIn(char const (&id)[5])
{
    fw::ClassIDT classID = fw::FourCharCode(id);
    if (!fw::IsPaneClassRegistered(classID))
        fw::RegisterPaneClass(classID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
            return new fw::View(info, parent);
        });
}

} // namespace

void RegisterFloatingWindowClasses()
{
    RegisterWindow<CFTolWindow>();
    RegisterWindow<CFMagWindow>();
    RegisterWindow<CFDotWindow>();
    RegisterWindow<CFDupWindow>();
    RegisterWindow<CFSelWindow>();
    RegisterWindow<CFTonWindow>();
    RegisterWindow<CFSepWindow>();
    RegisterWindow<CSpectralWindow>();
    RegisterWindow<CLightSourceWindow>();
    RegisterSelectionDialogClasses();
    SetCropListSource([](CBKWArray<SCropListEntry>* list, double xResolution, double yResolution, char* added) {
        if (CQuarryview* core = CQuarryview::GetInstance())
            core->AddLastSelection(list, xResolution, yResolution, added);
    });
    // The separations table (the page list above it is the main window's class).
    if (!fw::IsPaneClassRegistered(CSepsView::class_ID))
        fw::RegisterPaneClass(CSepsView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
            return new CSepsView(info, fw::LayoutSuperCommander(), parent);
        });
    RegisterStandIn("MAGN");
    RegisterStandIn("GAIN");
    RegisterStandIn("TONE");
    RegisterStandIn("SPEC");
}
