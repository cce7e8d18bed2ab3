// The palettes beside the main window: tools, magnifier, dot gain, duplex,
// selection, tone curve, separations, spectral data and light source. Each
// is a floating window that is never closed for good: its close box and a
// double click on its caption send the window's toggle command up its
// command chain (the application hides it and keeps its visibility in step),
// and every move or resize by the operator is written into the user's window
// layout under the window's kind, so that it opens in the same place next
// time. Nothing is written while gWindowLayout is null (a restore, a
// full-screen move).
#pragma once

#include "dialogs/SelectionDialogs.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/FloatingWindow.h"
#include "platform/ui/Layout.h"

#include <functional>
#include <utility>
#include <vector>

// A section of a palette: a panel the operator shows and hides by its
// disclosure triangle, the window growing and shrinking by its height.
struct SPaletteSection {
    fw::PaneIDT panel;
    fw::PaneIDT triangle;
};

class CFloatingPalette : public fw::FloatingWindow {
public:
    // keepsSize: the window's size is saved with its position. sections:
    // the palette's sections, top to bottom.
    CFloatingPalette(fw::PaneInfo const& info, fw::Commander* super, fw::CommandT toggleCommand, int windowKind,
                     bool keepsSize, std::vector<SPaletteSection> sections = {});

    fw::CommandT ToggleCommand() const { return m_Toggle; }
    int WindowKind() const { return m_Kind; }
    bool KeepsSize() const { return m_KeepsSize; }

    void AttemptClose() override;
    void CaptionDoubleClicked(fw::MouseDown const& md) override;
    void BoundsChangedByOperator(QRect const& bounds) override;
    // Held back while the main window is not up (HoldUntilMainWindowShows).
    void setVisible(bool visible) override;

    // Where a palette with no remembered place first shows, given the main
    // window's frame, the bottom of its menu bar and the screen's available
    // area (all global): beside the main window on its right when the
    // screen has room there, else inside it below the bar and the tool
    // strip at its right edge; each kind a step down and left of the last.
    // Every place is whole on the screen (a main window wider than the
    // screen puts the stepped place past its right edge: it comes back onto
    // the screen). Where that place would cover a palette already on screen
    // (`taken`, frames) or the main window's menu bar, the nearest free
    // place is taken: outside the main window first, then highest, then
    // nearest. A palette taller than the screen below the bar keeps clear
    // of the bar all the same.
    //
    // `palette` is its size at its largest; where no free place fits that,
    // a free place for its present size (`present`, when given) is taken,
    // and only where neither fits, the stepped place on the screen.
    static QPoint FirstPlace(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
                             std::vector<QRect> const& taken = {}, QSize present = QSize());
    // The same, with the size the place was found for (the largest, or the
    // present size where only that fits); the stepped place goes with the
    // largest.
    static QRect FirstFrame(QSize palette, QRect main, int menuBarBottom, QRect screen, int kind,
                            std::vector<QRect> const& taken = {}, QSize present = QSize());

    // The size its layout gives it (empty when built without one).
    QSize LayoutSize() const { return m_LayoutSize; }
    // A frame stored by an earlier run, as it comes back: its place as
    // stored, its size no smaller than the layout's in either direction (a
    // thinner frame, however it came to be stored, is a strip the operator
    // cannot use).
    QRect RestoredFrame(QRect stored) const;

    // The frame size it takes at its largest while the operator works: as
    // it is, grown by every section hidden now. A palette is placed for
    // that size, so that it covers no other when it grows in place (its
    // top left stays).
    virtual QSize LargestFrameSize() const;

    // The sections shown now, kept for the next start: the window's height
    // with them, stored as its size in the window layout (a palette that
    // keeps no size of its own leaves that field to them).
    void KeepSections();
    // Shows the sections as they were kept: those whose heights, hidden,
    // take the window from its height with every section shown to the
    // stored height (one set of them only; another height changes
    // nothing). The panes below a section follow the window's bottom edge,
    // its top left stays, and each triangle shows its section's state.
    void RestoreSections(int storedHeight);

protected:
    // A close asked of the window system goes the way of the close box.
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void SendToggle();

    fw::CommandT m_Toggle;
    int m_Kind;
    bool m_KeepsSize;
    void ShowSection(SPaletteSection const& section, bool show);

    std::vector<SPaletteSection> m_Sections;
    QSize m_LayoutSize;
};

// The frame a floating window takes at its largest, at its place now (a
// palette's LargestFrameSize; any other floating window as it is).
QRect LargestFrame(QWidget const* window);

// Places a floating window that is about to show by the palettes'
// first-place rule (FirstPlace), beside the main window (the home window)
// and clear of its menu bar, of the floating windows on screen now and of
// the places kept for the palettes of the start still to come, unless its
// window kind has a place in the window layout (one the operator gave it,
// now or in an earlier run). A palette of the start takes the place kept
// for it at its first show, when that is still free.
void PlaceBesideMainWindow(fw::FloatingWindow* window, int kind);

// From now until the main window first shows (called as a start's session
// begins, before it shows the palettes left open at the last quit), a
// palette asked to show is held back, not mapped, and shows once the main
// window is on screen (the window system reports it exposed, after it is
// mapped), at the place then worked out for it: no palette is seen at a
// place it leaves at once, nor over the main window's bar, nor before the
// main window.
void HoldPalettesUntilMainWindowShows();
// A floating window's show or hide, asked meanwhile: true when it is held
// back (its own show does not go on); asked to hide, it stays hidden then.
bool HoldUntilMainWindowShows(fw::FloatingWindow* window, int kind, bool visible);

// The palettes (window and window kind) the start now under way opens
// with the main window or soon after it, those left open at the last quit:
// once the main window is on screen, each is given a place apart from all
// the others and from the floating windows on screen, each at its largest
// (a place the operator gave one stands; the others go around it by the
// first-place rule), which it takes at its first show. Called before the
// main window first shows.
void ExpectPalettesAtStart(std::vector<std::pair<fw::FloatingWindow*, int>> const& palettes);

// The window kinds (records of the window layout) and toggle commands. The
// dot-gain, tone-curve, spectral and light-source windows open and close
// their sections (panels 40, 60 and 80) by their disclosure triangles (30,
// 51 and 71), the selection window its panel 40 by triangle 30.
inline std::vector<SPaletteSection> const kThreeSections = {{40, 30}, {60, 51}, {80, 71}};

// The tools window opens as its tool row alone; a measuring tool chosen
// grows it down by its read-out area (pane 10), which the palette's view
// fills.
class CFTolWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FTOL");
    static constexpr int kLayoutID = 18000;
    static constexpr fw::PaneIDT kReadOutPane = 10;
    explicit CFTolWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32515, 2, true) {}

    // The read-out area shown below the tool row (a measuring tool is on)
    // or not; the window grows or shrinks by its height, its top left kept,
    // and is held at its size without it.
    void ShowReadOut(bool measuring);
    bool ReadOutShown() const;
    // With the read-out shown.
    QSize LargestFrameSize() const override;
};

class CFMagWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FMAG");
    static constexpr int kLayoutID = 6100;
    explicit CFMagWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32517, 3, false) {}
};

class CFDotWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FDOT");
    static constexpr int kLayoutID = 6000;
    explicit CFDotWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32516, 4, false, kThreeSections) {}
};

class CFDupWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FDUP");
    static constexpr int kLayoutID = 6300;
    explicit CFDupWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32519, 5, true) {}
};

class CFTonWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FTON");
    static constexpr int kLayoutID = 6600;
    explicit CFTonWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32521, 7, false, kThreeSections) {}
};

// The separations window gives its table (pane 22) the widths of the
// table's sub-panes 23 and 24 as its swatch and check-box columns.
class CFSepWindow : public CFloatingPalette, public fw::LayoutFinish {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FSEP");
    static constexpr int kLayoutID = 1300;
    explicit CFSepWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32523, 8, true) {}
    void FinishCreateSelf() override;
};

class CSpectralWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FSPE");
    static constexpr int kLayoutID = 9000;
    explicit CSpectralWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32529, 9, false, kThreeSections) {}
};

class CLightSourceWindow : public CFloatingPalette {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FLIG");
    static constexpr int kLayoutID = 9400;
    explicit CLightSourceWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr)
        : CFloatingPalette(info, super, 32530, 10, false, {{60, 51}, {80, 71}}) {}
};

// Where an edited selection goes (the core's SetSelectionBounds in the
// program): left, top, width, height in pixels and the two resolutions.
using SelectionBoundsSink = std::function<void(int left, int top, int width, int height, double xResolution,
                                               double yResolution)>;

// The selection window: the rectangle entry in a floating frame. Its
// controls are heard by the application, which hands the entry's messages
// (32580, 32583 to 32586) to ListenToMessage; every accepted edit moves the
// page view's selection.
class CFSelWindow : public CFloatingPalette, public fw::Listener, public fw::LayoutFinish, public CSelectionBaseDlg {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FSEL");
    static constexpr int kLayoutID = 6400;
    explicit CFSelWindow(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    void SetBoundsSink(SelectionBoundsSink sink) { m_Sink = std::move(sink); }

    void EditChanged() override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    void FinishCreateSelf() override;

protected:
    QWidget* SelectionRoot() const override { return const_cast<CFSelWindow*>(this); }

private:
    SelectionBoundsSink m_Sink;
};

// Registers the nine windows' classes and the crop dialog's for layouts
// (and plain stand-ins for the views inside them whose classes are not
// registered yet, so that every window can be built).
void RegisterFloatingWindowClasses();
