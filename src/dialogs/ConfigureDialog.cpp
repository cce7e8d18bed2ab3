/*
 * Moves the options between a COptionsManager and the panes of a tabbed dialog. LoadOptions keeps
 * a copy of the options and fills the panes silently; SaveOptions reads the panes back and has the
 * result checked against that copy. In between, ListenToMessage keeps dependent fields and the two
 * view menus in step with the boxes and radios. Popups count their items from 1 while the options
 * have values of their own, so small tables or an offset of one translate in both directions.
 * LoadOptions has to come after FinishCreateSelf, since it needs the panes the layout creates.
 */
#include "dialogs/ConfigureDialog.h"

#include "controls/ChooseFolderDialog.h"
#include "database/Options.h"
#include "dialogs/ManagerDialogSupport.h"
#include "foundation/NumberFormat.h"
#include "measure/colour/ProfileLookup.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <array>
#include <memory>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kPanels = 1;
constexpr fw::PaneIDT kTabs = 2;
constexpr fw::PaneIDT kWorkSpace = 104;
constexpr fw::PaneIDT kFactorPopup = 310;
constexpr fw::PaneIDT kZoomPopup = 304;
constexpr fw::PaneIDT kExtendedBox = 311;
constexpr fw::PaneIDT kProfilePopup = 402;

// Radio panes and the option values they stand for.
struct SRadioValue {
    fw::PaneIDT pane;
    int value;
};
constexpr std::array<SRadioValue, 3> kViewRadios = {{{301, 1}, {302, 2}, {303, 3}}};
// The values do not follow the pane order, so they are looked up: pane 305 stands for mode 4, pane
// 306 for mode 1.
constexpr std::array<SRadioValue, 5> kModeRadios = {{{305, 4}, {306, 1}, {307, 2}, {308, 3}, {309, 6}}};

// Popup items (1-based) and the option values they stand for.
constexpr std::array<int, 5> kPageUnitItems = {0, 4, 1, 3, 2};
// Subtracting one from the item would not do here: item 2 stands for 1, but item 3 stands for 3.
constexpr std::array<int, 3> kLengthUnitItems = {0, 1, 3};
constexpr std::array<int, 2> kReadOutUnitItems = {5, 6};
// Popup 401 needs no table: its items 1 to 6 are the values 0 to 5.
constexpr int kColorMethods = 6;

// The extended menus' index of each normal one, and back.
constexpr std::array<int, 5> kFactorToExtended = {3, 7, 11, 15, 19};
// Both sides count from 0: normal zoom index 5 is extended index 8. Going there and back through
// kZoomToNormal gives the same normal index again, which has to stay so when either table changes.
constexpr std::array<int, 11> kZoomToExtended = {0, 2, 4, 5, 6, 8, 12, 16, 20, 24, 28};
// An extended level without a normal counterpart goes to the next higher normal one: index 9 gives
// 6, whose own extended index is 12.
constexpr std::array<int, 29> kZoomToNormal = {0, 1, 1, 2, 2, 3, 4, 5, 5, 6, 6, 6, 6, 7, 7,
                                               7, 7, 8, 8, 8, 8, 9, 9, 9, 9, 10, 10, 10, 10};
constexpr int kExtendedFactors = 20;

// Gives the 1-based item, or 0 when no item stands for the value: in kReadOutUnitItems, 6 gives 2
// and 4 gives 0.
template <size_t N>
int ItemOfValue(std::array<int, N> const& items, int value)
{
    for (size_t i = 0; i < N; ++i)
        if (items[i] == value)
            return int(i) + 1;
    return 0;
}

// The reverse of ItemOfValue. Item 0, a popup with nothing chosen, is refused and leaves *value
// alone, so that SaveOptions can keep the stored option.
template <size_t N>
bool ValueOfItem(std::array<int, N> const& items, int item, int* value)
{
    if (item < 1 || item > int(N))
        return false;
    *value = items[size_t(item - 1)];
    return true;
}

fw::Control* ControlOf(QWidget* root, fw::PaneIDT id)
{
    return fw::GetPane<fw::Control>(root, id);
}

bool IsOn(QWidget* root, fw::PaneIDT id)
{
    return ControlOf(root, id)->GetValue() != 0;
}

void EnableIf(fw::Pane* pane, bool on)
{
    if (on)
        pane->Enable();
    else
        pane->Disable();
}

// Sets a control without a message to anyone: loading is silent.
void SetValue(QWidget* root, fw::PaneIDT id, int value)
{
    fw::Control* control = ControlOf(root, id);
    fw::StopBroadcastingScope quiet(*control);
    control->SetValue(value);
}

// Turns on the radio standing for the value and the others of its group off,
// silently; the group learns which one is on. A value no radio stands for
// sets none.
template <size_t N>
void SetRadioOfValue(QWidget* root, std::array<SRadioValue, N> const& radios, int value)
{
    fw::RadioButton* on = nullptr;
    for (SRadioValue const& r : radios)
        if (r.value == value)
            on = fw::GetPane<fw::RadioButton>(root, r.pane);
    if (on == nullptr)
        return;
    // The scopes are collected so that each radio of the group stays silent until the function
    // ends, not just while its own value is set.
    std::vector<std::unique_ptr<fw::StopBroadcastingScope>> quiet;
    for (SRadioValue const& r : radios) {
        auto* radio = fw::GetPane<fw::RadioButton>(root, r.pane);
        quiet.push_back(std::make_unique<fw::StopBroadcastingScope>(*radio));
        radio->SetValue(radio == on ? 1 : 0);
    }
    if (auto* group = dynamic_cast<fw::RadioGroup*>(on->parentWidget())) {
        int32_t one = 1;
        // Its radios being silenced, the group is sent the value message by hand, with 1 for on.
        group->ListenToMessage(on->GetValueMessage(), &one);
    }
}

// A popup item for a value; a value no item stands for leaves the popup.
template <size_t N>
void SetItemOfValue(QWidget* root, fw::PaneIDT id, std::array<int, N> const& items, int value)
{
    if (int item = ItemOfValue(items, value); item != 0)
        SetValue(root, id, item);
}

// The option value of a group's radio that is on; false when none is.
template <size_t N>
bool RadioValue(QWidget* root, std::array<SRadioValue, N> const& radios, int* value)
{
    for (SRadioValue const& r : radios)
        if (IsOn(root, r.pane)) {
            *value = r.value;
            return true;
        }
    return false;
}

// A whole number typed into a field (spaces around it allowed).
bool ReadWholeNumber(QWidget* root, fw::PaneIDT id, int* value)
{
    std::string text = fw::GetPane<fw::EditText>(root, id)->GetText();
    char const* start = text.c_str();
    char* end = nullptr;
    // strtol reports an overflow through errno but does not clear it on success, so it is reset
    // first. The INT limits matter where long is wider than int: 3000000000 is then a valid long
    // and still refused.
    errno = 0;
    long v = std::strtol(start, &end, 10);
    while (end != nullptr && *end == ' ')
        ++end;
    if (end == start || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    *value = int(v);
    return true;
}

void SetNumber(QWidget* root, fw::PaneIDT id, int value)
{
    fw::GetPane<fw::EditText>(root, id)->SetText(std::to_string(value));
}

// The minimum of 0 lets the popup stand on no item at all, a state that SwapViewMenus carries
// over. Filling sets no value; the caller does that afterwards.
void FillPopup(fw::PopupMenu* popup, std::vector<std::string> const& items)
{
    fw::StopBroadcastingScope quiet(*popup);
    popup->DeleteAllItems();
    for (std::string const& item : items)
        popup->AppendItem(item);
    popup->SetMinValue(0);
    popup->SetMaxValue(int32_t(items.size()));
}

} // namespace

CConfigureDialog::CConfigureDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

// Defined where COptionsManager is a complete type, which destroying m_Loaded needs.
CConfigureDialog::~CConfigureDialog() = default;

// The texts come from the same tables that translate the indexes, so the two stay in step. An
// unknown menu ID gives an empty list.
std::vector<std::string> CConfigureDialog::ViewMenuItems(int menuID)
{
    std::vector<std::string> items;
    switch (menuID) {
    case kZoomMenu:
        // A normal item carries the number of its extended level: index 5 maps to 8 and reads
        // "Level 9".
        for (int i : kZoomToExtended)
            items.push_back("Level " + std::to_string(i + 1));
        break;
    case kExtendedZoomMenu:
        for (int i = 0; i < int(kZoomToNormal.size()); ++i)
            items.push_back("Level " + std::to_string(i + 1));
        break;
    case kFactorMenu:
        for (int i = 0; i < int(kFactorToExtended.size()); ++i)
            items.push_back("1:" + std::to_string(i + 1));
        break;
    case kExtendedFactorMenu:
        // Quarter steps; every fourth is a factor of the normal menu.
        for (int i = 0; i < kExtendedFactors; ++i) {
            // Index 5 makes six quarters and reads "1:1.5"; index 3 makes four and reads "1:1",
            // the first factor of the normal menu.
            int quarters = i + 1;
            std::string text = "1:" + std::to_string(quarters / 4);
            if (quarters % 4 != 0)
                text += std::array<char const*, 4>{"", ".25", ".5", ".75"}[size_t(quarters % 4)];
            items.push_back(text);
        }
        break;
    default:
        break;
    }
    return items;
}

void CConfigureDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    // Every panel exists from the load on (the multi-panel view makes them
    // all), so LoadOptions reaches every pane.
    auto* panels = fw::GetPane<fw::MultiPanelView>(this, kPanels);
    // The panel view hears the tabs itself, besides the dialog, which handles the same switch in
    // ListenToMessage.
    fw::GetPane<fw::Control>(this, kTabs)->AddListener(panels);
    fw::Commander::SwitchTarget(fw::GetPane<fw::EditText>(this, kWorkSpace));
}

// The returned text lives in m_Amount and is overwritten by the next call, so it has to be used
// before another amount is formatted. A text longer than the buffer is cut.
char const* CConfigureDialog::FormatAmount(int value, char const* unit)
{
    char number[64];
    FormatLocalInteger(number, value);
    std::snprintf(m_Amount, sizeof m_Amount, "%s%s", number, unit);
    return m_Amount;
}

void CConfigureDialog::LoadOptions(COptionsManager* options)
{
    // The options before the user edits anything; SaveOptions hands this copy to ValidateOptions.
    m_Loaded = std::make_unique<COptionsManager>(*options);
    // While the dialog is deaf, ListenToMessage does not react to the controls being filled. The
    // enabled states it would otherwise set are therefore set by hand below, next to the values
    // they depend on.
    DeafScope deaf(this);
    COptionsManager const& o = *options;
    auto setText = [this](fw::PaneIDT id, char const* text) {
        fw::GetPane<fw::StaticText>(this, id)->SetText(text);
    };
    std::string const kb = Tr(" KB");
    setText(101, FormatAmount(o.TotalMemory(), kb.c_str()));
    setText(102, FormatAmount(o.UsedMemory(), kb.c_str()));
    setText(103, FormatAmount(o.FreeMemory(), kb.c_str()));
    fw::GetPane<fw::EditText>(this, kWorkSpace)->SetText(o.WorkSpace());
    setText(106, FormatAmount(o.FreeDiskSpace(), Tr(" MB").c_str()));
    SetNumber(this, 107, o.WorkDiskSpace());

    SetValue(this, 201, o.AutomaticRefresh() ? 1 : 0);
    SetNumber(this, 202, o.RefreshInterval());
    EnableIf(fw::GetPane<fw::Pane>(this, 202), o.AutomaticRefresh());
    SetValue(this, 203, o.AlertNewJobs() ? 1 : 0);
    SetValue(this, 204, o.HideOutputJobs() ? 1 : 0);
    SetValue(this, 205, o.DisableJobNotes() ? 1 : 0);
    SetValue(this, 206, o.AlertOldJobs() ? 1 : 0);
    SetNumber(this, 207, o.AlertInterval());
    SetValue(this, 210, o.HideBackupJobs() ? 1 : 0);
    EnableIf(fw::GetPane<fw::Pane>(this, 207), o.AlertOldJobs());
    SetValue(this, 208, o.DownSampleOnIdle() ? 1 : 0);
    // A popup of two items, 2 for true and 1 for false; SaveOptions reads it back by comparing
    // with 2.
    SetValue(this, 209, o.DownSampleIdleAsView() ? 2 : 1);
    EnableIf(fw::GetPane<fw::Pane>(this, 209), o.DownSampleOnIdle());

    // The menus must be in the stored mode before their items are set: a CustomFit of 12 is item
    // 13, which exists among the 29 extended levels but not among the 11 normal ones.
    SwapViewMenus(o.ExtendedViews());
    SetValue(this, kZoomPopup, o.CustomFit() + 1);
    int const view = o.DefaultView();
    SetRadioOfValue(this, kViewRadios, view);
    // View 3 leaves the zoom menu enabled. Later changes of the radios arrive as msg_CustomView.
    if (view == 1 || view == 2)
        fw::GetPane<fw::Pane>(this, kZoomPopup)->Disable();

    SetValue(this, kFactorPopup, o.CustomFactor() + 1);
    int const mode = o.DownSampleMode();
    SetRadioOfValue(this, kModeRadios, mode);
    // Of the radio values only 6 lies outside this range, and it leaves the factor menu enabled.
    if (mode >= 1 && mode <= 4)
        fw::GetPane<fw::Pane>(this, kFactorPopup)->Disable();
    SetValue(this, kExtendedBox, o.ExtendedViews() ? 1 : 0);

    // A value outside the popup's range leaves the popup as it is; the two-item popups below are
    // treated alike.
    if (o.ColorMethod() >= 0 && o.ColorMethod() < kColorMethods)
        SetValue(this, 401, o.ColorMethod() + 1);
    LoadMonitorProfiles(o.MonitorProfile());
    if (o.RenderIntent() == 0 || o.RenderIntent() == 1)
        SetValue(this, 403, o.RenderIntent() + 1);
    if (o.StandardObserver() == 0 || o.StandardObserver() == 1)
        SetValue(this, 404, o.StandardObserver() + 1);

    SetItemOfValue(this, 501, kPageUnitItems, o.PageUnits());
    SetItemOfValue(this, 502, kLengthUnitItems, o.DotsUnits());
    SetItemOfValue(this, 503, kLengthUnitItems, o.LineUnits());
    SetItemOfValue(this, 504, kReadOutUnitItems, o.ClDnUnits());
    show();
}

// With profiles A and B installed, a stored B gives item 2. A stored C gives the list C, A, B and
// item 1.
void CConfigureDialog::LoadMonitorProfiles(char const* stored)
{
    auto* popup = fw::GetPane<fw::PopupMenu>(this, kProfilePopup);
    std::vector<std::string> names = ListMonitorProfiles();
    int item = 0;
    for (size_t i = 0; i < names.size() && item == 0; ++i)
        if (names[i] == stored)
            item = int(i) + 1;
    // A stored name that no installed profile has stays, as its own first
    // item: OK keeps it unless the operator picks another profile.
    if (item == 0) {
        names.insert(names.begin(), stored);
        item = 1;
    }
    FillPopup(popup, names);
    // The quiet scope inside FillPopup ended with that call, so setting the item needs its own.
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetValue(item);
}

// Refills both menus and carries the chosen items over to their counterparts. The old indexes are
// read first because FillPopup empties the menus.
void CConfigureDialog::SwapViewMenus(bool extended)
{
    auto* zoom = fw::GetPane<fw::PopupMenu>(this, kZoomPopup);
    auto* factor = fw::GetPane<fw::PopupMenu>(this, kFactorPopup);
    int zoomIndex = zoom->GetValue() - 1;
    int factorIndex = factor->GetValue() - 1;
    // The current mode is not stored but told from the item count, 29 meaning extended. When the
    // mode stays the same, neither branch below runs and the chosen items are kept.
    bool const wasExtended = zoom->CountItems() == int(kZoomToNormal.size());
    if (extended && !wasExtended) {
        // An index of -1, from a popup with nothing chosen, fails these range tests and becomes
        // item 0 again at the end.
        if (factorIndex >= 0 && factorIndex < int(kFactorToExtended.size()))
            factorIndex = kFactorToExtended[size_t(factorIndex)];
        if (zoomIndex >= 0 && zoomIndex < int(kZoomToExtended.size()))
            zoomIndex = kZoomToExtended[size_t(zoomIndex)];
    } else if (!extended && wasExtended) {
        // Four quarter steps share one normal factor and are rounded up to it: index 5, "1:1.5",
        // becomes index 1, "1:2".
        if (factorIndex >= 0 && factorIndex < kExtendedFactors)
            factorIndex /= 4;
        if (zoomIndex >= 0 && zoomIndex < int(kZoomToNormal.size()))
            zoomIndex = kZoomToNormal[size_t(zoomIndex)];
    }
    FillPopup(factor, ViewMenuItems(extended ? kExtendedFactorMenu : kFactorMenu));
    FillPopup(zoom, ViewMenuItems(extended ? kExtendedZoomMenu : kZoomMenu));
    fw::StopBroadcastingScope quietFactor(*factor);
    fw::StopBroadcastingScope quietZoom(*zoom);
    factor->SetValue(factorIndex + 1);
    zoom->SetValue(zoomIndex + 1);
}

// Searches depth first in child order and gives the target to the first field that can take it.
// Hidden or disabled widgets are skipped together with their children, so a field on a panel not
// shown is not reached. isVisibleTo asks about visibility within the dialog and works before the
// dialog itself is on screen.
bool CConfigureDialog::TargetFirstEditField(QWidget* view)
{
    for (QObject* child : view->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || !widget->isVisibleTo(this) || !widget->isEnabled())
            continue;
        if (auto* field = dynamic_cast<fw::EditText*>(widget)) {
            fw::Commander::SwitchTarget(field);
            return true;
        }
        if (dynamic_cast<fw::View*>(widget) != nullptr && TargetFirstEditField(widget))
            return true;
    }
    return false;
}

void CConfigureDialog::ListenToMessage(fw::MessageT message, void* param)
{
    // The sender's new value arrives as an int32_t behind param; a null param counts as off.
    auto enableOn = [this, param](fw::PaneIDT id) {
        bool on = param != nullptr && *static_cast<int32_t*>(param) != 0;
        EnableIf(fw::GetPane<fw::Pane>(this, id), on);
    };
    switch (message) {
    case msg_AutoRefresh:
        enableOn(202);
        return;
    case msg_AlertOld:
        enableOn(207);
        return;
    case msg_IdleDownSample:
        enableOn(209);
        return;
    case msg_CustomView:
        enableOn(kZoomPopup);
        return;
    case msg_CustomFactor:
        enableOn(kFactorPopup);
        return;
    case msg_ExtendedViews:
        // The menus change at once, while the option itself is stored only in SaveOptions.
        SwapViewMenus(param != nullptr && *static_cast<int32_t*>(param) != 0);
        return;
    case msg_ChooseWorkSpace: {
        fw::FileChooser chooser;
        // The chooser starts from the folder now in the field, and cancelling it leaves the field
        // unchanged.
        chooser.defaultLocation = fw::GetPane<fw::EditText>(this, kWorkSpace)->GetText();
        char folder[kChosenFolderPathSize] = {};
        int folderID = 0;
        if (ChooseFolderDialog(&chooser, folder, &folderID))
            fw::GetPane<fw::EditText>(this, kWorkSpace)->SetText(folder);
        return;
    }
    case fw::msg_TabSwitched: {
        fw::DialogBox::ListenToMessage(message, param);
        // The panel may hear the tabs after the dialog: it is shown first,
        // so that the field taking the target is visible.
        auto* panels = fw::GetPane<fw::MultiPanelView>(this, kPanels);
        panels->SwitchToPanel(ControlOf(this, kTabs)->GetValue());
        if (fw::View* shown = panels->GetPanel(panels->GetCurrentIndex()))
            TargetFirstEditField(shown);
        return;
    }
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

// Reads the panes into the options. False means that a number could not be read, the profile name
// was refused or ValidateOptions did not accept the result; the first two have warned here
// already.
bool CConfigureDialog::SaveOptions(COptionsManager* options)
{
    COptionsManager& o = *options;
    // Stands in for m_Loaded when LoadOptions has not run, so it must be copied before the first
    // setter changes the options.
    COptionsManager const old(o);
    int number = 0;
    // The numbers first: a field that holds no number is named before
    // anything is stored.
    struct SNumberField {
        fw::PaneIDT pane;
        char const* name;
    };
    for (SNumberField f : {SNumberField{107, "Reserve disk space"}, SNumberField{202, "Refresh interval"},
                           SNumberField{207, "Old job alert interval"}}) {
        // Only success matters in this loop, as number is overwritten on each pass. The fields are
        // read again below, where the result needs no check because the same text has just been
        // accepted.
        if (!ReadWholeNumber(this, f.pane, &number)) {
            Warn((std::string("Please enter a whole number: ") + Tr(f.name)).c_str());
            return false;
        }
    }
    o.SetWorkSpace(fw::GetPane<fw::EditText>(this, kWorkSpace)->GetText().c_str());
    ReadWholeNumber(this, 107, &number);
    o.SetWorkDiskSpace(number);

    o.SetAutomaticRefresh(IsOn(this, 201));
    ReadWholeNumber(this, 202, &number);
    o.SetRefreshInterval(number);
    o.SetAlertNewJobs(IsOn(this, 203));
    o.SetHideOutputJobs(IsOn(this, 204));
    o.SetDisableJobNotes(IsOn(this, 205));
    o.SetAlertOldJobs(IsOn(this, 206));
    ReadWholeNumber(this, 207, &number);
    o.SetAlertInterval(number);
    o.SetDownSampleOnIdle(IsOn(this, 208));
    o.SetHideBackupJobs(IsOn(this, 210));
    o.SetDownSampleIdleAsView(ControlOf(this, 209)->GetValue() == 2);

    int value = 0;
    // With no radio on, the stored view is kept instead of being replaced by 0; the mode below
    // works the same way.
    if (RadioValue(this, kViewRadios, &value))
        o.SetDefaultView(VW_Type(value));
    // The index belongs to the menu now shown, so it makes sense only together with the extended
    // setting stored a few lines below.
    o.SetCustomFit(ControlOf(this, kZoomPopup)->GetValue() - 1);
    if (RadioValue(this, kModeRadios, &value))
        o.SetDownSampleMode(DS_Type(value));
    o.SetCustomFactor(ControlOf(this, kFactorPopup)->GetValue() - 1);
    o.SetExtendedViews(IsOn(this, kExtendedBox));

    int const method = ControlOf(this, 401)->GetValue();
    // Item 0 means that nothing was chosen, and the stored method stays.
    if (method >= 1 && method <= kColorMethods)
        o.SetColorMethod(CM_Type(method - 1));
    auto* profiles = fw::GetPane<fw::PopupMenu>(this, kProfilePopup);
    if (profiles->GetValue() >= 1) {
        // The item's text is the profile name itself, which also holds for the name
        // LoadMonitorProfiles put first because no installed profile had it.
        std::string name = profiles->GetItemText(profiles->GetValue());
        if (!o.SetMonitorProfile(name.c_str())) {
            Warn("The monitor profile's name is too long.");
            return false;
        }
    }
    int const intent = ControlOf(this, 403)->GetValue();
    // Undoes the offset of LoadOptions: items 1 and 2 become the values 0 and 1.
    if (intent == 1 || intent == 2)
        o.SetRenderIntent(RI_Type(intent - 1));
    int const observer = ControlOf(this, 404)->GetValue();
    if (observer == 1 || observer == 2)
        o.SetStandardObserver(SO_Type(observer - 1));

    // Goes back through the tables used for loading: item 2 of the page units stores 4. A popup
    // without a chosen item leaves its unit unchanged.
    if (ValueOfItem(kPageUnitItems, ControlOf(this, 501)->GetValue(), &value))
        o.SetPageUnits(UM_Type(value));
    if (ValueOfItem(kLengthUnitItems, ControlOf(this, 502)->GetValue(), &value))
        o.SetDotsUnits(UM_Type(value));
    if (ValueOfItem(kLengthUnitItems, ControlOf(this, 503)->GetValue(), &value))
        o.SetLineUnits(UM_Type(value));
    if (ValueOfItem(kReadOutUnitItems, ControlOf(this, 504)->GetValue(), &value))
        o.SetClDnUnits(UM_Type(value));

    // Measured against the options as they were loaded, so that a second OK
    // after a warning still sees a new workspace as a move.
    return o.ValidateOptions(m_Loaded != nullptr ? m_Loaded.get() : &old);
}
