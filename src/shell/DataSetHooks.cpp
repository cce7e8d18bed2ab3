// The data-set popups, their select hooks, the name questions, the selection
// window and the paper colour.
#include "shell/DataSetHooks.h"

#include "controls/HelpButtons.h"
#include "controls/Popups.h"
#include "core/ViewRecords.h"
#include "database/Color.h"
#include "database/CropSelections.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "dialogs/SessionDialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "measure/spectral/SpectralDataManager.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/StdControls.h"
#include "shell/AlertDialogs.h"
#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "views/FloatingWindows.h"

#include <cmath>
#include <cstring>

namespace datasets {

// A null text gives an empty string. The result is a copy, so it stays good after the caller's
// buffer changes.
std::string ItemText(char const* text)
{
    // strnlen stops at 255 bytes, so a longer text is cut there and no byte past that point is
    // read.
    std::string t = text != nullptr ? std::string(text, strnlen(text, 255)) : std::string();
    // The cut may fall inside a multi-byte character. The string is shortened to the length
    // CharacterBoundaryLength answers, so no part of a character is left at the end.
    t.resize(size_t(CharacterBoundaryLength(t.c_str(), int(t.size()))));
    return t;
}

// Indexes are counted from 0 and popup values from 1: with three names, current 2 gives value 3,
// while current -1 or 3 gives 0, which is no item.
void FillPopup(QWidget* window, fw::PaneIDT popup, std::vector<std::string> const& names, int current)
{
    auto* menu = fw::GetPane<fw::PopupMenu>(window, popup);
    // Broadcasting stays off until the function returns, so the emptying, the refill and both
    // value changes go unheard.
    fw::StopBroadcastingScope quiet(*menu);
    menu->SetMaxValue(int(names.size()));
    menu->DeleteAllItems();
    // A placeholder first, then the name as the item's text: nothing in a
    // name is read as menu syntax.
    for (std::string const& name : names) {
        menu->AppendItem("-");
        // CountItems now answers the number of the item just appended, since items are counted
        // from 1.
        menu->SetItemText(menu->CountItems(), name);
    }
    // The value goes through 0 first, so the next call starts from no item whatever was chosen
    // before the refill.
    menu->SetValue(0);
    menu->SetValue(current >= 0 && current < int(names.size()) ? current + 1 : 0);
}

// The index is checked against the items the popup holds now, so a changed list must be filled in
// before its item is selected. In a popup of three items, index 2 selects item 3 and index 3
// selects none.
void SelectItem(QWidget* window, fw::PaneIDT popup, int index)
{
    auto* menu = fw::GetPane<fw::PopupMenu>(window, popup);
    fw::StopBroadcastingScope quiet(*menu);
    menu->SetValue(0);
    menu->SetValue(index >= 0 && index < menu->CountItems() ? index + 1 : 0);
}

void SetIconButton(QWidget* window, fw::PaneIDT id, int normal, int pushed, int disabled, bool enabled)
{
    auto* button = fw::GetPane<fw::CicnButton>(window, id);
    // An icon button draws its icon as it is, enabled or not.
    button->SetIcons(enabled ? normal : disabled, pushed);
    enabled ? button->Enable() : button->Disable();
}

void SetToggleButton(QWidget* window, fw::PaneIDT id, int on, int onPushed, int onDisabled, int off, int offPushed,
                     int offDisabled, bool value, bool enabled)
{
    auto* toggle = fw::GetPane<fw::ToggleButton>(window, id);
    // Only the numbers change: the toggle keeps the graphics type its layout gave it.
    toggle->SetGraphics(enabled ? on : onDisabled, onPushed, enabled ? off : offDisabled, offPushed, 0);
    {
        // The inner block ends the silence right after the value is set; the enabling below is
        // done with broadcasting as it was.
        fw::StopBroadcastingScope quiet(*toggle);
        toggle->SetValue(value ? 1 : 0);
    }
    enabled ? toggle->Enable() : toggle->Disable();
}

// The table lists the codes in item order and is searched for the item. Codes 2 and 3 stand the
// other way round in the popup: code 3 is item 3 and code 2 is item 4. An unknown code gives 0,
// which selects no item.
int UnitItem(int unitCode)
{
    static constexpr int kCodes[] = {0, 1, 3, 2, 4};
    for (int i = 0; i < 5; ++i) {
        if (kCodes[i] == unitCode)
            return i + 1;
    }
    return 0;
}

// The record's flags say which parts to redo. The selection popup comes before the delete button,
// because the button's state depends on the popup's item count and on the current selection.
void UpdateSelectionWindow(QWidget* window, SSelectionWindowState const& s)
{
    CCropSelectionManager* crops = s.crops;
    auto* selections = fw::GetPane<fw::PopupMenu>(window, kSelectionPopup);
    // Used when the selection popup is not rebuilt: its value counts from 1, so no item gives -1,
    // the same mark the crop set uses for no current selection.
    int current = selections->GetValue() - 1;
    // Without a manager the set popup keeps its items, whereas the selection popup below is still
    // rebuilt, from a default record.
    if (s.rebuildSetMenu && crops != nullptr) {
        std::vector<std::string> names;
        for (int i = 0; i < crops->NumberCropSets(); ++i)
            names.push_back(ItemText(crops->GetCropSet(i)->Name()));
        FillPopup(window, kSetPopup, names, s.set);
    }
    if (s.rebuildSelectionMenu) {
        // A missing manager or a set index out of range leaves this default record in use, so its
        // count and current selection decide what the popup shows.
        SCropSelections set;
        if (crops != nullptr && s.set >= 0 && s.set < crops->NumberCropSets())
            set = crops->GetCropSet(s.set)->Selections();
        fw::StopBroadcastingScope quiet(*selections);
        // One more than the selections leaves room for the "<New...>" item.
        selections->SetMaxValue(set.count + 1);
        selections->DeleteAllItems();
        for (int i = 0; i < set.count; ++i)
            selections->AppendItem("F" + std::to_string(i + 1));
        // With 58 selections the popup has 59 items, the last being "<New...>". With 59 selections
        // it also has 59 items, all of them selections.
        if (set.count <= kMostSelectionsWithNew)
            selections->AppendItem(TranslateMessage("<New...>"));
        selections->SetValue(0);
        selections->SetValue(set.current >= 0 && set.current < set.count ? set.current + 1 : 0);
        current = set.current;
    }
    {
        auto* tool = fw::GetPane<fw::ToggleButton>(window, kSelectionToolToggle);
        fw::StopBroadcastingScope quiet(*tool);
        tool->SetValue(s.selectionToolActive ? 1 : 0);
    }
    // A popup with "<New...>" alone has one item and nothing to delete; one selection makes two
    // items, F1 and "<New...>". Deleting also needs a current selection and the active selection
    // tool.
    bool const deletable = selections->CountItems() > 1 && current != -1 && s.selectionToolActive;
    SetIconButton(window, kDeleteSelectionButton, 30008, 30003, 30004, deletable);
    if (s.unitsWanted) {
        auto* units = fw::GetPane<fw::PopupMenu>(window, kUnitPopup, fw::err_Assertion);
        fw::StopBroadcastingScope quiet(*units);
        units->SetValue(UnitItem(s.pageUnits));
    }
    // Only a window of this dialog class has the number entries. Another window is finished once
    // its popups, toggle and delete button are set.
    auto* entry = dynamic_cast<CSelectionBaseDlg*>(window);
    if (entry == nullptr)
        return;
    // The page size goes in before the selection, so when both are wanted the dialog already has
    // the new size and resolution as the rectangle arrives.
    if (s.geometryWanted)
        entry->SetPageSize(double(s.imageWidth), double(s.imageHeight), s.xResolution, s.yResolution);
    if (s.rectangleWanted)
        entry->SetSelection(s.left, s.top, s.width, s.height, s.referenceX, s.referenceY, s.selectionToolActive);
}

void ShowPaperColor(CPageBevelButton* button, float red, float green, float blue)
{
    // Components are expected from 0 to 1, as nothing is clipped here: 0 gives 0, 0.5 gives 32768
    // and 1 gives 65535. Adding 0.5 before the truncation rounds to the nearest step.
    auto to16 = [](float c) { return uint16_t(uint32_t(c * 65535.0f + 0.5f)); };
    button->SetSwatchColor({to16(red), to16(green), to16(blue)});
}

namespace {

constexpr int kFixedItems = 3;
constexpr char const* kFixedItemTexts[kFixedItems] = {"Paper Color...", "Recent Colors", "White"};

// Throws rather than answer null, so the fill routines use the result unchecked and a button
// without a menu is left unchanged.
fw::Menu* PaperMenu(CPageBevelButton* button)
{
    fw::Menu* menu = button->GetMenu();
    if (menu == nullptr)
        throw fw::Error(fw::err_Assertion, "the paper-colour button has no menu");
    return menu;
}

// The menu owns the submenu; callers get a plain pointer and must not delete it. It hangs on item
// 2, one of the fixed items that FillPaperColorMenu keeps, so refilling the names does not remove
// it.
fw::Menu* Submenu(fw::Menu* menu)
{
    // Made once; later calls find it in place.
    if (menu->GetSubmenu(CPageBevelButton::kSubmenuItem) == nullptr)
        menu->SetSubmenu(CPageBevelButton::kSubmenuItem, std::make_unique<fw::Menu>());
    return menu->GetSubmenu(CPageBevelButton::kSubmenuItem);
}

} // namespace

void FillPaperColorMenu(CPageBevelButton* button, NameSource const& names)
{
    fw::Menu* menu = PaperMenu(button);
    // Items are deleted from the end, so the fixed ones keep the numbers 1 to 3 and the submenu
    // keeps its item.
    while (menu->CountItems() > kFixedItems)
        menu->DeleteItem(menu->CountItems());
    // The count before appending is also the index of the next missing text: a menu with one item
    // gets "Recent Colors" next. A menu that already has its three items gets nothing here.
    while (menu->CountItems() < kFixedItems)
        menu->AppendItem(TranslateMessage(kFixedItemTexts[menu->CountItems()]));
    // The fixed items count towards the text limit too. Untranslated, they are 14, 13 and 5
    // characters long and make 18 + 17 + 9 = 44 with the 4 added for each.
    long total = 0;
    for (int i = 1; i <= kFixedItems; ++i)
        total += long(menu->GetItemText(i).size()) + 4;
    Submenu(menu);
    char const* name = nullptr;
    for (int i = 0; names(i, &name); ++i) {
        std::string const text = ItemText(name);
        // The name is counted before the test, so one that would pass the limit is left out and
        // ends the list, while a total of exactly 31744 still fits. By number, indexes 0 to 1023
        // are taken.
        total += long(text.size()) + 4;
        if (i >= kMostPaperColors || total > kPaperMenuCharacters)
            break;
        // As in FillPopup, the name is set as text over a placeholder, so its characters are not
        // read as menu syntax.
        menu->AppendItem("-");
        menu->SetItemText(menu->CountItems(), text);
    }
}

// The submenu is made here if the main menu has not been filled yet, so the two fill routines may
// run in either order. No limit on count or text applies: the source alone ends the list.
void FillPaperColorSubsetMenu(CPageBevelButton* button, NameSource const& names)
{
    fw::Menu* sub = Submenu(PaperMenu(button));
    sub->DeleteAllItems();
    char const* name = nullptr;
    for (int i = 0; names(i, &name); ++i) {
        sub->AppendItem("-");
        sub->SetItemText(sub->CountItems(), ItemText(name));
    }
    // The old marks belonged to items that are gone, so they are cleared once the new list stands.
    button->SetSubmenuMarks(-1);
}

} // namespace datasets

// ---- Hooks -------------------------------------------------------------------------

namespace {

// The core asks into zeroed 32-byte buffers: 31 bytes of name and a zero.
constexpr int kNameBuffer = 32;

// The caller's buffer must hold kNameBuffer bytes, since that is the size given to the dialog. A
// null buffer answers false without asking.
bool AskName(int layoutID, char* name, fw::Commander* super)
{
    if (name == nullptr)
        return false;
    // Set on every ask, ahead of the dialog, so that the check is in place while the dialog runs.
    session_dialogs::SetEndingCheck(&ModalDialogsEnding);
    return session_dialogs::AskDataSetName(layoutID, name, kNameBuffer, super);
}

// The getter is called once for every index from 0, and ItemText copies what it returns, so the
// list does not depend on the managers' memory. A count of 0 gives an empty list.
template <class Get>
std::vector<std::string> Names(int count, Get get)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(datasets::ItemText(get(i)));
    return names;
}

} // namespace

// The first hit wins: the window this object holds for the number, then the one the shell windows
// know, then a search by ID. The answer may be null, which the hooks take as nothing to update.
QWidget* CQuarryviewUI::DataSetWindow(int id)
{
    fw::Window* made = nullptr;
    switch (id) {
    case datasets::kDotGainWindow: made = mDotGainWindow; break;
    case datasets::kSpectralWindow: made = mSpectralWindow; break;
    case datasets::kLightSourceWindow: made = mLightSourceWindow; break;
    case datasets::kToneCurveWindow: made = mToneCurveWindow; break;
    case datasets::kSelectionWindow: made = mSelectionWindow; break;
    case datasets::kPaperToolBarWindow: made = mToolBarWindows[4]; break;
    default: break;
    }
    if (made != nullptr)
        return made;
    if (QWidget* w = ShellWindows().WindowOf(id))
        return w;
    return fw::FindWindowByID(id);
}

// The name questions differ only in their layout number; the buffer rule and the dialog call are
// in AskName.
bool CQuarryviewUI::UIAskSelectionSetName(char* name) { return AskName(6500, name, this); }
bool CQuarryviewUI::UIAskDotGainSetName(char* name) { return AskName(6200, name, this); }
bool CQuarryviewUI::UIAskDotGainColorName(char* name) { return AskName(6900, name, this); }
bool CQuarryviewUI::UIAskSpectralDataSetName(char* name) { return AskName(9100, name, this); }
bool CQuarryviewUI::UIAskSpectralDataColorName(char* name) { return AskName(9200, name, this); }
bool CQuarryviewUI::UIAskLightSourceSetName(char* name) { return AskName(9500, name, this); }
bool CQuarryviewUI::UIAskToneCurveSetName(char* name) { return AskName(6700, name, this); }
bool CQuarryviewUI::UIAskToneCurveColorName(char* name) { return AskName(6800, name, this); }

void CQuarryviewUI::UIUpdateDotGainSetMenu(CDotGainManager* sets, int selected)
{
    QWidget* w = DataSetWindow(datasets::kDotGainWindow);
    // A null manager leaves the popup as it is; an existing manager without sets empties it.
    if (w == nullptr || sets == nullptr)
        return;
    datasets::FillPopup(w, datasets::kSetPopup,
                        Names(sets->NumberDotGains(), [&](int i) { return sets->GetDotGain(i)->Name(); }), selected);
}

void CQuarryviewUI::UIUpdateSpectralDataSetMenu(CSpectralDataManager* sets, int selected)
{
    QWidget* w = DataSetWindow(datasets::kSpectralWindow);
    if (w == nullptr || sets == nullptr)
        return;
    datasets::FillPopup(
        w, datasets::kSetPopup,
        Names(sets->NumberSpectralDataSets(), [&](int i) { return sets->GetSpectralDataSet(i)->Name(); }), selected);
}

// Light sources come in a manager of the same class as the spectral data sets, so only the window
// differs from the hook above.
void CQuarryviewUI::UIUpdateLightSourceSetMenu(CSpectralDataManager* sets, int selected)
{
    QWidget* w = DataSetWindow(datasets::kLightSourceWindow);
    if (w == nullptr || sets == nullptr)
        return;
    datasets::FillPopup(
        w, datasets::kSetPopup,
        Names(sets->NumberSpectralDataSets(), [&](int i) { return sets->GetSpectralDataSet(i)->Name(); }), selected);
}

void CQuarryviewUI::UIUpdateToneCurveSetMenu(CToneCurveManager* sets, int selected)
{
    QWidget* w = DataSetWindow(datasets::kToneCurveWindow);
    if (w == nullptr || sets == nullptr)
        return;
    datasets::FillPopup(w, datasets::kSetPopup,
                        Names(sets->NumberToneCurves(), [&](int i) { return sets->GetToneCurve(i)->Name(); }),
                        selected);
}

// A window that is not there is ignored, and an index the popup does not have selects no item, by
// the test in SelectItem.
void CQuarryviewUI::SelectDataSetItem(int window, fw::PaneIDT popup, int index)
{
    if (QWidget* w = DataSetWindow(window))
        datasets::SelectItem(w, popup, index);
}

// In these calls 10 is the set popup and 41 the colour popup, the values of kSetPopup and
// kColorPopup.
void CQuarryviewUI::UISelectDotGainSet(int index) { SelectDataSetItem(datasets::kDotGainWindow, 10, index); }
void CQuarryviewUI::UISelectDotGainColor(int index) { SelectDataSetItem(datasets::kDotGainWindow, 41, index); }
void CQuarryviewUI::UISelectSpectralDataSet(int index) { SelectDataSetItem(datasets::kSpectralWindow, 10, index); }
void CQuarryviewUI::UISelectSpectralDataColor(int index) { SelectDataSetItem(datasets::kSpectralWindow, 41, index); }
void CQuarryviewUI::UISelectLightSourceSet(int index) { SelectDataSetItem(datasets::kLightSourceWindow, 10, index); }
void CQuarryviewUI::UISelectToneCurveSet(int index) { SelectDataSetItem(datasets::kToneCurveWindow, 10, index); }
void CQuarryviewUI::UISelectToneCurveColor(int index) { SelectDataSetItem(datasets::kToneCurveWindow, 41, index); }

void CQuarryviewUI::UISelectCropSelectionSet(int index, unsigned deletable)
{
    QWidget* w = DataSetWindow(datasets::kSelectionWindow);
    if (w == nullptr)
        return;
    datasets::SelectItem(w, datasets::kSetPopup, index);
    datasets::SetIconButton(w, datasets::kDeleteSetButton, 30008, 30003, 30004, deletable != 0);
}

// The record comes untyped and the cast checks nothing, so the caller must pass an
// SSelectionWindowState. Null is ignored.
void CQuarryviewUI::UIUpdateSelectionWindow(void* record)
{
    QWidget* w = DataSetWindow(datasets::kSelectionWindow);
    if (w != nullptr && record != nullptr)
        datasets::UpdateSelectionWindow(w, *static_cast<SSelectionWindowState const*>(record));
}

// The button may be on the paper tool bar, in the main window, on both or on neither. The list is
// made anew on every call, so no pointer to a button is kept between updates.
std::vector<CPageBevelButton*> CQuarryviewUI::PaperColorButtons()
{
    std::vector<CPageBevelButton*> buttons;
    for (QWidget* w : {DataSetWindow(datasets::kPaperToolBarWindow), static_cast<QWidget*>(mMainWindow)}) {
        // The pane is looked for first, so a window without the button is passed over and GetPane
        // is asked only where the pane exists.
        if (w != nullptr && fw::FindPaneByID(w, datasets::kPaperColorButton) != nullptr)
            buttons.push_back(fw::GetPane<CPageBevelButton>(w, datasets::kPaperColorButton, fw::err_Assertion));
    }
    return buttons;
}

void CQuarryviewUI::UIShowPaperColor(CColor* color)
{
    if (color == nullptr)
        return;
    for (CPageBevelButton* b : PaperColorButtons())
        datasets::ShowPaperColor(b, color->fRed, color->fGreen, color->fBlue);
}

void CQuarryviewUI::UIUpdatePaperColorMenu(CColorManager*)
{
    for (CPageBevelButton* b : PaperColorButtons()) {
        datasets::FillPaperColorMenu(b, [this](int i, char const** name) {
            // A separate char pointer is needed because char** does not convert to char const**.
            // It starts null, so a name left unset becomes an empty item through ItemText.
            char* n = nullptr;
            bool const more = GetColorName(&n, i);
            *name = n;
            return more;
        });
    }
}

void CQuarryviewUI::UIUpdatePaperColorSubsetMenu(CColorManager*)
{
    for (CPageBevelButton* b : PaperColorButtons()) {
        // The same adaptation as for the main menu, but the names come from GetColorSubsetName and
        // go into the submenu of item 2.
        datasets::FillPaperColorSubsetMenu(b, [this](int i, char const** name) {
            char* n = nullptr;
            bool const more = GetColorSubsetName(&n, i);
            *name = n;
            return more;
        });
    }
}
