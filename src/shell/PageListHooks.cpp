/*
 * Carries out the hooks that fill, select, style and enable the input popup, the job popup, their
 * buttons and the page lists. The windows are asked for through callbacks on each call and not
 * kept. The main window must exist, while most work on the separations window is skipped when it
 * is absent. Callers count inputs and jobs from 0 and the popups count items from 1, so indexes
 * gain one on the way in. Popups are refilled and selected with their broadcasts stopped; only a
 * choice from the page menu is set with broadcasting on, so that it reaches the listeners.
 */
#include "shell/PageListHooks.h"

#include "controls/Popups.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/RIPJob.h"
#include "platform/ui/BevelButton.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/Types.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextTraits.h"
#include "shell/OutputMenu.h"
#include "views/IconPageListTable.h"
#include "views/ListPageListTable.h"
#include "views/PageListRows.h"
#include "views/SepsView.h"

#include <QAction>
#include <QMenu>

#include <string>

namespace {

// Which icon number an item shows; kept on the item so that an unchanged
// icon is not set (and the popup not redrawn) again.
constexpr int kIconNumberRole = Qt::UserRole + 20;

// The input buttons and the job buttons, each with the flag that enables it,
// in the order they are set.
constexpr int kInputButtons[][2] = {{316, 0}, {3112, 1}, {317, 1}, {3110, 2}, {3111, 3}};
// The second number indexes the flags array of EnableJobButtons. All of 0 to 7 occur, so that
// array needs eight entries.
constexpr int kJobButtons[][2] = {{325, 0}, {327, 3}, {324, 2}, {3213, 4}, {3214, 6}, {3215, 7}, {3212, 5}, {323, 1}};

int16_t InputItemStyle(bool valid) { return valid ? 0 : fw::kStyleItalic; }
constexpr int kInvalidInputIcon = 4;

// Sets a control's value without a message.
void SetSilently(fw::Control* control, int32_t value)
{
    fw::StopBroadcastingScope quiet(*control);
    control->SetValue(value);
}

// Number 0 or below gives a null image, which callers use for an item without an icon.
QImage IconImage(int iconNumber)
{
    return iconNumber > 0 ? fw::FindGraphic(fw::kGraphicColorIcon, CPageListHooks::IconResourceOf(iconNumber))
                          : QImage();
}

// Item texts go in as they are: no character of a name means anything.
void AppendLiteral(fw::PopupMenu* popup, std::string const& text)
{
    // The placeholder makes the item, and the real text then replaces it through SetItemText,
    // which takes the text literally. The new item is the last one, so the count is its number.
    popup->AppendItem("dummy");
    popup->SetItemText(popup->CountItems(), text);
}

// A null input still gets an item, nameless and styled as invalid, so that the items after it keep
// their positions.
void AppendInput(fw::PopupMenu* popup, CConnection const* input)
{
    AppendLiteral(popup, input != nullptr ? input->Name() : "");
    bool const valid = input != nullptr && input->IsValid();
    int const item = popup->CountItems();
    popup->SetItemStyle(item, InputItemStyle(valid));
    popup->SetItemIcon(item, valid ? QImage() : IconImage(kInvalidInputIcon));
}

void EnableByFlag(QWidget* root, int pane, bool on)
{
    auto* p = fw::GetPane<fw::Pane>(root, pane);
    if (on)
        p->Enable();
    else
        p->Disable();
}

} // namespace

CPageListHooks::CPageListHooks(SWindows windows, MenuChooser chooser)
    : m_Windows(std::move(windows)), m_Chooser(std::move(chooser))
{
    // The default chooser runs the menu and answers with the position counted from 1, or 0 when it
    // was dismissed. A chooser passed in must answer the same way, since PopUpPageMenu sets the
    // number as the popup's value.
    if (!m_Chooser)
        m_Chooser = [](QMenu& menu, QPoint global) {
            QAction* chosen = menu.exec(global);
            return chosen != nullptr ? int(menu.actions().indexOf(chosen)) + 1 : 0;
        };
}

QWidget* CPageListHooks::Main() const
{
    QWidget* main = m_Windows.main ? m_Windows.main() : nullptr;
    // Throws instead of returning null, so the methods that call Main() use its result unchecked.
    if (main == nullptr)
        throw fw::Error(fw::err_NilPointer, "the main window");
    return main;
}

// Null when the window is not there or holds no such pane; callers must test for it.
CListPageListTable* CPageListHooks::SeparationsPageList() const
{
    QWidget* w = m_Windows.separations ? m_Windows.separations() : nullptr;
    return w != nullptr ? fw::FindPaneByID<CListPageListTable>(w, kSeparationsPageList) : nullptr;
}

CSepsView* CPageListHooks::SeparationsView() const
{
    QWidget* w = m_Windows.separations ? m_Windows.separations() : nullptr;
    if (w == nullptr)
        return nullptr;
    // The table has no meta-object of its own (findChild would take any
    // table view), so each child is asked for its class.
    for (QWidget* child : w->findChildren<QWidget*>())
        if (auto* seps = dynamic_cast<CSepsView*>(child))
            return seps;
    return nullptr;
}

// ---- Inputs ------------------------------------------------------------------------

void CPageListHooks::SelectInput(int index)
{
    auto* popup = fw::GetPane<fw::PopupMenu>(Main(), kInputPopup);
    // The popup is left alone when it already shows the item. An index of -1 gives value 0, which
    // is no item.
    if (popup->GetValue() != index + 1)
        SetSilently(popup, index + 1);
}

// The default connection, asked for as -1, comes first when there is one. With a default and two
// connections the popup has items 1 to 3 and a maximum of 3, and current counts positions in this
// list: 0 shows the first item.
void CPageListHooks::UpdateInputList(CMultiConnectionManager* inputs, int current)
{
    auto* popup = fw::GetPane<fw::PopupMenu>(Main(), kInputPopup);
    fw::StopBroadcastingScope quiet(*popup);
    int const n = inputs != nullptr ? inputs->NumberConnections(kConnectionAll) : 0;
    bool const hasDefault = inputs != nullptr && inputs->HasDefaultConnection(kConnectionAll);
    popup->DeleteAllItems();
    if (hasDefault)
        AppendInput(popup, inputs->GetConnection(-1, kConnectionAll));
    for (int i = 0; i < n; ++i)
        AppendInput(popup, inputs->GetConnection(i, kConnectionAll));
    popup->SetMaxValue(n + (hasDefault ? 1 : 0));
    // Set even when unchanged, so that the popup redraws.
    popup->SetValue(0);
    popup->SetValue(current + 1);
}

void CPageListHooks::SetInputItemStyle(int index, bool valid)
{
    auto* popup = fw::GetPane<fw::PopupMenu>(Main(), kInputPopup);
    popup->SetItemStyle(index + 1, InputItemStyle(valid));
    popup->SetItemIcon(index + 1, valid ? QImage() : IconImage(kInvalidInputIcon));
}

void CPageListHooks::SetInputTitle(char const* text, int ripMode, bool inactive)
{
    auto* group = fw::GetPane<fw::GroupBox>(Main(), kInputGroup);
    // The order of the tests matters: mode 0 is plain even when inactive, and inactive overrides
    // the choice between direct (mode 1) and held (any other mode).
    int const traitsID = ripMode == 0 ? kTitlePlain : inactive ? kTitleInactive : ripMode == 1 ? kTitleDirect : kTitleHeld;
    fw::TextTraits traits;
    fw::LoadTextTraits(traitsID, &traits);
    fw::ApplyTextTraits(group, traits);
    group->setTitle(QString::fromUtf8(text != nullptr ? text : ""));
}

void CPageListHooks::UpdateInputButtonMenu(bool show, char const* inputFolder, char const* outputFolder,
                                           CHeldAccessBase* access)
{
    auto* button = fw::GetPane<fw::BevelButton>(Main(), kOutputButton);
    if (show)
        button->Show();
    else
        button->Hide();
    fw::Menu* menu = button->GetMenu();
    if (menu == nullptr)
        throw fw::Error(fw::err_NilPointer, "the output button has no menu");
    // The first two items are fixed. Deleting item 3 moves the rest up, so the same number is
    // deleted until two remain: a menu of five takes three rounds.
    while (menu->CountItems() > 2)
        menu->DeleteItem(3);
    for (std::string const& item : OutputMenuFolderItems(inputFolder, outputFolder, access)) {
        menu->AppendItem("dummy");
        menu->SetItemText(menu->CountItems(), item);
    }
    // The item chosen before may be a folder that is now gone, so the choice goes back to the
    // first fixed item.
    button->SetCurrentMenuItem(1);
}

void CPageListHooks::EnableInputButtons(bool a, bool b, bool c, bool d)
{
    bool const flags[] = {a, b, c, d};
    QWidget* main = Main();
    // Flag 1 serves two panes, 3112 and 317, so those two are enabled and disabled together.
    for (auto const& [pane, flag] : kInputButtons)
        EnableByFlag(main, pane, flags[flag]);
}

// ---- Jobs --------------------------------------------------------------------------

int CPageListHooks::JobIconNumber(unsigned location, int state)
{
    // The state counts only at location 0, where 1 gives icon 5, 2 gives 6 and 0 gives 8. Location
    // 4 and any unlisted value give 0, meaning no icon.
    switch (location) {
    case 0: return state == 1 ? 5 : state == 2 ? 6 : state == 0 ? 8 : 0;
    case 1: return 10;
    case 2: return 9;
    case 3: return 7;
    case 5: return 11;
    case 6: return 12;
    case 7: return 13;
    case 8: return 14;
    default: return 0;
    }
}

int16_t CPageListHooks::JobItemStyle(CRIPJob const* job, bool alertNew, bool alertOld)
{
    // The job records keep no old-job flag, so only new jobs stand out. A
    // job held while a record of it waits shows in italics.
    bool const newShown = alertNew && job != nullptr && job->NewJob();
    bool const oldShown = alertOld && false;
    // Waiting is added to the new-job style and does not replace it: a new job that waits is bold,
    // underlined and italic with alertNew on, and only italic with it off.
    int16_t const waiting = job != nullptr && job->Waiting() ? fw::kStyleItalic : 0;
    if (newShown && oldShown)
        return fw::kStyleBold | fw::kStyleItalic | fw::kStyleUnderline;
    if (newShown)
        return fw::kStyleBold | fw::kStyleUnderline | waiting;
    if (oldShown)
        return fw::kStyleItalic | fw::kStyleUnderline;
    return waiting;
}

void CPageListHooks::SelectJob(int index)
{
    auto* popup = fw::GetPane<CPopupButton>(Main(), kJobPopup);
    if (popup->GetValue() != index + 1)
        SetSilently(popup, index + 1);
}

// Picture and number must be set together, because SetJobIcon trusts the stored number to tell
// which picture is showing. Popup items count from 1 but the item data counts from 0, hence item -
// 1.
void CPageListHooks::ShowItemIcon(CPopupButton* popup, int item, int iconNumber)
{
    popup->SetItemIcon(item, IconImage(iconNumber));
    popup->setItemData(item - 1, iconNumber, kIconNumberRole);
}

// Refills the popup from the job manager, one item per job in the manager's order, so that job i
// is item i + 1; the other job methods rely on this. A null manager leaves an empty popup and
// disables the sort and multiple-selection buttons.
void CPageListHooks::UpdateJobList(CJobManager* jobs, int selected, int fontNumber, bool alertNew, bool alertOld)
{
    QWidget* main = Main();
    auto* popup = fw::GetPane<CPopupButton>(main, kJobPopup);
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetJobManager(jobs);
    popup->DeleteAllItems();
    int const count = jobs != nullptr ? jobs->GetJobCount() : 0;
    for (int i = 0; i < count; ++i) {
        CRIPJob const* job = jobs->GetJob(i);
        AppendLiteral(popup, job->JobName());
        int const item = popup->CountItems();
        // A negative font number leaves the popup's own font in place.
        if (fontNumber >= 0)
            popup->SetItemFontNumber(item, fontNumber);
        // With icon number 0 neither picture nor number is stored, so a later SetJobIcon finds no
        // match and sets its icon.
        if (int const icon = JobIconNumber(unsigned(job->Location()), job->ReservedFlag()))
            ShowItemIcon(popup, item, icon);
        if (int16_t const style = JobItemStyle(job, alertNew, alertOld))
            popup->SetItemStyle(item, style);
        if (job->Selected())
            popup->SetItemMark(item, fw::kDiamondMark);
    }
    popup->SetMaxValue(count);
    EnableByFlag(main, kSortButton, count > 0);
    EnableByFlag(main, kMultiSelectButton, count > 0);
    // Going through 0 makes the second call a real change even if the same job stays selected. A
    // selected of -1 ends at 0, no job.
    popup->SetValue(0);
    popup->SetValue(selected + 1);
}

void CPageListHooks::MarkJob(int index, bool on)
{
    fw::GetPane<CPopupButton>(Main(), kJobPopup)->SetItemMark(index + 1, on ? fw::kDiamondMark : fw::kNoMark);
}

void CPageListHooks::SetJobItemStyle(int index, CRIPJob const* job, bool alertNew, bool alertOld)
{
    auto* popup = fw::GetPane<CPopupButton>(Main(), kJobPopup);
    popup->SetItemStyle(index + 1, JobItemStyle(job, alertNew, alertOld));
    popup->update();
}

void CPageListHooks::SetJobIcon(int index, unsigned location, int state)
{
    int const icon = JobIconNumber(location, state);
    // A location without an icon leaves the item as it was; it does not clear the picture.
    if (icon == 0)
        return;
    auto* popup = fw::GetPane<CPopupButton>(Main(), kJobPopup);
    int const item = index + 1;
    // The range is tested before the stored number is read. An item without a stored number reads
    // as 0, which cannot equal icon here, so its first icon gets through.
    if (item < 1 || item > popup->CountItems() || popup->itemData(item - 1, kIconNumberRole).toInt() == icon)
        return;
    ShowItemIcon(popup, item, icon);
    popup->update();
}

void CPageListHooks::EnableJobButtons(char const* flags)
{
    QWidget* main = Main();
    for (auto const& [pane, flag] : kJobButtons)
        EnableByFlag(main, pane, flags != nullptr && flags[flag] != 0);
}

// ---- Page lists --------------------------------------------------------------------

void CPageListHooks::UpdatePageList(CJobManager* jobs, CThumbnailManager* thumbnails)
{
    // The thumbnails are also handed the separations window's view and page list, either of which
    // may be null when that window is absent.
    QWidget* main = Main();
    fw::GetPane<CListPageListTable>(main, kPageList)->RebuildList(jobs, true);
    fw::GetPane<CIconPageListTable>(main, kThumbnails)
        ->RebuildList(jobs, thumbnails, SeparationsView(), SeparationsPageList());
}

// Without resync this only asks for a repaint. With it, the separations view and its page list
// first bring their rows up to date, so that the repaint requested afterwards shows the new rows.
// The main window's two lists are only repainted in both cases.
void CPageListHooks::RefreshPageList(bool resync)
{
    QWidget* main = Main();
    fw::GetPane<CListPageListTable>(main, kPageList)->viewport()->update();
    fw::GetPane<CIconPageListTable>(main, kThumbnails)->viewport()->update();
    CSepsView* seps = SeparationsView();
    CListPageListTable* chosen = SeparationsPageList();
    if (resync) {
        if (seps != nullptr)
            seps->UpdateRows();
        if (chosen != nullptr)
            chosen->RefreshList();
    }
    // A Qt scroll area paints its contents on the viewport, so the update goes there and not to
    // the view itself.
    if (seps != nullptr)
        seps->viewport()->update();
    if (chosen != nullptr)
        chosen->viewport()->update();
}

// Shows the page menu for the list that was clicked and passes the choice on through that list's
// hidden popup, whose change of value is what the listeners hear. A null click does nothing.
void CPageListHooks::PopUpPageMenu(SPageListClick const* click, fw::Listener* application)
{
    if (click == nullptr)
        return;
    QWidget* list = nullptr;
    // Both flags set means the main window's page list, fromList alone means the one in the
    // separations window, and fromList at 0 means the thumbnails, whatever allPages says.
    if (click->fromList != 0 && click->allPages != 0) {
        auto* l = fw::GetPane<CListPageListTable>(Main(), kPageList);
        l->HideHelpTag();
        list = l;
    } else if (click->fromList != 0) {
        CListPageListTable* l = SeparationsPageList();
        if (l == nullptr)
            throw fw::Error(fw::err_NilPointer, "the separations window's page list");
        l->HideHelpTag();
        list = l;
    } else {
        auto* l = fw::GetPane<CIconPageListTable>(Main(), kThumbnails);
        l->HideHelpTag();
        list = l;
    }
    // The list's own hidden popup holds the menu's items; one list's popup
    // may sit beside it rather than inside it.
    auto* popup = fw::FindPaneByID<fw::PopupMenu>(list, kPageMenu);
    if (popup == nullptr && list->parentWidget() != nullptr)
        popup = fw::FindPaneByID<fw::PopupMenu>(list->parentWidget(), kPageMenu);
    if (popup == nullptr)
        throw fw::Error(fw::err_NilPointer, "the page menu (pane 326)");
    {
        // The value returns to 0 silently, so that choosing the same item as last time is a change
        // again. The scope must close before the choice is set below, or the listeners would not
        // hear it.
        fw::StopBroadcastingScope quiet(*popup);
        popup->SetMinValue(0);
        popup->SetMaxValue(4);
        popup->SetValue(0);
    }
    // The popup outlives this call, so the listener is added only if it is not there yet; added on
    // every click, it could be told of one choice several times.
    if (application != nullptr && !popup->HasListener(application))
        popup->AddListener(application);

    QMenu menu;
    menu.setFont(popup->font());
    // One action per popup item, in the same order, so that the chooser's position is also the
    // popup's item number.
    for (int i = 1; i <= popup->CountItems(); ++i) {
        QAction* a = menu.addAction(QString::fromStdString(popup->GetItemText(i)));
        a->setEnabled(popup->IsItemEnabled(i));
    }
    auto const* md = static_cast<fw::MouseDown const*>(click->event);
    // Without a mouse event the menu opens at the list's top left corner.
    QPoint const at = md != nullptr ? md->global : list->mapToGlobal(QPoint(0, 0));
    // 0 means dismissed: the popup stays at 0 and no command goes out.
    if (int const chosen = m_Chooser(menu, at); chosen > 0)
        popup->SetValue(chosen);
    // Runs after a dismissed menu too, and only repaints.
    RefreshPageList(false);
}
