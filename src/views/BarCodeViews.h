// The barcode result views of the tools palette: one object per family of
// symbologies, each bound to its panel of the barcode multi-panel view (pane
// 702). The barcode manager asks a view to show a decoded result, or to show
// placeholders when nothing was decoded; the palette shows and hides the
// panels. The views read the manager's records and never write into them.
#pragma once

#include "measure/barcode/BarCodeDisplay.h"

#include <initializer_list>
#include <string>

class CUIBarCode;

namespace fw {
class MultiPanelView;
class View;
} // namespace fw

class CBarCodeView : public CBarCodeDisplay {
public:
    CBarCodeView() = default;
    ~CBarCodeView() override = default;
    CBarCodeView(CBarCodeView const&) = delete;
    CBarCodeView& operator=(CBarCodeView const&) = delete;

    // Binds the view to panel n of the multi-panel view.
    void SetPanel(fw::MultiPanelView* multiPanel, int n);
    int GetPanelNumber() const { return m_PanelNumber; }
    fw::View* GetPanel() const { return m_Panel; }

    // The common figures (panes 10, 11, 12), then the family's data. A result
    // that is not decoded changes nothing.
    void DisplayBarCode(CUIBarCode* result, char* unitLabel) override;
    // "-" in panes 10 and 12 (11 keeps its unit), then the family's clearing.
    void DisplayNoBarCode() override;
    void Hide() override;
    void Show() override;

protected:
    virtual void ShowSymbolData(CUIBarCode const* result) = 0;
    virtual void ClearSymbolData() = 0;

    // The static text of the panel with that pane ID (throws when missing).
    void SetText(int paneID, std::string const& text) const;
    void ClearTexts(std::initializer_list<int> paneIDs) const;
    void SetTextView(int paneID, std::string const& text, bool scroll) const;

private:
    int m_PanelNumber = 0;
    fw::View* m_Panel = nullptr;
    fw::MultiPanelView* m_MultiPanel = nullptr;
};

#define QV_BARCODE_VIEW(name)                                                                                          \
    class name : public CBarCodeView {                                                                                 \
    protected:                                                                                                         \
        void ShowSymbolData(CUIBarCode const* result) override;                                                        \
        void ClearSymbolData() override;                                                                               \
    };

// EAN-13, ISBN, JAN, UPC-A.
QV_BARCODE_VIEW(CBarCode01View)
// ITF-14.
QV_BARCODE_VIEW(CBarCode02View)
// EAN-8.
QV_BARCODE_VIEW(CBarCode03View)
// UPC-E.
QV_BARCODE_VIEW(CBarCode04View)
// The one-text symbologies: GS1-128, HIBC-39, HIBC-128, 2 of 5, Code 128, Code 39.
QV_BARCODE_VIEW(CBarCode05View)
// ITF-16.
QV_BARCODE_VIEW(CBarCode06View)
// Code 32 and PZN.
QV_BARCODE_VIEW(CBarCode07View)
// MSI.
QV_BARCODE_VIEW(CBarCode08View)
// GS1 and HIBC data: the name/value pairs.
QV_BARCODE_VIEW(CBarCode09View)
// HIBC secondary data.
QV_BARCODE_VIEW(CBarCode10View)
// HIBC primary data.
QV_BARCODE_VIEW(CBarCode11View)
// Codabar.
QV_BARCODE_VIEW(CBarCode12View)
// Laetus Pharmacode.
QV_BARCODE_VIEW(CBarCode13View)
// DataMatrix.
QV_BARCODE_VIEW(CBarCode14View)

#undef QV_BARCODE_VIEW

// The name/value text of the pairs: name, ":", a return, "   -> ", the value
// and a return, per pair. False (text untouched) when memory runs out.
bool BuildBarCodeNameValueText(CUIBarCode const& result, std::string* text);

