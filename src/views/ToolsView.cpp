/*
 * Shows measurements in the tools palette and turns its controls into settings. Each UIShow method
 * switches to its panel and writes the given texts and numbers into panes found by number;
 * ShowPanel has to come first, as CurrentPanel and ListenTo work on the panel shown at that
 * moment. Control messages return through ListenToMessage, which changes the hold state, the
 * units, the surface pattern or the shown barcode type. Where the code sets controls itself it
 * mostly stops listening, so that its own changes are not taken for the operator's.
 * InitBarCodeViews has to join the barcode views to their panels before barcodes are shown.
 */
#include "views/ToolsView.h"

#include "controls/ColorPanes.h"
#include "core/Quarryview.h"
#include "foundation/Translate.h"
#include "measure/barcode/BarCodeResult.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StdControls.h"
#include "viewmodel/RoamManager.h"
#include "viewmodel/ScreenAnalysis.h"
#include "views/ReadOutPanels.h"

#include <QApplication>
#include <QMenu>

#include <algorithm>

namespace {

// Items 1 to 5 of the units buttons.
constexpr int kUnitOfItem[5] = {0, 4, 1, 3, 2};

// Pixels of item n (from 1) of the width and height popups.
int PatternSide(int item)
{
    // Item 1 means 2 pixels, so a side of 1 cannot be chosen.
    return item + 1;
}

// A std::string must not be built from a null pointer; a missing text becomes an empty one and
// blanks its pane.
std::string Str(char const* s)
{
    return s != nullptr ? std::string(s) : std::string();
}

// Sets a control from data without its message reaching the palette.
class QuietListener {
public:
    // The earlier state is taken before listening stops. Used where the palette is already deaf,
    // the guard therefore leaves it deaf at the end.
    explicit QuietListener(fw::Listener& l) : m_Listener(l), m_Was(l.IsListening()) { l.StopListening(); }
    ~QuietListener()
    {
        if (m_Was)
            m_Listener.StartListening();
    }
    QuietListener(QuietListener const&) = delete;
    QuietListener& operator=(QuietListener const&) = delete;

private:
    fw::Listener& m_Listener;
    bool m_Was;
};

} // namespace

// The order of the array matters: entry k - 1 is joined to results panel k in InitBarCodeViews.
CToolsView::CToolsView(fw::PaneInfo const& info, QWidget* parent, fw::Commander* super)
    : fw::View(fw::WithClassID(info, class_ID), parent),
      fw::Commander(super),
      m_BarCodeViews{&m_BarCode01, &m_BarCode02, &m_BarCode03, &m_BarCode04, &m_BarCode05, &m_BarCode06, &m_BarCode07,
                     &m_BarCode08, &m_BarCode09, &m_BarCode10, &m_BarCode11, &m_BarCode12, &m_BarCode13, &m_BarCode14}
{
}

CToolsView::~CToolsView() = default;

// Item 2 gives unit 4 and item 5 gives unit 2. Failure is -1 because 0 is a real unit.
int CToolsView::UnitOfMenuItem(int item)
{
    return item >= 1 && item <= 5 ? kUnitOfItem[item - 1] : -1;
}

// The reverse search: unit 4 gives item 2. Here 0 can mean failure, as items count from 1.
int CToolsView::MenuItemOfUnit(int units)
{
    for (int i = 0; i < 5; ++i)
        if (kUnitOfItem[i] == units)
            return i + 1;
    return 0;
}

fw::MultiPanelView* CToolsView::Panels()
{
    return fw::GetPane<fw::MultiPanelView>(this, kPanePanels);
}

fw::View* CToolsView::CurrentPanel()
{
    fw::MultiPanelView* panels = Panels();
    fw::View* panel = panels->GetPanel(panels->GetCurrentIndex());
    // Callers use the result without a test, so a missing panel has to end here.
    if (panel == nullptr)
        throw fw::Error(fw::err_NilPointer, "the tools palette shows no panel");
    return panel;
}

void CToolsView::ShowPanel(int n)
{
    fw::MultiPanelView* panels = Panels();
    if (panels->GetCurrentIndex() == n)
        return;
    fw::View* old = panels->GetPanel(panels->GetCurrentIndex());
    // Taken before the switch; with no panel shown so far there is no size to hand on and the new
    // panel keeps its own.
    QSize oldSize = old != nullptr ? old->Frame().size() : QSize();
    if (!panels->SwitchToPanel(n))
        throw fw::Error(fw::err_NilPointer, "the tools palette has no panel " + std::to_string(n));
    // The new panel takes the size of the one it replaces.
    if (old != nullptr) {
        fw::View* now = panels->GetPanel(n);
        QSize size = now->Frame().size();
        // ResizeFrameBy takes differences: going from a panel of 200 by 300 to one of 180 by 250
        // adds 20 and 50.
        now->ResizeFrameBy(oldSize.width() - size.width(), oldSize.height() - size.height(), false);
    }
}

void CToolsView::ListenTo(int paneID)
{
    auto* control = fw::GetPane<fw::Control>(CurrentPanel(), paneID);
    // The UIShow methods come through here for each reading, so the test keeps the palette from
    // being added again and again.
    if (!control->HasListener(this))
        control->AddListener(this);
}

void CToolsView::InitBarCodeViews()
{
    fw::MultiPanelView* panels = Panels();
    panels->SwitchToPanel(1);
    fw::View* barCodePanel = panels->GetPanel(kPanelBarCode);
    if (barCodePanel == nullptr)
        throw fw::Error(fw::err_NilPointer, "the tools palette has no barcode panel");
    auto* results = fw::GetPane<fw::MultiPanelView>(barCodePanel, kPaneBarCodePanels);
    // All result panels start hidden and m_ShownBarCode null. SelectBarCode hides only the view it
    // showed before, so a panel left visible here would stay visible.
    for (int k = 1; k <= results->CountPanels(); ++k)
        results->GetPanel(k)->Hide();
    m_ShownBarCode = nullptr;
    for (int k = 1; k <= 14; ++k)
        m_BarCodeViews[size_t(k - 1)]->SetPanel(results, k);
    CBarCodeManager* manager = BarCodeManager();
    int const* order = GetBarCodeRegistrationOrder();
    for (int i = 0; i < kBarCodeTypeCount; ++i) {
        SBarCodeTypeInfo const* info = GetBarCodeTypeInfo(order[i]);
        // Types without a description or with a panel number outside 1 to 14 are not offered. The
        // panel number picks the view, so types with the same number share one.
        if (info == nullptr || info->panel < 1 || info->panel > 14)
            continue;
        manager->AddBarCodeType(m_BarCodeViews[size_t(info->panel - 1)], info->type, TranslateMessage(info->name));
    }
}

bool CToolsView::UIVisible()
{
    return IsVisible();
}

bool CToolsView::UIActive()
{
    // A floating palette never becomes the active window itself while the
    // operator works in the page view, yet it is live as long as the
    // program is in front: its readings follow the page view then.
    if (!IsVisible())
        return false;
    if (IsActive())
        return true;
    QWidget const* own = window();
    bool const floating = own != nullptr && own != this && own->windowType() == Qt::Tool;
    // activeWindow is null when no window of this program is active, which is how the program
    // being in front is told.
    return floating && QApplication::activeWindow() != nullptr;
}

// ---- Object and manual-screen read-outs ------------------------------------------

template <class Write>
void CToolsView::WriteRows(int base, int kind, bool objectPanel, Write write)
{
    // The panel has two rows of read-outs, at pane offsets 0 and 10, each with a radio button. For
    // base 100 the buttons are 120 and 121, and the lengths stand in 101 and 111. The kind decides
    // which rows are written, and write gets the row's offset.
    fw::View* panel = CurrentPanel();
    auto* first = fw::GetPane<fw::RadioButton>(panel, base + 20);
    auto* second = fw::GetPane<fw::RadioButton>(panel, base + 21);
    ListenTo(base + 20);
    ListenTo(base + 21);
    auto setFirstOn = [&] {
        // Unheard, since messages such as 120 and 121 would reach ListenToMessage and change the
        // hold state.
        QuietListener quiet(*this);
        first->SetValue(1);
        second->SetValue(0);
    };
    // The manual-screen panel has no units button, so these kinds are treated as an ordinary
    // reading and end in the default case.
    if (!objectPanel && (kind == kKindUnitsFirst || kind == kKindUnitsSecond))
        kind = kKindWorking;
    switch (kind) {
    case kKindReset:
        setFirstOn();
        write(0);
        write(10);
        break;
    case kKindNew:
        // With the first button on, both rows take the new reading. With the second on, the first
        // row keeps its old one for comparison.
        if (first->GetValue() != 0) {
            setFirstOn();
            write(0);
            write(10);
        } else {
            write(10);
        }
        break;
    case kKindHold:
        // Both rows are written, but unlike a reset the buttons stay as they are.
        write(0);
        write(10);
        break;
    case kKindUnitsFirst:
        // A change of units rewrites one row whichever button is on, so converting both rows takes
        // two calls.
        write(0);
        break;
    case kKindUnitsSecond:
        write(10);
        break;
    default:
        // An ordinary reading goes to the row whose button is on.
        write(first->GetValue() != 0 ? 0 : 10);
        break;
    }
}

void CToolsView::SetUnitsButton(int paneID, int units)
{
    ListenTo(paneID);
    auto* button = fw::GetPane<fw::BevelButton>(CurrentPanel(), paneID);
    if (fw::Menu* menu = button->GetMenu())
        menu->GetQMenu()->setFont(button->font());
    // An unknown unit gives item 0 and leaves the button on its present item.
    if (int item = MenuItemOfUnit(units); item != 0)
        button->SetCurrentMenuItem(item);
}

namespace {

void SetPaneText(fw::View* panel, int paneID, std::string const& text)
{
    fw::GetPane<fw::StaticText>(panel, paneID)->SetText(text);
}

// An ink's name: where its pane is too narrow its start gives way, since the
// plates of one job share the start of their names and differ at the end
// ("PANTONE 2195 C", "PANTONE 2195 U").
void SetNameText(fw::View* panel, int paneID, char const* name)
{
    auto* pane = fw::GetPane<fw::StaticText>(panel, paneID);
    pane->SetElideMode(Qt::ElideLeft);
    pane->SetText(Str(name));
}

} // namespace

void CToolsView::SetObject1DTexts(char* length, char* angle, char* unit, int offset)
{
    fw::View* panel = CurrentPanel();
    SetPaneText(panel, 101 + offset, Str(length));
    SetPaneText(panel, 102 + offset, Str(unit));
    SetPaneText(panel, 103 + offset, Str(angle));
}

void CToolsView::SetObject2DTexts(char* width, char* height, char* unit, int offset)
{
    fw::View* panel = CurrentPanel();
    SetPaneText(panel, 201 + offset, Str(width));
    SetPaneText(panel, 202 + offset, Str(unit));
    SetPaneText(panel, 203 + offset, Str(height));
    SetPaneText(panel, 204 + offset, Str(unit));
}

void CToolsView::SetScreenManualTexts(char* ruling, char* angle, char* lineUnit, int offset)
{
    fw::View* panel = CurrentPanel();
    SetPaneText(panel, 301 + offset, Str(ruling));
    SetPaneText(panel, 302 + offset, Str(lineUnit));
    SetPaneText(panel, 303 + offset, Str(angle));
}

void CToolsView::UIShowObject1D(char* length, char* angle, char* unit, int kind, int units)
{
    ShowPanel(kPanelObject1D);
    SetUnitsButton(130, units);
    // WriteRows calls the lambda once or twice before it returns, so the texts need to live only
    // for this call.
    WriteRows(100, kind, true, [&](int o) { SetObject1DTexts(length, angle, unit, o); });
}

void CToolsView::UIShowObject2D(char* width, char* height, char* unit, int kind, int units)
{
    ShowPanel(kPanelObject2D);
    SetUnitsButton(230, units);
    WriteRows(200, kind, true, [&](int o) { SetObject2DTexts(width, height, unit, o); });
}

void CToolsView::UIShowScreenManual(char* ruling, char* angle, char* lineUnit, int kind)
{
    ShowPanel(kPanelScreenManual);
    WriteRows(300, kind, false, [&](int o) { SetScreenManualTexts(ruling, angle, lineUnit, o); });
}

// ---- Area read-outs ------------------------------------------------------------

void CToolsView::UIShowScreenAuto(void* results, char* lineUnit)
{
    auto const* records = static_cast<SScreenResult const*>(results);
    int named = 0;
    // results must point to kListSize records; a null colorName marks an unused one.
    for (int i = 0; i < kListSize; ++i)
        if (records[i].colorName != nullptr)
            ++named;
    // The plain panel has panes for four inks, so a fifth name calls for the list panel.
    if (named > 4) {
        ShowPanel(kPanelScreenAutoMany);
        fw::GetPane<CNScnView>(CurrentPanel(), 450)->ShowScreens(results, lineUnit);
        return;
    }
    ShowPanel(kPanelScreenAuto);
    fw::View* panel = CurrentPanel();
    bool reduced = false;
    for (int k = 0; k < 4; ++k) {
        // A copy, because the numbers may be replaced below while the caller's records stay
        // untouched.
        SScreenResult r = records[k];
        // A level that cannot carry the screen: the inks without numbers,
        // and the note below them says how to measure.
        if (r.colorName != nullptr && r.ruling < 0.0f) {
            reduced = true;
            r.ruling = r.angle = 0.0f;
        }
        fw::Pane* row[5];
        // The column adds 10 and the ink adds 1: the angle (c = 3) of the third ink (k = 2) is
        // pane 433. The last column, 441 to 444, gets no text here and is only shown or hidden
        // with its row.
        for (int c = 0; c < 5; ++c)
            row[c] = fw::GetPane<fw::StaticText>(panel, 401 + 10 * c + k);
        if (r.colorName == nullptr) {
            for (fw::Pane* p : row)
                p->Hide();
            continue;
        }
        SetNameText(panel, 401 + k, r.colorName);
        SetPaneText(panel, 411 + k, FormatScreenValue(r.ruling, r.ruling));
        SetPaneText(panel, 421 + k, Str(lineUnit));
        SetPaneText(panel, 431 + k, FormatScreenValue(r.angle, r.ruling));
        for (fw::Pane* p : row)
            p->Show();
    }
    // The note may be absent from the layout, hence the search with a test; the other panes are
    // taken as present.
    if (fw::Pane* note = fw::FindPaneByID(panel, 445)) {
        SetPaneText(panel, 445, reduced ? std::string(TranslateMessage("Zoom to Actual Pixels to measure the screen.")) : std::string());
        if (reduced)
            note->Show();
        else
            note->Hide();
    }
}

void CToolsView::UIShowColor(float const* values, char const* swatch, char* unit, int levels)
{
    ShowPanel(kPanelColor);
    fw::View* panel = CurrentPanel();
    // Plain char may be signed, in which case a byte of 200 would read as -56 and give a wrong
    // colour.
    auto const* bytes = reinterpret_cast<unsigned char const*>(swatch);
    fw::RGBColor color;
    // Times 257 spreads 8 bits over the full 16: 0 stays 0, 128 becomes 32896 and 255 becomes
    // 65535.
    color.red = uint16_t(bytes[0] * 257);
    color.green = uint16_t(bytes[1] * 257);
    color.blue = uint16_t(bytes[2] * 257);
    fw::GetPane<CColorPane>(panel, 501)->SetColor(color);
    for (int i = 0; i < 3; ++i) {
        SetPaneText(panel, 502 + i, FormatReadOutValue(values[i], levels != 0));
        SetPaneText(panel, 512 + i, Str(unit));
    }
}

void CToolsView::UIShowDensity(void* results, char* unit, int levels)
{
    auto const* records = static_cast<SDensityResult const*>(results);
    int named = 0;
    for (int i = 0; i < kListSize; ++i)
        if (records[i].colorName != nullptr)
            ++named;
    // As with the screens, up to four inks go to the fixed rows and more to the list.
    if (named > 4) {
        ShowPanel(kPanelDensityMany);
        fw::GetPane<CNDenView>(CurrentPanel(), 650)->ShowDensity(results, unit, levels);
        return;
    }
    ShowPanel(kPanelDensity);
    fw::View* panel = CurrentPanel();
    for (int k = 0; k < 4; ++k) {
        SDensityResult const& r = records[k];
        fw::Pane* row[3];
        // Names are in 601 to 604, coverages in 611 to 614 and units in 621 to 624.
        for (int c = 0; c < 3; ++c)
            row[c] = fw::GetPane<fw::StaticText>(panel, 601 + 10 * c + k);
        if (r.colorName == nullptr) {
            for (fw::Pane* p : row)
                p->Hide();
            continue;
        }
        SetNameText(panel, 601 + k, r.colorName);
        SetPaneText(panel, 611 + k, FormatReadOutValue(r.coverage, levels != 0));
        SetPaneText(panel, 621 + k, Str(unit));
        for (fw::Pane* p : row)
            p->Show();
    }
}

// ---- Barcodes ------------------------------------------------------------------

void CToolsView::UIShowBarCodes()
{
    ShowPanel(kPanelBarCode);
    auto* popup = fw::GetPane<fw::PopupMenu>(CurrentPanel(), kPaneBarCodePopup);
    CBarCodeManager* manager = BarCodeManager();
    int count = manager->GetBarCodeCount();
    ListenTo(kPaneBarCodePopup);
    // Refilling the popup and setting its value could send its message and run SelectBarCode in
    // the middle of the change.
    StopListening();
    // With an unchanged list the popup is left alone, and so is the operator's choice in it.
    if (manager->HaveAvailableBarCodesChanged()) {
        popup->DeleteAllItems();
        for (int i = 0; i < count; ++i) {
            char const* name = manager->GetBarCodeName(i);
            // Item texts are taken literally and, like every control text,
            // hold at most 255 bytes.
            popup->AppendItem(Str(name).substr(0, 255));
        }
        popup->Enable();
        // The manager counts from 0, the popup from 1.
        popup->SetValue(manager->GetLastViewedIndex() + 1);
        popup->Refresh();
    }
    // ShowBarCode receives this flag, which tells a selection made by the program from one made in
    // the popup.
    m_RememberBarCode = false;
    try {
        SelectBarCode();
    } catch (...) {
        // Both the flag and listening are put back before the error goes on; otherwise the palette
        // would no longer react to its controls.
        m_RememberBarCode = true;
        StartListening();
        throw;
    }
    m_RememberBarCode = true;
    StartListening();
    // The popup lists every type while nothing was decoded, so that the
    // operator can look at a type's fields: the word beside it says that
    // the area held no barcode.
    if (auto* none = fw::FindPaneByID<fw::StaticText>(CurrentPanel(), kPaneNoBarCode)) {
        none->SetText(TranslateMessage("No barcode found"));
        if (manager->GetShownCount() == 0)
            none->Show();
        else
            none->Hide();
    }
}

void CToolsView::SelectBarCode()
{
    auto* popup = fw::GetPane<fw::PopupMenu>(CurrentPanel(), kPaneBarCodePopup);
    int i = popup->GetValue() - 1;
    CBarCodeManager* manager = BarCodeManager();
    CBarCodeDisplay* display = nullptr;
    // Without a valid choice display stays null, and the view shown before is hidden below.
    if (i >= 0 && i < manager->GetBarCodeCount())
        display = manager->ShowBarCode(i, m_RememberBarCode);
    // Types can share a view. ShowBarCode has been called by now, so only the switch of views is
    // skipped.
    if (display == m_ShownBarCode)
        return;
    CBarCodeDisplay* previous = m_ShownBarCode;
    m_ShownBarCode = display;
    // The new view is shown before the old one is hidden, so the panel is not empty in between.
    if (display != nullptr)
        display->Show();
    if (previous != nullptr)
        previous->Hide();
}

// ---- Surface pattern ---------------------------------------------------------------

void CToolsView::SurfacePatternChanged()
{
    fw::View* panel = CurrentPanel();
    auto* scale = fw::GetPane<fw::PopupMenu>(panel, kPaneScale);
    auto* width = fw::GetPane<fw::PopupMenu>(panel, kPaneWidth);
    auto* height = fw::GetPane<fw::PopupMenu>(panel, kPaneHeight);
    int s = scale->GetValue() - 1;
    int w = width->GetValue() - 1;
    int h = height->GetValue() - 1;
    // A new width pulls the height along, while a height changed alone is kept. From 8 by 8, width
    // item 3 gives 4 by 4; height item 1 then gives 4 by 2. The height is set unheard, as its
    // message would enter this method again before the new pattern is stored.
    if (PatternSide(w + 1) != SPWidth()) {
        QuietListener quiet(*this);
        height->SetValue(w + 1);
        h = w;
    }
    // The scale popup has a handful of items; a value outside gives no shift
    // past the integer's width.
    s = std::clamp(s, 0, 30);
    // The scale is a power of two: item 1 gives 1 and item 4 gives 8. The clamp also covers an
    // empty choice, where s is -1.
    SetSurfacePattern(PatternSide(w + 1), PatternSide(h + 1), 1 << s);
    RequestMeasurement();
}

void CToolsView::RequestMeasurement()
{
    // Without a core there is nobody to measure, and the request is dropped.
    if (CQuarryview* core = CQuarryview::GetInstance())
        core->ToolsViewCommand();
}

void CToolsView::UIShowSurfacePattern(char* text)
{
    ShowPanel(kPanelSurfacePattern);
    fw::View* panel = CurrentPanel();
    auto* view = fw::GetPane<fw::TextEditView>(panel, kPanePatternText);
    view->ScrollToTopLeft();
    std::string shown = Str(text);
    // Each carriage return becomes a line feed on its own, so a pair of both would show as two
    // line breaks.
    std::replace(shown.begin(), shown.end(), '\r', '\n');
    view->SetText(shown);
    ListenTo(kPaneScale);
    ListenTo(kPaneWidth);
    ListenTo(kPaneHeight);
    StartListening();
}

// ---- Controls -----------------------------------------------------------------------

void CToolsView::ListenToMessage(fw::MessageT message, void* param)
{
    // The new value comes with the message when param is set. Otherwise it is read from the
    // control, whose pane number equals the message.
    auto on = [&] {
        if (param != nullptr)
            return *static_cast<int32_t*>(param) != 0;
        auto* c = fw::FindPaneByID<fw::Control>(this, fw::PaneIDT(message));
        return c != nullptr && c->GetValue() != 0;
    };
    switch (message) {
    case 120:
    case 220:
    case 320:
        // A button that reports being off is ignored; the one that is on decides.
        if (on())
            SetHoldMeasurement(true);
        break;
    case 121:
    case 221:
    case 321:
        if (on())
            SetHoldMeasurement(false);
        break;
    case 130:
    case 230: {
        auto* button = fw::GetPane<fw::BevelButton>(this, fw::PaneIDT(message));
        int units = UnitOfMenuItem(button->GetCurrentMenuItem());
        // Unit 0 is valid, so only the -1 of an unknown item is left out.
        if (units >= 0)
            SetUnits(units);
        break;
    }
    case kPaneScale:
    case kPaneWidth:
    case kPaneHeight:
        SurfacePatternChanged();
        break;
    case kPaneBarCodePopup:
        SelectBarCode();
        break;
    default:
        break;
    }
}

// ---- Registration -------------------------------------------------------------------

void RegisterToolsPaletteClasses()
{
    fw::RegisterPaneClass(CToolsView::class_ID, [](fw::PaneInfo const& info, QWidget* parent) -> QWidget* {
        return new CToolsView(info, parent, fw::LayoutSuperCommander());
    });
    // The tools window: a plain window until the floating palette's own
    // class is registered before this.
    if (!fw::IsPaneClassRegistered(kToolsWindowClassID))
        fw::RegisterPaneClass(kToolsWindowClassID, [](fw::PaneInfo const& info, QWidget*) -> QWidget* {
            // Created without the parent the layout offers, as a window of its own.
            return new fw::Window(info, fw::LayoutSuperCommander());
        });
    // Layouts create the two list views by class number, so they have to be registered before a
    // layout with panes 450 or 650 is built.
    fw::RegisterPaneClass<CNDenView>(CNDenView::class_ID);
    fw::RegisterPaneClass<CNScnView>(CNScnView::class_ID);
}
