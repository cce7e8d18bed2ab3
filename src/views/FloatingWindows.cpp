#include "views/FloatingWindows.h"

#include "core/Quarryview.h"
#include "database/WindowLayout.h"
#include "platform/ui/Control.h"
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
#include <QWindow>

#include <algorithm>
#include <optional>
#include <tuple>
#include <utility>

// ---- CFloatingPalette -------------------------------------------------------------------

CFloatingPalette::CFloatingPalette(fw::PaneInfo const& info, fw::Commander* super, fw::CommandT toggleCommand,
                                   int windowKind, bool keepsSize, std::vector<SPaletteSection> sections)
    : fw::FloatingWindow(info, super), m_Toggle(toggleCommand), m_Kind(windowKind), m_KeepsSize(keepsSize),
      m_Sections(std::move(sections))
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

QSize CFloatingPalette::LargestFrameSize() const
{
    QSize size = frameGeometry().size();
    for (SPaletteSection const& s : m_Sections)
        if (fw::Pane* section = fw::FindPaneByID(const_cast<CFloatingPalette*>(this), s.panel);
            section != nullptr && section->Widget()->isHidden())
            size.rheight() += section->Widget()->height();
    return size;
}

void CFloatingPalette::KeepSections()
{
    if (gWindowLayout == nullptr || m_Sections.empty())
        return;
    SWindowPosition pos;
    if (!gWindowLayout->GetWindowPosition(unsigned(m_Kind), &pos))
        return;
    pos.valid |= kWindowSizeSet;
    pos.width = width();
    pos.height = height();
    gWindowLayout->UpdateWindowPosition(m_Kind, &pos);
}

void CFloatingPalette::RestoreSections(int storedHeight)
{
    std::vector<fw::Pane*> panels;
    int full = height();
    for (SPaletteSection const& s : m_Sections) {
        fw::Pane* panel = fw::FindPaneByID(this, s.panel);
        if (panel == nullptr)
            return;
        panels.push_back(panel);
        if (panel->Widget()->isHidden())
            full += panel->Widget()->height();
    }
    if (panels.empty() || panels.size() > 8)
        return;
    // Each set of sections shown, by the height it gives the window.
    std::optional<unsigned> shown;
    int matches = 0;
    for (unsigned set = 0; set < (1u << panels.size()); ++set) {
        int h = full;
        for (size_t i = 0; i < panels.size(); ++i)
            if (!(set & (1u << i)))
                h -= panels[i]->Widget()->height();
        if (h == storedHeight) {
            shown = set;
            ++matches;
        }
    }
    if (matches != 1)
        return;
    for (size_t i = 0; i < m_Sections.size(); ++i)
        ShowSection(m_Sections[i], (*shown & (1u << i)) != 0);
}

void CFloatingPalette::ShowSection(SPaletteSection const& section, bool show)
{
    fw::Pane* panel = fw::FindPaneByID(this, section.panel);
    if (panel->Widget()->isHidden() == show) {
        // What lies at or below the section's top moves with the bottom
        // edge; what lies above it (a part holding the section too) stays.
        int const top = panel->Widget()->mapTo(this, QPoint(0, 0)).y();
        for (fw::PaneIDT id : {50, 60, 70})
            if (fw::Pane* part = fw::FindPaneByID(this, id)) {
                fw::FrameBinding b = part->GetFrameBinding();
                b.bottom = part->Widget()->mapTo(this, QPoint(0, 0)).y() >= top;
                b.top = !b.bottom;
                part->SetFrameBinding(b);
            }
        int const h = panel->Widget()->height();
        if (show)
            panel->Show();
        else
            panel->Hide();
        ResizeFrameBy(0, show ? h : -h, true);
    }
    if (auto* triangle = dynamic_cast<fw::Control*>(fw::FindPaneByID(this, section.triangle))) {
        fw::StopBroadcastingScope quiet(*triangle);
        triangle->SetValue(show ? 1 : 0);
    }
}

QRect LargestFrame(QWidget const* window)
{
    if (auto const* palette = dynamic_cast<CFloatingPalette const*>(window))
        return QRect(palette->frameGeometry().topLeft(), palette->LargestFrameSize());
    return window->frameGeometry();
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

void CFloatingPalette::setVisible(bool visible)
{
    if (!HoldUntilMainWindowShows(this, m_Kind, visible))
        fw::FloatingWindow::setVisible(visible);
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

namespace {

// A free place for a palette of that size by the first-place rule: the
// stepped place where it is free, else the best free place around the main
// window and the palettes taken; none where nothing fits.
std::optional<QPoint> FreePlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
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
    return best;
}

} // namespace

QRect CFloatingPalette::FirstFrame(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
                                   std::vector<QRect> const& taken, QSize present)
{
    if (std::optional<QPoint> const at = FreePlace(palette, main, menuBarBottom, screen, kind, taken))
        return QRect(*at, palette);
    // Where it cannot grow without covering another, it still shows clear
    // of them as it is.
    if (present.isValid() && present != palette)
        if (std::optional<QPoint> const at = FreePlace(present, main, menuBarBottom, screen, kind, taken))
            return QRect(*at, present);
    // A screen too full for a free place: the stepped place all the same,
    // on the screen.
    return QRect(
        WholeOnScreen(SteppedPlace(palette, main, menuBarBottom, screen, kind), palette, main, menuBarBottom, screen),
        palette);
}

QPoint CFloatingPalette::FirstPlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
                                    std::vector<QRect> const& taken, QSize present)
{
    return FirstFrame(palette, main, menuBarBottom, screen, kind, taken, present).topLeft();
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

// A place the operator gave the window kind (now or in an earlier run) is in
// the window layout; the window was restored to it.
bool OperatorPlaced(int kind)
{
    SWindowPosition pos;
    return gWindowLayout != nullptr && gWindowLayout->GetWindowPosition(unsigned(kind), &pos) &&
           (pos.valid & kWindowPositionSet);
}

// What the first-place rule needs of the main window (all global): its
// frame, the bottom of its menu bar and its screen's available area.
struct SHome {
    QRect frame;
    int barBottom = 0;
    QRect screen;
};

std::optional<SHome> HomeOf(QWidget* main)
{
    auto* bar = main->findChild<QMenuBar*>();
    if (bar == nullptr || !bar->isVisible())
        return std::nullopt;
    QScreen* screen = main->screen();
    if (screen == nullptr)
        return std::nullopt;
    return SHome{main->frameGeometry(), bar->mapToGlobal(QPoint(0, bar->height())).y(), screen->availableGeometry()};
}

// The floating windows on screen now but `except`, each at its largest.
std::vector<QRect> FloatingFramesShown(QWidget const* except, QWidget const* main)
{
    std::vector<QRect> frames;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except && w != main && w->isVisible() && dynamic_cast<fw::FloatingWindow*>(w) != nullptr)
            frames.push_back(LargestFrame(w));
    return frames;
}

// The palettes of a start: those the session opens before the main window
// is up, held unmapped until it is, and those it will open soon after (a
// palette left open at the last quit that comes with the first page on
// view). Once the main window is on screen, each is given its place at
// once, apart from all the others at the largest size each takes (a tool
// chosen, every section open): a place the operator gave one stands, and
// the rest are placed around those by the first-place rule, one kind after
// another. Each takes its place at its first show; the held ones show
// then. Lives as the main window's child.
//
// On screen: its window reported exposed. The main window's show event
// comes before the window system is even asked to map it, and a palette
// shown from there could be mapped first.
class CStartPlaces : public QObject {
public:
    explicit CStartPlaces(QWidget* main) : QObject(main) { main->installEventFilter(this); }

    static CStartPlaces* Find(QWidget* main)
    {
        // (No meta-object of its own: findChild would take any child for it.)
        for (QObject* child : main->children())
            if (auto* places = dynamic_cast<CStartPlaces*>(child))
                return places;
        return nullptr;
    }
    static CStartPlaces* Of(QWidget* main)
    {
        CStartPlaces* places = Find(main);
        return places != nullptr ? places : new CStartPlaces(main);
    }

    void Expect(fw::FloatingWindow* window, int kind)
    {
        Entry(window, kind);
        if (Main()->isVisible())
            Plan();
    }
    // From the start of the session until the main window is on screen.
    void StartHolding() { m_Holding = true; }
    bool Holding() const { return m_Holding; }
    void Hold(fw::FloatingWindow* window, int kind) { Entry(window, kind).held = true; }
    // Asked to hide while held: it does not show with the main window.
    void Release(fw::FloatingWindow const* window)
    {
        for (SEntry& e : m_Entries)
            if (e.window == window)
                e.held = false;
    }
    // The place planned for the window, taken once: its later shows follow
    // the first-place rule against the palettes open then.
    std::optional<QPoint> Take(fw::FloatingWindow const* window)
    {
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it)
            if (it->window == window) {
                std::optional<QRect> const frame = it->frame;
                m_Entries.erase(it);
                return frame ? std::optional<QPoint>(frame->topLeft()) : std::nullopt;
            }
        return std::nullopt;
    }
    // The places of the palettes still to come but `except`: a palette
    // shown meanwhile keeps clear of them.
    std::vector<QRect> Pending(fw::FloatingWindow const* except) const
    {
        std::vector<QRect> frames;
        for (SEntry const& e : m_Entries)
            if (e.window != except && !e.window.isNull() && e.frame)
                frames.push_back(*e.frame);
        return frames;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parent() && e->type() == QEvent::Show) {
            // The platform window exists now (it is made as the widget
            // shows); its exposure is the sign.
            QWindow* handle = Main()->windowHandle();
            if (handle == nullptr || handle->isExposed())
                OnScreen();
            else if (handle != m_Handle) {
                m_Handle = handle;
                handle->installEventFilter(this);
            }
        } else if (watched == m_Handle && e->type() == QEvent::Expose && m_Handle->isExposed()) {
            m_Handle->removeEventFilter(this);
            m_Handle = nullptr;
            OnScreen();
        }
        return false;
    }

private:
    void OnScreen()
    {
        m_Holding = false;
        if (m_Entries.empty())
            return;
        Plan();
        std::vector<QPointer<fw::FloatingWindow>> held;
        for (SEntry& entry : m_Entries)
            if (std::exchange(entry.held, false) && !entry.window.isNull())
                held.push_back(entry.window);
        for (QPointer<fw::FloatingWindow> const& w : held) {
            if (w.isNull())
                continue;
            w->show();
            // In front of the main window, whatever a window manager made
            // of the main window's activation as it came up.
            QTimer::singleShot(0, w.data(), [p = w] {
                if (!p.isNull() && p->isVisible())
                    p->raise();
            });
        }
    }

    struct SEntry {
        QPointer<fw::FloatingWindow> window;
        int kind = 0;
        bool held = false;
        std::optional<QRect> frame; // planned once the main window shows
    };

    QWidget* Main() const { return static_cast<QWidget*>(parent()); }

    SEntry& Entry(fw::FloatingWindow* window, int kind)
    {
        for (SEntry& e : m_Entries)
            if (e.window == window)
                return e;
        m_Entries.push_back({window, kind, false, std::nullopt});
        return m_Entries.back();
    }

    void Plan()
    {
        std::erase_if(m_Entries, [](SEntry const& e) { return e.window.isNull(); });
        std::optional<SHome> const home = HomeOf(Main());
        // Taken from the start: the floating windows on screen that are not
        // of the start (floating tool bars), and the places the operator gave.
        // Each at its largest: a palette grows in place, over whatever
        // was placed below it for its smaller size.
        std::vector<QRect> taken;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != Main() && w->isVisible() && dynamic_cast<fw::FloatingWindow*>(w) != nullptr &&
                std::none_of(m_Entries.begin(), m_Entries.end(), [w](SEntry const& e) { return e.window == w; }))
                taken.push_back(LargestFrame(w));
        std::vector<SEntry*> placed;
        for (SEntry& e : m_Entries) {
            e.frame.reset();
            if (OperatorPlaced(e.kind)) {
                e.frame = LargestFrame(e.window);
                taken.push_back(*e.frame);
            } else {
                placed.push_back(&e);
            }
        }
        if (!home)
            return;
        std::stable_sort(placed.begin(), placed.end(), [](SEntry const* a, SEntry const* b) { return a->kind < b->kind; });
        for (SEntry* e : placed) {
            QSize const size = LargestFrame(e->window).size();
            e->frame = CFloatingPalette::FirstFrame(size, home->frame, home->barBottom, home->screen, e->kind, taken,
                                                    e->window->frameGeometry().size());
            taken.push_back(*e->frame);
        }
    }

    std::vector<SEntry> m_Entries;
    bool m_Holding = false;
    QPointer<QWindow> m_Handle; // the main window's, watched until exposed
};

} // namespace

void PlaceBesideMainWindow(fw::FloatingWindow* window, int kind)
{
    QWidget* main = fw::HomeWindow();
    CStartPlaces* start = main != nullptr ? CStartPlaces::Find(main) : nullptr;
    if (OperatorPlaced(kind)) {
        // The operator's place, restored as it was left.
        if (start != nullptr)
            start->Take(window);
        return;
    }
    if (main == nullptr || main == window || !main->isVisible())
        return;
    std::optional<SHome> const home = HomeOf(main);
    if (!home)
        return;
    // The palettes already on screen keep their places, and so do those of
    // the start still to come; this one goes beside them.
    std::vector<QRect> taken = FloatingFramesShown(window, main);
    std::optional<QPoint> const planned = start != nullptr ? start->Take(window) : std::nullopt;
    if (start != nullptr)
        for (QRect const& r : start->Pending(window))
            taken.push_back(r);
    // At its largest, as the others are taken, where a place fits that;
    // else as it is.
    QSize const size = LargestFrame(window).size();
    auto free = [&](QRect const& r) {
        return home->screen.contains(r) &&
               std::none_of(taken.begin(), taken.end(), [&](QRect const& t) { return t.intersects(r); });
    };
    QPoint place;
    if (planned && free(QRect(*planned, size)))
        place = *planned;
    else
        place = CFloatingPalette::FirstPlace(size, home->frame, home->barBottom, home->screen, kind, taken,
                                             window->frameGeometry().size());
    QRect bounds = window->geometry();
    bounds.moveTopLeft(bounds.topLeft() + (place - window->frameGeometry().topLeft()));
    // Placed by the program: nothing is written into the window layout.
    window->SetBoundsByProgram(bounds);
}

bool HoldUntilMainWindowShows(fw::FloatingWindow* window, int kind, bool visible)
{
    QWidget* main = fw::HomeWindow();
    if (main == nullptr || main == window)
        return false;
    if (!visible) {
        if (CStartPlaces* start = CStartPlaces::Find(main))
            start->Release(window);
        return false;
    }
    // (Held until the main window is on screen, which comes after its show.)
    CStartPlaces* start = CStartPlaces::Find(main);
    if (start == nullptr || !start->Holding() || window->isVisible())
        return false;
    start->Hold(window, kind);
    return true;
}

void HoldPalettesUntilMainWindowShows()
{
    QWidget* main = fw::HomeWindow();
    if (main != nullptr && !main->isVisible())
        CStartPlaces::Of(main)->StartHolding();
}

void ExpectPalettesAtStart(std::vector<std::pair<fw::FloatingWindow*, int>> const& palettes)
{
    QWidget* main = fw::HomeWindow();
    if (main == nullptr)
        return;
    for (auto const& [window, kind] : palettes)
        if (window != nullptr && window != main)
            CStartPlaces::Of(main)->Expect(window, kind);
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

// ---- CFTolWindow --------------------------------------------------------------------------

bool CFTolWindow::ReadOutShown() const
{
    fw::Pane* area = fw::FindPaneByID(const_cast<CFTolWindow*>(this), kReadOutPane);
    return area != nullptr && area->GetFrameBinding().bottom;
}

void CFTolWindow::ShowReadOut(bool measuring)
{
    auto* area = fw::GetPane<fw::Pane>(this, kReadOutPane);
    fw::FrameBinding b = area->GetFrameBinding();
    int const h = area->Frame().height();
    // Bound to the bottom while shown, the area follows a resize by the
    // operator; unbound, it waits below the tool row at its own height.
    if (measuring && !b.bottom) {
        SetMinMaxSize(QSize(0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        ResizeFrameBy(0, h, true);
        b.bottom = true;
        area->SetFrameBinding(b);
    } else if (!measuring && b.bottom) {
        b.bottom = false;
        area->SetFrameBinding(b);
        ResizeFrameBy(0, -h, true);
        QSize const fixed = size();
        SetMinMaxSize(fixed, fixed);
    }
}

QSize CFTolWindow::LargestFrameSize() const
{
    QSize size = CFloatingPalette::LargestFrameSize();
    if (!ReadOutShown())
        if (fw::Pane* area = fw::FindPaneByID(const_cast<CFTolWindow*>(this), kReadOutPane))
            size.rheight() += area->Frame().height();
    return size;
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
    : CFloatingPalette(info, super, 6400, 6, false, {{40, 30}})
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
