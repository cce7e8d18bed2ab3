// CToolsView: the measurement read-out palette (pane 1 of the tools window,
// layout 18000). The core CToolsBase measures, converts and decides what
// changed; this view places the texts in the panes of pane 10's panels,
// switches panels, and turns its controls into calls on the core. The
// barcode reader's results are shown through the fourteen barcode result
// views, the read-outs of more than four separations through the scrolling
// panels CNDenView and CNScnView.
#pragma once

#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/View.h"
#include "viewmodel/ToolsBase.h"
#include "views/BarCodeViews.h"

#include <array>

namespace fw {
class MultiPanelView;
}

class CToolsView : public CToolsBase, public fw::View, public fw::Commander, public fw::Listener {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("TOOL");
    static constexpr int kLayoutID = 18000;

    // Panels of pane 10.
    enum {
        kPanelObject1D = 1,
        kPanelObject2D = 2,
        kPanelScreenManual = 3,
        kPanelScreenAuto = 4,
        kPanelScreenAutoMany = 5,
        kPanelColor = 6,
        kPanelDensity = 7,
        kPanelDensityMany = 8,
        kPanelBarCode = 9,
        kPanelSurfacePattern = 10
    };
    // Panes and the messages of the controls (each sends its pane ID).
    enum {
        kPanePanels = 10,
        kPaneBarCodePopup = 701,
        kPaneBarCodePanels = 702,
        kPaneNoBarCode = 703,
        kPaneScale = 551,
        kPaneWidth = 552,
        kPaneHeight = 553,
        kPanePatternText = 554
    };

    explicit CToolsView(fw::PaneInfo const& info = {}, QWidget* parent = nullptr, fw::Commander* super = nullptr);
    ~CToolsView() override;

    // Once, right after the window is built: the panels, the barcode views'
    // panels, and the barcode types registered with the reader.
    void InitBarCodeViews();

    // ---- The core's callbacks ----
    bool UIVisible() override;
    bool UIActive() override;
    void UIShowObject1D(char* length, char* angle, char* unit, int kind, int units) override;
    void UIShowObject2D(char* width, char* height, char* unit, int kind, int units) override;
    void UIShowScreenManual(char* ruling, char* angle, char* lineUnit, int kind) override;
    void UIShowScreenAuto(void* results, char* lineUnit) override;
    void UIShowColor(float const* values, char const* swatch, char* unit, int levels) override;
    void UIShowDensity(void* results, char* unit, int levels) override;
    void UIShowBarCodes() override;
    void UIShowSurfacePattern(char* text) override;

    void ListenToMessage(fw::MessageT message, void* param) override;

    // Unit codes of the units buttons' items 1 to 5, and back (0 for a code
    // no item shows).
    static int UnitOfMenuItem(int item);
    static int MenuItemOfUnit(int units);

    // For the tests and the shell.
    CBarCodeView* GetBarCodeView(int k) { return k >= 1 && k <= 14 ? m_BarCodeViews[size_t(k - 1)] : nullptr; }
    CBarCodeDisplay* GetShownBarCodeView() const { return m_ShownBarCode; }
    bool RemembersBarCode() const { return m_RememberBarCode; }

protected:
    // Asks the application core to measure again after a surface pattern change.
    virtual void RequestMeasurement();

private:
    fw::MultiPanelView* Panels();
    fw::View* CurrentPanel();
    void ShowPanel(int n);
    // Listens to the control with that pane ID in the current panel.
    void ListenTo(int paneID);
    // The row rules shared by the object and manual-screen panels; write(o)
    // fills the row of offset o (0 or 10).
    template <class Write>
    void WriteRows(int base, int kind, bool objectPanel, Write write);
    void SetUnitsButton(int paneID, int units);
    void SetObject1DTexts(char* length, char* angle, char* unit, int offset);
    void SetObject2DTexts(char* width, char* height, char* unit, int offset);
    void SetScreenManualTexts(char* ruling, char* angle, char* lineUnit, int offset);
    void SelectBarCode();
    void SurfacePatternChanged();

    CBarCode01View m_BarCode01;
    CBarCode02View m_BarCode02;
    CBarCode03View m_BarCode03;
    CBarCode04View m_BarCode04;
    CBarCode05View m_BarCode05;
    CBarCode06View m_BarCode06;
    CBarCode07View m_BarCode07;
    CBarCode08View m_BarCode08;
    CBarCode09View m_BarCode09;
    CBarCode10View m_BarCode10;
    CBarCode11View m_BarCode11;
    CBarCode12View m_BarCode12;
    CBarCode13View m_BarCode13;
    CBarCode14View m_BarCode14;
    std::array<CBarCodeView*, 14> m_BarCodeViews;
    bool m_RememberBarCode = true;
    CBarCodeDisplay* m_ShownBarCode = nullptr;
};

// The class ID of the tools window's layout root.
constexpr fw::ClassIDT kToolsWindowClassID = fw::FourCharCode("FTOL");

// Registers the palette's pane classes ('TOOL', 'NDEN', 'NSCN') for layouts.
void RegisterToolsPaletteClasses();
