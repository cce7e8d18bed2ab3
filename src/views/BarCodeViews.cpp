#include "views/BarCodeViews.h"

#include "foundation/NumberFormat.h"
#include "measure/barcode/BarCodeCD39.h"
#include "measure/barcode/BarCodeCodabar.h"
#include "measure/barcode/BarCodeHIBC.h"
#include "measure/barcode/BarCodeResult.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"

#include <QFontMetrics>

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr int kPaneDeviation = 10;
constexpr int kPaneUnit = 11;
constexpr int kPaneMagnification = 12;

// A digit value as its character; anything that is no digit shows as '?'.
char DigitChar(int v)
{
    return v >= 0 && v <= 9 ? char('0' + v) : '?';
}

// Digits a..b of the digits layout (32-bit integers).
std::string IntDigits(CUIBarCode const* r, int a, int b)
{
    std::string s;
    for (int i = a; i <= b; ++i)
        s += DigitChar(r->GetDigit(i));
    return s;
}

// Digits a..b of a layout of one byte per digit value.
std::string ByteDigits(unsigned char const* data, int a, int b)
{
    std::string s;
    for (int i = a; i <= b; ++i)
        s += DigitChar(data[i]);
    return s;
}

std::string OneDigit(int v)
{
    return v < 0 ? std::string("-") : std::string(1, DigitChar(v));
}

// A whole number in the grouped format, "-" for none.
std::string Grouped(int v)
{
    if (v == -1)
        return "-";
    char buf[64];
    FormatLocalInteger(buf, v);
    return buf;
}

// The character with that code, "-" for none.
std::string CodeChar(int code)
{
    if (code < 0)
        return "-";
    if (code == 0)
        return {};
    char buf[3] = {};
    int n = EncodeBarCodeChar(code, buf);
    return n > 0 ? std::string(buf, size_t(n)) : std::string("?");
}

// A length read from the data area, clamped to [0, limit] and to what the
// area holds from offset.
int ClampLength(int length, int offset, int limit)
{
    int room = kBarCodeSymbolDataSize - offset;
    return std::clamp(length, 0, std::min(limit, room));
}

// At most n bytes from offset, ending at the first zero byte.
std::string AreaText(CUIBarCode const* r, int offset, int n)
{
    char const* p = reinterpret_cast<char const*>(r->GetSymbolData()) + offset;
    n = ClampLength(n, offset, n);
    return std::string(p, strnlen(p, size_t(n)));
}

} // namespace

void CBarCodeView::SetPanel(fw::MultiPanelView* multiPanel, int n)
{
    m_PanelNumber = n;
    m_MultiPanel = multiPanel;
    m_Panel = multiPanel != nullptr ? multiPanel->GetPanel(n) : nullptr;
}

void CBarCodeView::DisplayBarCode(CUIBarCode* result, char* unitLabel)
{
    if (result == nullptr || !result->valid)
        return;
    CUIBarCode const* r = result;
    char buf[64];
    FormatLocalDecimal4(buf, r->gain);
    SetText(kPaneDeviation, buf);
    SetText(kPaneUnit, unitLabel != nullptr ? unitLabel : "");
    SetText(kPaneMagnification, std::to_string(r->magnification));
    ShowSymbolData(r);
}

void CBarCodeView::DisplayNoBarCode()
{
    ClearTexts({kPaneDeviation, kPaneMagnification});
    ClearSymbolData();
}

void CBarCodeView::Hide()
{
    if (m_Panel != nullptr)
        m_Panel->Hide();
}

void CBarCodeView::Show()
{
    if (m_Panel != nullptr)
        m_Panel->Show();
}

void CBarCodeView::SetText(int paneID, std::string const& text) const
{
    if (m_Panel == nullptr)
        throw fw::Error(fw::err_NilPointer, "the barcode view has no panel");
    auto* pane = fw::GetPane<fw::StaticText>(m_Panel, paneID);
    // Data too long for its line keeps its end, where two symbols of one
    // series differ (the serial number, the check character).
    pane->SetElideMode(Qt::ElideLeft);
    pane->SetText(text);
}

void CBarCodeView::ClearTexts(std::initializer_list<int> paneIDs) const
{
    for (int id : paneIDs)
        SetText(id, "-");
}

void CBarCodeView::SetTextView(int paneID, std::string const& text, bool scroll) const
{
    if (m_Panel == nullptr)
        throw fw::Error(fw::err_NilPointer, "the barcode view has no panel");
    auto* view = fw::GetPane<fw::TextEditView>(m_Panel, paneID);
    if (scroll)
        view->ScrollToTopLeft();
    // The returns of the text end its lines on screen.
    std::string shown = text;
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    view->SetText(shown);
}

// ---- EAN-13, ISBN, JAN, UPC-A ----------------------------------------------

void CBarCode01View::ShowSymbolData(CUIBarCode const* r)
{
    if (r->type == kBarCodeUPCA)
        SetText(20, std::string(1, DigitChar(r->GetDigit(1))) + " ");
    else if (r->type == kBarCodeISBN)
        SetText(20, IntDigits(r, 0, 2));
    else
        SetText(20, IntDigits(r, 0, 1));
    SetText(21, r->type == kBarCodeISBN ? IntDigits(r, 3, 6) : IntDigits(r, 2, 6));
    SetText(22, IntDigits(r, 7, 11));
    SetText(13, OneDigit(r->checkRead));
    SetText(14, OneDigit(r->checkComputed));
}

void CBarCode01View::ClearSymbolData()
{
    ClearTexts({20, 21, 22, 13, 14});
}

// ---- ITF-14 -----------------------------------------------------------------

void CBarCode02View::ShowSymbolData(CUIBarCode const* r)
{
    SetText(20, IntDigits(r, 0, 0));
    SetText(21, IntDigits(r, 1, 2));
    SetText(22, IntDigits(r, 3, 7));
    SetText(23, IntDigits(r, 8, 12));
    SetText(13, OneDigit(r->checkRead));
    SetText(14, OneDigit(r->checkComputed));
}

void CBarCode02View::ClearSymbolData()
{
    ClearTexts({20, 21, 22, 23, 13, 14});
}

// ---- EAN-8 ------------------------------------------------------------------

void CBarCode03View::ShowSymbolData(CUIBarCode const* r)
{
    SetText(20, IntDigits(r, 0, 1));
    SetText(21, IntDigits(r, 2, 6));
    SetText(13, OneDigit(r->checkRead));
    SetText(14, OneDigit(r->checkComputed));
}

void CBarCode03View::ClearSymbolData()
{
    ClearTexts({20, 21, 13, 14});
}

// ---- UPC-E ------------------------------------------------------------------
// Digits layout: 0 the expansion digit, 1 the number system, 2 the count m,
// from 3 the manufacturer digits, 8 the count n, from 9 the product digits.

void CBarCode04View::ShowSymbolData(CUIBarCode const* r)
{
    int expansion = r->GetDigit(0);
    SetText(20, std::string(1, DigitChar(r->GetDigit(1))));
    int m = ClampLength(r->GetDigit(2), 12, (kBarCodeSymbolDataSize - 12) / 4);
    std::string maker = m > 0 ? IntDigits(r, 3, 3 + m - 1) : std::string();
    if (expansion >= 0 && expansion <= 2)
        maker += std::string("(") + DigitChar(expansion) + "00)";
    else if (expansion == 3)
        maker += "(00)";
    else if (expansion == 4)
        maker += "(0)";
    SetText(21, maker);
    int n = ClampLength(r->GetDigit(8), 36, (kBarCodeSymbolDataSize - 36) / 4);
    SetText(22, n > 0 ? IntDigits(r, 9, 9 + n - 1) : std::string());
    SetText(23, expansion >= 0 && expansion <= 4 ? std::string(1, DigitChar(expansion)) : std::string(" "));
    SetText(13, OneDigit(r->checkRead));
    SetText(14, OneDigit(r->checkComputed));
}

void CBarCode04View::ClearSymbolData()
{
    ClearTexts({20, 21, 22, 23, 13, 14});
}

// ---- One text, in the pane that fits it --------------------------------------

namespace {

// Shows text in the first of the panes 20 to 24 whose frame is wider than the
// text in the pane's own font and hides the others. A text wider than every
// pane goes into the widest one, which draws it shortened at its start (its
// end is where two symbols of one series differ) and shows it whole in its
// help tag.
void ShowFittingText(fw::View* panel, std::string const& text)
{
    if (panel == nullptr)
        throw fw::Error(fw::err_NilPointer, "the barcode view has no panel");
    fw::StaticText* panes[5];
    for (int k = 0; k < 5; ++k)
        panes[k] = fw::GetPane<fw::StaticText>(panel, 20 + k);
    QString q = QString::fromUtf8(text.data(), qsizetype(text.size()));
    fw::StaticText* chosen = nullptr;
    for (fw::StaticText* p : panes)
        if (chosen == nullptr && p->Frame().width() > QFontMetrics(p->font()).horizontalAdvance(q))
            chosen = p;
    if (chosen == nullptr)
        for (fw::StaticText* p : panes)
            if (chosen == nullptr || p->Frame().width() > chosen->Frame().width())
                chosen = p;
    for (fw::StaticText* p : panes) {
        if (p != chosen) {
            p->Hide();
            continue;
        }
        p->SetElideMode(Qt::ElideLeft);
        p->SetText(text);
        p->Show();
    }
}

} // namespace

void CBarCode05View::ShowSymbolData(CUIBarCode const* r)
{
    int length = ClampLength(r->GetTextLength(), 4, kBarCodeTextSize);
    ShowFittingText(GetPanel(), std::string(r->GetText(), size_t(length)));
    SetText(13, Grouped(r->checkRead));
    SetText(14, Grouped(r->checkComputed));
}

void CBarCode05View::ClearSymbolData()
{
    ShowFittingText(GetPanel(), "-");
    ClearTexts({13, 14});
}

// ---- ITF-16: one byte per digit ----------------------------------------------

void CBarCode06View::ShowSymbolData(CUIBarCode const* r)
{
    unsigned char const* d = r->GetSymbolData();
    SetText(20, ByteDigits(d, 0, 0));
    SetText(24, ByteDigits(d, 1, 2));
    SetText(21, ByteDigits(d, 3, 4));
    SetText(22, ByteDigits(d, 5, 9));
    SetText(23, ByteDigits(d, 10, 14));
    SetText(13, OneDigit(r->checkRead));
    SetText(14, OneDigit(r->checkComputed));
}

void CBarCode06View::ClearSymbolData()
{
    ClearTexts({20, 24, 21, 22, 23, 13, 14});
}

// ---- Code 32 and PZN: two texts ----------------------------------------------

namespace {

int CutTwoTextLength(int length)
{
    return length > 49 ? 48 : length;
}

} // namespace

void CBarCode07View::ShowSymbolData(CUIBarCode const* r)
{
    int first = CutTwoTextLength(r->GetSymbolInt(kBarCodePrefixLengthOffset));
    int second = CutTwoTextLength(r->GetSymbolInt(kBarCodeNumberLengthOffset));
    SetText(20, AreaText(r, kBarCodePrefixTextOffset, ClampLength(first, kBarCodePrefixTextOffset, first)));
    SetText(21, AreaText(r, kBarCodeNumberTextOffset, ClampLength(second, kBarCodeNumberTextOffset, second)));
    SetText(13, Grouped(r->checkRead));
    SetText(14, Grouped(r->checkComputed));
}

void CBarCode07View::ClearSymbolData()
{
    ClearTexts({20, 21, 13, 14});
}

// ---- MSI: a count, then one byte per digit ------------------------------------

void CBarCode08View::ShowSymbolData(CUIBarCode const* r)
{
    int n = ClampLength(r->GetSymbolInt(0), 4, kBarCodeTextSize);
    SetText(20, n > 0 ? ByteDigits(r->GetSymbolData() + 4, 0, n - 1) : std::string());
    SetText(13, Grouped(r->checkRead));
    SetText(14, Grouped(r->checkComputed));
    SetText(15, Grouped(r->secondCheckRead));
    SetText(16, Grouped(r->secondCheckComputed));
}

void CBarCode08View::ClearSymbolData()
{
    ClearTexts({20, 13, 14, 15, 16});
}

// ---- GS1 and HIBC data: the pairs ---------------------------------------------

bool BuildBarCodeNameValueText(CUIBarCode const& result, std::string* text)
{
    try {
        std::string separator = ":\r   -> ";
        std::string built;
        for (int i = 0; i < result.pairs.GetCount(); ++i) {
            CBarCodeNVPair const& pair = result.pairs[i];
            built.append(pair.name, strnlen(pair.name, kBarCodeFieldSize));
            built += separator;
            built.append(pair.value, strnlen(pair.value, kBarCodeFieldSize));
            built += '\r';
        }
        *text = std::move(built);
        return true;
    } catch (std::bad_alloc const&) {
        return false;
    }
}

void CBarCode09View::ShowSymbolData(CUIBarCode const* r)
{
    std::string text;
    if (BuildBarCodeNameValueText(*r, &text))
        SetTextView(20, text, true);
}

void CBarCode09View::ClearSymbolData()
{
    SetTextView(20, "-", true);
}

// ---- HIBC secondary data --------------------------------------------------------

namespace {

std::string OrDash(std::string s)
{
    return s.empty() ? std::string("-") : s;
}

} // namespace

void CBarCode10View::ShowSymbolData(CUIBarCode const* r)
{
    SetText(20, OrDash(AreaText(r, kHIBCQuantityOffset, kHIBCDateOffset - kHIBCQuantityOffset)));
    SetText(21, AreaText(r, kHIBCDateOffset, kHIBCLotOffset - kHIBCDateOffset));
    SetText(23, OrDash(AreaText(r, kHIBCLotOffset, kHIBCLinkOffset - kHIBCLotOffset)));
    SetText(22, CodeChar(r->GetSymbolData()[kHIBCLinkOffset]));
    SetText(13, CodeChar(r->checkComputed));
    SetText(14, CodeChar(r->checkRead));
}

void CBarCode10View::ClearSymbolData()
{
    ClearTexts({20, 21, 23, 22, 13, 14});
}

// ---- HIBC primary data ----------------------------------------------------------

void CBarCode11View::ShowSymbolData(CUIBarCode const* r)
{
    SetText(20, AreaText(r, kHIBCLabelerOffset, kHIBCProductOffset - kHIBCLabelerOffset));
    SetText(22, AreaText(r, kHIBCProductOffset, kHIBCUnitOffset - kHIBCProductOffset));
    SetText(21, CodeChar(r->GetSymbolData()[kHIBCUnitOffset]));
    SetText(13, CodeChar(r->checkComputed));
    SetText(14, CodeChar(r->checkRead));
}

void CBarCode11View::ClearSymbolData()
{
    ClearTexts({20, 22, 21, 13, 14});
}

// ---- Codabar --------------------------------------------------------------------

void CBarCode12View::ShowSymbolData(CUIBarCode const* r)
{
    // The cut applies to what is shown; the record stays the reader's.
    constexpr int kShownChars = 244;
    int n = ClampLength(CBarCodeCodabar::GetTextLength(*r), kCodabarTextOffset, kShownChars);
    SetText(20, CodeChar(static_cast<unsigned char>(CBarCodeCodabar::GetStartChar(*r))));
    SetText(22, CodeChar(static_cast<unsigned char>(CBarCodeCodabar::GetStopChar(*r))));
    SetText(21, std::string(CBarCodeCodabar::GetText(*r), size_t(n)));
}

void CBarCode12View::ClearSymbolData()
{
    ClearTexts({20, 22, 21});
}

// ---- Laetus Pharmacode ------------------------------------------------------------

void CBarCode13View::ShowSymbolData(CUIBarCode const* r)
{
    if (r->type != kBarCodePharmacode)
        return;
    SetText(20, std::to_string(r->GetSymbolInt(0)));
    SetText(21, std::to_string(r->GetSymbolInt(4)));
}

void CBarCode13View::ClearSymbolData()
{
    ClearTexts({20, 21});
}

// ---- DataMatrix -------------------------------------------------------------------

void CBarCode14View::ShowSymbolData(CUIBarCode const* r)
{
    int length = ClampLength(r->GetTextLength(), 4, kBarCodeTextSize);
    SetTextView(20, std::string(r->GetText(), size_t(length)), false);
}

void CBarCode14View::ClearSymbolData()
{
    SetTextView(20, "-", false);
}
