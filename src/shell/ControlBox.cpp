// The control box: every control set from the core's command states, the
// control box panel and the bars shown and hidden, the view-setting fields,
// the zoom popups, the separation colour popup, tool buttons hidden and the
// menu bar at session start.
#include "controls/ColorPanes.h"
#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "controls/TextFields.h"
#include "core/CommandStates.h"
#include "database/Color.h"
#include "database/Status.h"
#include "foundation/NumberFormat.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "shell/AppMenus.h"
#include "shell/ControlBox.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "shell/WindowHooks.h"
#include "viewmodel/RoamManager.h"
#include "views/FloatingWindows.h"
#include "views/ListPageListTable.h"
#include "views/PageListRows.h"
#include "views/SepsView.h"
#include "views/ToolBars.h"

#include <QComboBox>
#include <QCursor>
#include <QMenu>
#include <QStandardItemModel>

#include <cstring>
#include <string>

using namespace mainpane;

namespace controlbox {

// Returns a reference to one shared function object, so assigning to the result replaces how
// PopUpSeparationColorMenu asks for an item. A replacement has to keep the contract of the
// default: the item's number counted from 1, or 0 when the menu is dismissed.
std::function<int(fw::PopupMenu* popup, QPoint global)>& MenuChooser()
{
    static std::function<int(fw::PopupMenu*, QPoint)> chooser = [](fw::PopupMenu* popup, QPoint global) {
        QMenu menu;
        menu.setFont(popup->font());
        for (int i = 0; i < popup->count(); ++i) {
            // A "-" item is the line between the commands and the colours.
            if (popup->itemText(i) == QLatin1String("-")) {
                menu.addSeparator();
                continue;
            }
            QAction* a = menu.addAction(popup->itemText(i));
            // Items are numbered from 1 and separators use up a number too, since i runs over
            // them. With "-" in third place, the entry after it is 4, the number popup->SetValue
            // expects.
            a->setData(i + 1);
            a->setEnabled(popup->IsItemEnabled(i + 1));
        }
        QAction* chosen = menu.exec(global);
        return chosen != nullptr ? chosen->data().toInt() : 0;
    };
    return chooser;
}

// Items count from 1 and Qt's rows from 0, hence the subtraction. An item without this role gives
// an invalid QVariant, which toInt turns into 0, meaning no icon.
int ItemIconNumber(fw::PopupMenu const* popup, int item)
{
    return popup->itemData(item - 1, kItemIconRole).toInt();
}

int16_t ItemStyle(fw::PopupMenu const* popup, int item)
{
    return int16_t(popup->itemData(item - 1, kItemStyleRole).toInt());
}

// The fixed items come first, cut to kFixedColorItems, then the colour names until colorName
// returns false or a limit is met. The callback gets an index from 0 and has to set the pointer
// whenever it returns true, because strlen reads it at once. The text is copied into the list
// before the next call.
std::vector<std::string> SeparationColorItems(std::vector<std::string> const& fixed,
                                              std::function<bool(char**, int)> const& colorName)
{
    std::vector<std::string> items(fixed.begin(), fixed.begin() + std::min<size_t>(fixed.size(), kFixedColorItems));
    size_t total = 0;
    for (std::string const& s : items)
        total += s.size() + kItemOverhead;
    char* name = nullptr;
    for (int i = 0; colorName(&name, i); ++i) {
        total += std::strlen(name) + kItemOverhead;
        // The name's size is already in total here, so the name that crosses the text limit is
        // itself left out. A total that exactly meets the limit still passes.
        if (i + 1 > kMaxColorNames || total > kMaxColorMenuText)
            break;
        items.emplace_back(name);
    }
    return items;
}

// Command numbers follow the order of the names, from 191 for "Input Bar" to 196 for "Ink Bar".
// Reordering the array would therefore change which command a name sends; UIEnableMenus relies on
// 191 being the first.
std::unique_ptr<fw::Menu> MakeToolBarMenu()
{
    static char const* const names[] = {"Input Bar", "Tools Bar", "Zoom Bar", "Rulers Bar", "View Bar", "Ink Bar"};
    auto menu = std::make_unique<fw::Menu>();
    menu->SetMenuID(kToolBarMenuID);
    menu->GetQMenu()->setTitle(QStringLiteral("Tool Bars"));
    int item = 0;
    for (char const* name : names) {
        menu->InsertCommand(name, fw::CommandT(191 + item), item);
        ++item;
    }
    return menu;
}

// A null pointer or a widget that is not a CDragToolBar gives false, so HideToolButton leaves such
// a widget where it is.
bool UsesDefaultPlacement(QWidget* dockedBar)
{
    auto* bar = dynamic_cast<CDragToolBar*>(dockedBar);
    return bar != nullptr && bar->UsesDefaultPlacement();
}

} // namespace controlbox

using namespace controlbox;

namespace {

// Graphics of the tools window's toggles start at this base plus the pane number, with the six
// forms 1000 apart: pane 2 uses 21002, 22002 and so on to 26002.
constexpr int kToolsWindowToggleBase = 21000;
constexpr int kDuplexBackSidePane = 1;
constexpr int kDuplexBackSideGraphics = 100;
constexpr int kMarkNone = 0;

// Enabled and on states share one array, so the byte numbers in the tables below index the same
// flags whichever column they stand in.
bool Flag(SCommandStates const& s, int byte) { return s.flags[byte] != 0; }

void EnableIf(fw::Pane* p, bool enabled)
{
    if (enabled)
        p->Enable();
    else
        p->Disable();
}

// Scales a part from 0 to 1 onto 16 bits, rounding to nearest: 0.5 gives 32767.5 + 0.5 = 32768,
// and 1.0 gives 65535.5, cut to 65535. Parts must stay within 0 to 1, since the conversion of a
// larger or negative float to uint16_t is undefined. A null colour gives the default RGBColor.
fw::RGBColor RGBOf(CColor const* c)
{
    auto part = [](float f) { return uint16_t(f * 65535.0f + 0.5f); };
    return c != nullptr ? fw::RGBColor{part(c->fRed), part(c->fGreen), part(c->fBlue)} : fw::RGBColor{};
}

// The control table's rows, in the order they are set.
enum class EKind { Icon, Toggle, ToolsToggle, Plain };

// One row ties a pane to its place and its state bytes. SetRow reads the on byte for the two
// toggle kinds alone, so the 0 in Icon and Plain rows is a filler and does not refer to flag 0.
struct SControl {
    fw::PaneIDT pane;
    int place;       // tool bar 0 to 5, or one of the places below
    EKind kind;
    int enabled;     // byte of the enabled flags
    int on;          // byte of the on flags (toggles)
};

// The places outside the bars are negative so that SetRow can tell them from an index into
// mToolBarWindows with one test for >= 0.
constexpr int kTools = -1;
constexpr int kMain = -2;

// Bytes do not strictly follow the row order: pane 8 has 73 and 119, pane 12 has 72 and 120. The
// eight ToolsToggle rows together cover 66 to 73 and 113 to 120, the ranges UIUpdateControlBox
// scans, so a new tool here means widening those loops as well.
constexpr SControl kControlsBeforeSeam[] = {
    {101, 0, EKind::Icon, 32, 0},
    {104, 1, EKind::Toggle, 63, 110},       {141, 1, EKind::Toggle, 64, 111},
    {105, 1, EKind::Toggle, 65, 112},       {2, kTools, EKind::ToolsToggle, 66, 113},
    {3, kTools, EKind::ToolsToggle, 67, 114}, {4, kTools, EKind::ToolsToggle, 68, 115},
    {5, kTools, EKind::ToolsToggle, 69, 116}, {6, kTools, EKind::ToolsToggle, 70, 117},
    {7, kTools, EKind::ToolsToggle, 71, 118}, {8, kTools, EKind::ToolsToggle, 73, 119},
    {12, kTools, EKind::ToolsToggle, 72, 120}, {9, kTools, EKind::Plain, 74, 0},
    {11, kTools, EKind::Plain, 75, 0},
};

// Byte 8 enables five panes at once: toggle 125 and the plain panes 126, 136, 128 and 138, which
// are thus usable or not together with it.
constexpr SControl kControlsAfterNotes[] = {
    {120, 5, EKind::Toggle, 4, 86},  {123, 5, EKind::Toggle, 5, 87},  {147, 5, EKind::Toggle, 6, 88},
    {124, 5, EKind::Toggle, 7, 89},  {125, 5, EKind::Toggle, 8, 90},  {126, 5, EKind::Plain, 8, 0},
    {136, 5, EKind::Plain, 8, 0},    {128, 5, EKind::Plain, 8, 0},    {138, 5, EKind::Plain, 8, 0},
    {132, 2, EKind::Toggle, 19, 101}, {133, 5, EKind::Toggle, 9, 91}, {143, 5, EKind::Toggle, 10, 92},
    {135, 4, EKind::Toggle, 11, 93}, {117, 4, EKind::Icon, 29, 0},    {118, 4, EKind::Icon, 30, 0},
    {119, 4, EKind::Icon, 31, 0},
};

// Pane 116 shares enabled byte 21 with toggle 115. The two kMain rows name no bar and no tools
// window, so they fall through to the main window.
constexpr SControl kControlsAfterZoomTools[] = {
    {110, 2, EKind::Icon, 25, 0},    {112, 2, EKind::Icon, 26, 0},     {108, 2, EKind::Toggle, 23, 105},
    {109, 2, EKind::Toggle, 24, 106}, {113, 2, EKind::Icon, 28, 0},    {114, 3, EKind::Toggle, 20, 102},
    {115, 3, EKind::Toggle, 21, 103}, {116, 3, EKind::Plain, 21, 0},   {144, 5, EKind::Toggle, 79, 124},
    {145, 5, EKind::Toggle, 80, 125}, {318, kMain, EKind::Icon, 37, 0}, {335, kMain, EKind::Icon, 78, 0},
};

} // namespace

// ---- Setting one control -----------------------------------------------------------

fw::Window* CQuarryviewUI::ControlWindow(int toolBar) const
{
    // A bar's own window counts only while it is visible; otherwise the main window's pane with
    // the same ID is meant. An index outside the bars also gives the main window.
    fw::Window* bar = toolBar >= 0 && toolBar < kToolBarCount ? mToolBarWindows[toolBar] : nullptr;
    return bar != nullptr && bar->isVisible() ? bar : mMainWindow;
}

// The pane is looked up in preferred if that window is visible, else in window, else in the main
// window. A disabled button gets its disabled icon in the place of the normal one, as SetIcons
// takes just two.
void CQuarryviewUI::SetIconButtonState(fw::PaneIDT pane, fw::ResIDT normal, fw::ResIDT pushed, fw::ResIDT disabled,
                                       bool enabled, fw::Window* window, fw::Window* preferred)
{
    fw::Window* in = preferred != nullptr && preferred->isVisible() ? preferred : window != nullptr ? window : mMainWindow;
    auto* button = fw::GetPane<CHelpCicnButton>(in, pane);
    button->SetIcons(enabled ? normal : disabled, pushed);
    EnableIf(button, enabled);
}

// Picks the window as SetIconButtonState does. When disabled, the disabled graphics stand in for
// the two unpressed forms, while the pressed forms stay the same.
void CQuarryviewUI::SetToggleButtonState(fw::PaneIDT pane, fw::ResIDT on, fw::ResIDT onPressed, fw::ResIDT onDisabled,
                                         fw::ResIDT off, fw::ResIDT offPressed, fw::ResIDT offDisabled, bool enabled,
                                         bool isOn, fw::Window* window, fw::Window* preferred)
{
    fw::Window* in = preferred != nullptr && preferred->isVisible() ? preferred : window != nullptr ? window : mMainWindow;
    auto* toggle = fw::GetPane<CHelpToggleButton>(in, pane);
    if (enabled)
        toggle->SetGraphics(on, onPressed, off, offPressed, 0);
    else
        toggle->SetGraphics(onDisabled, onPressed, offDisabled, offPressed, 0);
    EnableIf(toggle, enabled);
    int32_t const value = isOn ? 1 : 0;
    if (toggle->GetValue() != value) {
        // The value comes from the core's state and not from a click, so it is set without a
        // broadcast; listeners would otherwise take the refresh for the operator pressing the
        // button.
        fw::StopBroadcastingScope quiet(*toggle);
        toggle->SetValue(value);
    }
}

namespace {

// Derives the graphic numbers from the pane number. Icon pane 110 uses 1110, 2110 and 3110; toggle
// pane 104 uses 4104 to 9104 in steps of 1000. Rows placed in the tools window need tools to be
// non-null, or the lookup would go to the main window; the caller skips them when there is none.
void SetRow(CQuarryviewUI& ui, SControl const& c, SCommandStates const& s, fw::Window* tools)
{
    bool const enabled = Flag(s, c.enabled);
    fw::Window* bar = c.place >= 0 ? ui.mToolBarWindows[c.place] : nullptr;
    fw::Window* window = c.place == kTools ? tools : nullptr;
    int const n = c.pane;
    switch (c.kind) {
    case EKind::Icon:
        ui.SetIconButtonState(n, 1000 + n, 2000 + n, 3000 + n, enabled, window, bar);
        break;
    case EKind::Toggle:
        ui.SetToggleButtonState(n, 4000 + n, 5000 + n, 6000 + n, 7000 + n, 8000 + n, 9000 + n, enabled,
                                Flag(s, c.on), window, bar);
        break;
    case EKind::ToolsToggle: {
        int const g = kToolsWindowToggleBase + n;
        ui.SetToggleButtonState(n, g, g + 1000, g + 2000, g + 3000, g + 4000, g + 5000, enabled, Flag(s, c.on),
                                window, bar);
        break;
    }
    case EKind::Plain: {
        fw::Window* in = bar != nullptr && bar->isVisible() ? bar : window != nullptr ? window : ui.mMainWindow;
        EnableIf(fw::GetPane<fw::Pane>(in, n), enabled);
        break;
    }
    }
}

// Skips a missing menu and items beyond its end, and writes a mark only when it differs. Items
// count from 1.
void SetMark(fw::Menu* menu, int item, char32_t mark)
{
    if (menu != nullptr && item <= menu->CountItems() && menu->GetItemMark(item) != mark)
        menu->SetItemMark(item, mark);
}

} // namespace

// ---- The whole control box ----------------------------------------------------------

void CQuarryviewUI::UIUpdateControlBox(SCommandStates* states)
{
    // Without a state record the controls keep what they show.
    if (states == nullptr)
        return;
    SCommandStates const& s = *states;
    fw::Window* tools = mToolsWindow;

    SetIconButtonState(101, 1101, 2101, 3101, Flag(s, 32), nullptr, mToolBarWindows[0]);
    {
        auto* refresh = fw::GetPane<fw::BevelButton>(ControlWindow(0), 102);
        EnableIf(refresh, Flag(s, 34));
        // The marks are cleared after the current item is put back to 1, so neither item ends up
        // marked whatever the selection did to them.
        refresh->SetCurrentMenuItem(1);
        SetMark(refresh->GetMenu(), 1, fw::kNoMark);
        SetMark(refresh->GetMenu(), 2, fw::kNoMark);
    }
    // Pane 101 was set just above and is passed over here. Tools rows are dropped while the tools
    // window does not exist.
    for (SControl const& c : kControlsBeforeSeam)
        if (c.pane != 101 && (c.place != kTools || tools != nullptr))
            SetRow(*this, c, s, tools);
    if (tools != nullptr) {
        // Pane 10 is enabled as soon as one of the eight measuring toggles is; the plain panes 9
        // and 11, with bytes 74 and 75, do not count.
        bool anyTool = false;
        for (int byte = 66; byte <= 73; ++byte)
            anyTool = anyTool || Flag(s, byte);
        EnableIf(fw::GetPane<fw::Pane>(tools, 10), anyTool);
        bool measuring = false;
        for (int byte = 113; byte <= 120; ++byte)
            measuring = measuring || Flag(s, byte);
        // The palette shows its read-out while at least one of the eight toggles is on, and loses
        // it when the last goes off.
        GrowToolsWindow(measuring);
    }
    SetToggleButtonState(142, 4142, 5142, 6142, 7142, 8142, 9142, Flag(s, 12), Flag(s, 94), nullptr,
                         mToolBarWindows[1]);
    SetToggleButtonState(139, 4139, 5139, 6139, 7139, 8139, 9139, Flag(s, 13), Flag(s, 95), nullptr,
                         mToolBarWindows[4]);

    // The cylinder seam: a graphic and a mark only written when they change.
    {
        auto* seam = fw::GetPane<fw::BevelButton>(ControlWindow(4), 140);
        int32_t const mode = s.cylinderSeam;
        // Mode 0 disables the button. Modes 1 to 3 select graphics 21101 to 21103 and move the
        // diamond to that item; other modes show 23101 and leave the marks as they were.
        EnableIf(seam, mode != 0);
        int const graphic = mode >= 1 && mode <= 3 ? 21100 + mode : 23101;
        if (seam->GetContentResID() != graphic)
            seam->SetContentGraphic(fw::kGraphicColorIcon, graphic);
        if (mode >= 1 && mode <= 3)
            for (int item = 1; item <= 3; ++item)
                SetMark(seam->GetMenu(), item, item == mode ? fw::kDiamondMark : fw::kNoMark);
    }
    // The duplex window is passed as the window with no preferred bar. The graphics are built on
    // 100 instead of the pane number, so they run from 21100 to 26100.
    if (mDuplexWindow != nullptr) {
        int const g = kToolsWindowToggleBase + kDuplexBackSideGraphics;
        SetToggleButtonState(kDuplexBackSidePane, g, g + 1000, g + 2000, g + 3000, g + 4000, g + 5000, Flag(s, 81),
                             Flag(s, 126), mDuplexWindow);
    }
    UpdateNotesPanel(s);
    for (SControl const& c : kControlsAfterNotes)
        SetRow(*this, c, s, tools);

    // The zoom tools: the current item and its mark, and the graphic of the
    // tool that is on (or the off form of the one shown).
    {
        auto* zoom = fw::GetPane<fw::BevelButton>(ControlWindow(1), 106);
        EnableIf(zoom, Flag(s, 76));
        for (int item = 1; item <= 3; ++item) {
            if (Flag(s, 120 + item)) {
                zoom->SetCurrentMenuItem(item);
                SetMark(zoom->GetMenu(), item, fw::kDiamondMark);
            } else {
                SetMark(zoom->GetMenu(), item, fw::kNoMark);
            }
        }
        int graphic = Flag(s, 121) ? 4106 : Flag(s, 122) ? 4107 : Flag(s, 123) ? 4110 : 0;
        int const current = zoom->GetContentResID();
        // With no zoom tool on, the last one shown stays, in its off form: 4107 becomes 7107. On
        // the next update 7107 is not one of the three on forms, so it is kept and not raised by
        // another 3000.
        if (graphic == 0)
            graphic = current == 4106 || current == 4107 || current == 4110 ? current + 3000 : current;
        if (graphic != current)
            zoom->SetContentGraphic(fw::kGraphicColorIcon, graphic);
    }
    for (SControl const& c : kControlsAfterZoomTools)
        SetRow(*this, c, s, tools);

    auto* paper = fw::GetPane<CPageBevelButton>(ControlWindow(4), 130);
    EnableIf(paper, Flag(s, 77));
    // Only the style follows the orientation here; the paper colour itself is put in by
    // UIUpdateViewSettings.
    paper->SetSwatchStyle(s.orientation + kSwatchStyleBase);
}

void CQuarryviewUI::GrowToolsWindow(bool measuring)
{
    // The program's own change of the palette's size: no place of the
    // operator's is made of it.
    CWindowLayoutDetach detach;
    // The cast gives null when there is no tools window or it is of another type, and the call is
    // then skipped. detach must live until ShowReadOut returns, which its place at the top of the
    // function ensures.
    if (auto* tools = dynamic_cast<CFTolWindow*>(mToolsWindow))
        tools->ShowReadOut(measuring);
}

void CQuarryviewUI::UpdateNotesPanel(SCommandStates const& s)
{
    auto* dock = fw::GetPane<fw::MultiPanelView>(mMainWindow, kDockPanels);
    fw::View* notes = dock->GetPanel(mNotesPanel);
    if (notes == nullptr)
        throw fw::Error(fw::err_Assertion, "pane 340 has no notes panel");
    auto* toggle = fw::GetPane<fw::Control>(notes, 1, fw::err_Assertion);
    bool const enabled = Flag(s, 83);
    // The widget is compared first, so the toggle is redrawn only when its enabled state really
    // changes and not at each control box update.
    if (toggle->Widget()->isEnabled() != enabled) {
        EnableIf(toggle, enabled);
        toggle->Refresh();
    }
    int32_t const value = Flag(s, 127) ? 1 : 0;
    if (toggle->GetValue() != value) {
        fw::StopBroadcastingScope quiet(*toggle);
        toggle->SetValue(value);
    }
    auto* text = fw::GetPane<fw::TextEditView>(notes, 2, fw::err_Assertion);
    // Must be worked out before mNotesEditable is overwritten on the next line, since it looks for
    // the step from off to on. Testing flag 82 alone would throw the caret to the end at every
    // update while the operator is typing.
    bool const editingStarts = Flag(s, 82) && !mNotesEditable;
    mNotesEditable = Flag(s, 82);
    if (Flag(s, 82)) {
        text->setReadOnly(false);
        // Editing starts with the new signed heading last: what the operator
        // types goes on the line below it, not before the oldest entry.
        if (editingStarts)
            text->MoveCaretToEnd();
        if (!text->hasFocus())
            text->setFocus(Qt::OtherFocusReason);
    } else {
        text->setReadOnly(true);
        if (text->hasFocus()) {
            text->clearFocus();
            // Clearing Qt's focus does not by itself move the framework's target, so the target is
            // handed to the top commander; commands and keys then no longer go to the read-only
            // text.
            fw::Commander::SwitchTarget(fw::Commander::GetTopCommander());
        }
    }
}

// ---- The control box panel and the bars ------------------------------------------------

void CQuarryviewUI::UIShowControlBox(bool hide)
{
    fw::Pane* box = fw::GetPane<fw::Pane>(mMainWindow, kControlBox);
    bool const shown = !box->Widget()->isHidden();
    // Work is needed only when shown equals hide: a shown box to hide, or a hidden box to show. In
    // the other two cases the box already is as asked, and resizing the page area again would add
    // its width twice.
    if (shown != hide)
        return;
    int const w = box->Frame().width();
    fw::Pane* page = fw::GetPane<fw::Pane>(mMainWindow, kPageArea);
    if (hide) {
        box->Hide();
        page->ResizeFrameBy(w, 0, true);
    } else {
        box->Show();
        page->ResizeFrameBy(-w, 0, true);
    }
    auto* toggle = fw::GetPane<fw::Control>(mMainWindow, kControlBoxToggle);
    // The toggle stands at 1 while the box is hidden. It is set quietly so that a change made from
    // elsewhere does not come back as a second request.
    int32_t const value = hide ? 1 : 0;
    if (toggle->GetValue() != value) {
        fw::StopBroadcastingScope quiet(*toggle);
        toggle->SetValue(value);
    }
}

void CQuarryviewUI::ToggleTopBar()
{
    fw::Pane* bar = fw::GetPane<fw::Pane>(mMainWindow, kTopBar);
    fw::Pane* box = fw::GetPane<fw::Pane>(mMainWindow, kControlBox);
    fw::Pane* page = fw::GetPane<fw::Pane>(mMainWindow, kPageArea);
    int const h = bar->Frame().height();
    // The direction is taken from the bar itself, before anything changes, and used for the whole
    // run. Hiding moves the panes up and then grows them; showing shrinks them and then moves them
    // down. In both orders their bottom edge does not pass its final place: with h = 30, top 30
    // and height 500 become top 0, then height 530.
    bool const hiding = !bar->Widget()->isHidden();
    if (hiding)
        bar->Hide();
    for (fw::Pane* p : {box, page}) {
        if (hiding) {
            p->MoveBy(0, -h, false);
            p->ResizeFrameBy(0, h, true);
        } else {
            p->ResizeFrameBy(0, -h, false);
            p->MoveBy(0, h, true);
        }
    }
    if (!hiding)
        bar->Show();
}

void CQuarryviewUI::ToggleBottomBar()
{
    fw::Pane* bar = fw::GetPane<fw::Pane>(mMainWindow, kBottomBar);
    int const h = bar->Frame().height();
    bool const hiding = !bar->Widget()->isHidden();
    if (hiding)
        bar->Hide();
    // The bar lies below these panes, so their top stays put and changing the height is enough,
    // unlike in ToggleTopBar.
    for (fw::PaneIDT id : {kControlBox, kPageArea})
        fw::GetPane<fw::Pane>(mMainWindow, id)->ResizeFrameBy(0, hiding ? h : -h, true);
    if (!hiding)
        bar->Show();
}

// ---- View settings ------------------------------------------------------------------------

void CQuarryviewUI::UIUpdateViewSettings()
{
    bool const wasListening = IsListening();
    // Filling the fields must not be heard as the operator's input. Listening is resumed at the
    // end and on the error path, but only if it was on at the start, so a caller that had switched
    // it off finds it still off.
    StopListening();
    char grid[64] = {};
    FormatLocalNumber(grid, GridSize());
    // The same fields exist twice, in the bar windows and docked in the main window. Separate
    // windows are passed because the ink limits, the grid size and the paper colour lie in bars 5,
    // 3 and 4, whereas the main window holds all of them.
    auto fill = [&](fw::Window* limits, fw::Window* gridWindow, fw::Window* paperWindow) {
        fw::GetPane<fw::EditText>(limits, 126, fw::err_Assertion)->SetText(std::to_string(MaxInkLimit()));
        fw::GetPane<fw::EditText>(limits, 136, fw::err_Assertion)->SetText(std::to_string(MinInkLimit()));
        fw::GetPane<fw::EditText>(gridWindow, 116, fw::err_Assertion)->SetText(grid);
        for (auto [pane, color] : {std::pair{128, MaxInkLimitColor()}, std::pair{138, MinInkLimitColor()}}) {
            auto* swatch = fw::GetPane<CGAColorSwatchControl>(limits, pane, fw::err_Assertion);
            fw::StopBroadcastingScope quiet(*swatch);
            swatch->SetSwatchColor(RGBOf(color));
        }
        fw::GetPane<CPageBevelButton>(paperWindow, 130, fw::err_Assertion)->SetSwatchColor(RGBOf(PaperColor()));
    };
    try {
        // The bar windows are filled only when the three of them exist, because fill needs each
        // one.
        if (mToolBarWindows[5] != nullptr && mToolBarWindows[3] != nullptr && mToolBarWindows[4] != nullptr)
            fill(mToolBarWindows[5], mToolBarWindows[3], mToolBarWindows[4]);
        fill(mMainWindow, mMainWindow, mMainWindow);
        int32_t const sort = StatusManager() != nullptr ? StatusManager()->SortJobsBy : 0;
        // Without a status manager sort is 0, and values outside 1 to 3 leave the button's current
        // item alone.
        if (sort >= 1 && sort <= 3)
            fw::GetPane<fw::BevelButton>(mMainWindow, 319, fw::err_Assertion)->SetCurrentMenuItem(sort);
    } catch (...) {
        if (wasListening)
            StartListening();
        throw;
    }
    if (wasListening)
        StartListening();
}

// ---- The zoom popups ----------------------------------------------------------------------

namespace {

void FillZoomPopup(fw::PopupMenu* popup, SLevelInfo const* levels, int current, int count)
{
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetMaxValue(count);
    popup->DeleteAllItems();
    for (int i = 0; i < count; ++i) {
        SLevelInfo const& level = levels[i];
        // The label may fill its array without a closing zero, so the length is bounded by the
        // array's size.
        popup->AppendItem(std::string(level.label, strnlen(level.label, sizeof level.label)));
        int const item = i + 1;
        QFont font = popup->font();
        int icon = 0;
        int16_t style = 0;
        // An incomplete level is shown in italics with an icon that tells whether part of it is
        // ready. Style and icon are also stored under their roles, where ItemStyle and
        // ItemIconNumber read them back.
        if (!level.complete) {
            style = kItalicStyle;
            icon = level.partlyComplete ? kComputingIcon : kWaitingIcon;
        }
        font.setItalic(style != 0);
        popup->setItemData(i, font, Qt::FontRole);
        popup->setItemData(i, style, kItemStyleRole);
        popup->setItemData(i, icon, kItemIconRole);
        popup->EnableItem(item, level.reserved == 0);
    }
    // Passing through 0 makes the next call a change even if the popup already stood at that
    // number before the refill. Levels count from 0 and items from 1: level 2 is item 3.
    popup->SetValue(0);
    popup->SetValue(current + 1);
}

} // namespace

void CQuarryviewUI::UIUpdateZoomLevelMenu(SLevelInfo* levels, int current, int count)
{
    // A null array is treated as an empty list, so the fill loop does not touch levels and the
    // popups are emptied.
    if (levels == nullptr)
        count = 0;
    if (mToolBarWindows[2] != nullptr)
        FillZoomPopup(fw::GetPane<fw::PopupMenu>(mToolBarWindows[2], 111), levels, current, count);
    FillZoomPopup(fw::GetPane<fw::PopupMenu>(mMainWindow, 111), levels, current, count);
}

void CQuarryviewUI::ApplyZoomPopup()
{
    // Reads the popup the operator can see: the zoom bar's when its window is visible, else the
    // main window's. Item 3 asks for level 2, and 0, meaning no item, asks for nothing.
    fw::Window* w = ControlWindow(2);
    int32_t const n = fw::GetPane<fw::Control>(w, 111)->GetValue();
    if (n > 0)
        SetZoomLevel(n - 1);
}

// ---- Menus at session start -----------------------------------------------------------------

void CQuarryviewUI::UICreateToolBar()
{
    // The menu is looked up first so that calling this again does not install a second one.
    if (m_MenuBar != nullptr && m_MenuBar->FetchMenu(kToolBarMenuID) == nullptr)
        if (auto menu = MakeToolBarMenu())
            m_MenuBar->InstallMenu(std::move(menu));
    HideToolButton(122, true, true);
    ArrangeDropToolBar();
}

void CQuarryviewUI::UIEnableMenus()
{
    // Number 191 is both the "Input Bar" command and the ID of its button, so the menu entry and
    // the button go together. The bars are arranged last, after the hidden button has changed
    // their widths.
    RemoveMenuCommand(191);
    HideToolButton(191, true, true);
    for (fw::CommandT c : {3, 11293, 5000, 14000, 29100, 29200, 29500, 11337, 11331, 11332, 11333, 11334})
        RemoveMenuCommand(c);
    ArrangeDropToolBar();
}

// ---- The separation colour popup --------------------------------------------------------------

void CQuarryviewUI::PopUpSeparationColorMenu(void* click)
{
    if (click == nullptr)
        return;
    SPageListClick c;
    // The record is copied so that the rest works on its own version; click has to point to a
    // whole SPageListClick.
    std::memcpy(&c, click, sizeof c);
    // The row has to be stored before the choice is broadcast further down, because the command
    // menus act on these fields and not on the click record.
    mContextJob = c.job;
    mContextPage = c.page;
    mContextSeparation = c.sep;

    QWidget* source = nullptr;
    // The click tells which of three views asked: the main page list, the separations window's
    // page list or the separations table. Each has its own colour popup, looked up by the same ID,
    // and its help tag is taken down before the menu opens.
    if (c.fromList && c.allPages) {
        auto* list = fw::GetPane<CListPageListTable>(mMainWindow, kPageList);
        list->HideHelpTag();
        source = mMainWindow;
    } else if (c.fromList) {
        if (mSeparationsPageList == nullptr)
            throw fw::Error(fw::err_NilPointer, "the separations window's page list was not made");
        mSeparationsPageList->HideHelpTag();
        source = mSeparationsPageList;
    } else {
        if (mSeparationsView == nullptr)
            throw fw::Error(fw::err_NilPointer, "the separations table was not made");
        mSeparationsView->HideHelpTag();
        source = mSeparationsView;
    }
    auto* popup = fw::GetPane<fw::PopupMenu>(source, kColorPopup);
    {
        fw::StopBroadcastingScope quiet(*popup);
        popup->SetMinValue(0);
        popup->SetMaxValue(kFixedColorItems);
        popup->SetValue(0);
    }
    popup->AddListener(this);

    std::vector<std::string> fixed;
    // The popup may still hold colours from its last use, so only the leading fixed items are read
    // back.
    for (int i = 1; i <= std::min(popup->CountItems(), kFixedColorItems); ++i)
        fixed.push_back(popup->GetItemText(i));
    std::vector<std::string> const items =
        SeparationColorItems(fixed, [this](char** name, int i) { return GetColorName(name, i); });
    {
        fw::StopBroadcastingScope quiet(*popup);
        // Old colours are deleted from the end, which keeps the numbers of the items before them
        // valid. The names may have changed since the last opening, so they are built afresh.
        while (popup->CountItems() > kFixedColorItems)
            popup->DeleteItem(popup->CountItems());
        for (size_t i = fixed.size(); i < items.size(); ++i) {
            popup->SetMaxValue(int32_t(i + 1));
            popup->AppendItem(items[i]);
        }
        // Starting from 0 makes the choice below a change of value even when the operator picks
        // the same colour as last time.
        popup->SetValue(0);
    }
    auto const* press = static_cast<fw::MouseDown const*>(c.event);
    QPoint const at = press != nullptr ? press->global : QCursor::pos();
    int const chosen = MenuChooser()(popup, at);
    // Set outside the quiet scopes on purpose: this broadcast is what carries the choice to the
    // listener. A dismissed menu gives 0 and sends nothing.
    if (chosen > 0)
        popup->SetValue(chosen);
    UIRefreshPageList(false);
}

// ---- Hiding a tool button -------------------------------------------------------------------

namespace {

bool IsBar(QWidget* w)
{
    return dynamic_cast<CToolBar*>(w) != nullptr;
}

} // namespace

void CQuarryviewUI::HideToolButton(fw::PaneIDT paneID, bool shiftButtons, bool shrink)
{
    std::vector<fw::Window*> windows{mMainWindow};
    for (fw::Window* w : mToolBarWindows)
        windows.push_back(w);
    for (fw::Window* window : windows) {
        if (window == nullptr)
            continue;
        fw::Pane* pane = fw::FindPaneByID(window, paneID);
        // A button already hidden is passed over, so a repeated call does not close the gap a
        // second time.
        if (pane == nullptr || pane->Widget()->isHidden())
            continue;
        pane->Hide();
        if (!shiftButtons)
            continue;
        QWidget* bar = pane->Widget()->parentWidget();
        // Climbs from the button to the nearest enclosing bar, stopping at the window. Without a
        // bar the button is just hidden and nothing moves.
        while (bar != nullptr && bar != window && !IsBar(bar))
            bar = bar->parentWidget();
        if (bar == nullptr || !IsBar(bar))
            continue;
        QRect const frame = pane->Widget()->geometry();
        // The gap: up to the next visible left-bound button to the right, or
        // the button's width less one when it was the last.
        int gap = frame.width() - 1;
        std::vector<fw::Pane*> right;
        for (QObject* child : bar->children()) {
            auto* w = qobject_cast<QWidget*>(child);
            fw::Pane* p = w != nullptr ? fw::PaneOf(w) : nullptr;
            // Hidden buttons to the right are collected too, so they keep their place in the row
            // should they be shown later, but they are ignored when the gap is measured. With the
            // button at 40 and the next visible one at 68 the gap is 28; a last button 25 wide
            // gives 24.
            if (p == nullptr || p == pane || !p->GetFrameBinding().left || w->geometry().left() <= frame.left())
                continue;
            right.push_back(p);
        }
        int nearest = -1;
        for (fw::Pane* p : right)
            if (!p->Widget()->isHidden() && (nearest < 0 || p->Widget()->x() < nearest))
                nearest = p->Widget()->x();
        if (nearest >= 0)
            gap = nearest - frame.left();
        for (fw::Pane* p : right)
            p->MoveBy(-gap, 0, true);
        if (!shrink)
            continue;
        if (window != mMainWindow) {
            // A bar window's size limits follow its width.
            QSize const min = window->GetMinimumSize(), max = window->GetMaximumSize();
            // The limits are lowered before the resize, as the old minimum would otherwise hold
            // the window at its former width. QWIDGETSIZE_MAX is Qt's value for no limit and is
            // kept as it is.
            window->SetMinMaxSize(QSize(std::max(0, min.width() - gap), min.height()),
                                  QSize(max.width() >= QWIDGETSIZE_MAX ? max.width() : std::max(0, max.width() - gap),
                                        max.height()));
            window->resize(window->width() - gap, window->height());
            continue;
        }
        fw::Pane* barPane = fw::PaneOf(bar);
        barPane->ResizeFrameBy(-gap, 0, true);
        // Docked bars left where the program put them follow; a bar the
        // operator placed stays.
        if (fw::Pane* strip = fw::FindPaneByID(mMainWindow, kDropToolBar)) {
            for (QObject* child : strip->Widget()->children()) {
                auto* w = qobject_cast<QWidget*>(child);
                fw::Pane* p = w != nullptr ? fw::PaneOf(w) : nullptr;
                if (p == nullptr || w == bar || !p->GetFrameBinding().left || w->x() <= bar->x())
                    continue;
                if (UsesDefaultPlacement(w))
                    p->MoveBy(-gap, 0, true);
            }
        }
        QSize const min = mMainWindow->GetMinimumSize();
        // Only the minimum width shrinks with the docked bar; the main window keeps its present
        // size and its maximum.
        mMainWindow->SetMinMaxSize(QSize(std::max(0, min.width() - gap), min.height()),
                                   mMainWindow->GetMaximumSize());
    }
}
