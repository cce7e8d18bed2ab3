/*
 * Shows the event log as one text, with two popups for type and order. SetEventLogManager starts
 * it: it fills the popups, asks the core for every type and shows the window. A later popup choice
 * goes to the core as a type mask or a sort key, and the core changes the text through ClearItems
 * and AddLogItem. The view then returns to its top.
 */
#include "dialogs/LogViewDialog.h"

#include "dialogs/ManagerDialogSupport.h"
#include "database/EventLog.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <QTextCursor>

#include <array>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kTypePopup = 1;
constexpr fw::PaneIDT kSortPopup = 2;
constexpr fw::PaneIDT kText = 3;

// Shown as they stand: the popups are not translated.
constexpr std::array<char const*, 13> kTypeItems = {
    "All",           "Users Added",       "Users Deleted", "Users Edited", "Logon Attempts",
    "Successful Logons", "Failed Logons", "Jobs Viewed",   "Jobs Deleted", "Jobs Approved",
    "Sites Added",   "Sites Edited",      "Sites Deleted"};
constexpr std::array<char const*, 4> kSortItems = {"Date", "Event Type", "Operator", "Site"};

// Item 1 is every type; item v another, the type bit v - 2.
int TypeMask(int item)
{
    // -1 has all bits set and so matches every type. Item 2 gives 1 << 0 = 1 and item 13, the
    // last, 1 << 11 = 2048.
    return item <= 1 ? -1 : 1 << (item - 2);
}

} // namespace

CLogViewDialog::CLogViewDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

void CLogViewDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
}

void CLogViewDialog::SetEventLogManager(CEventLogManager* manager)
{
    CLogViewBase::SetEventLogManager(manager);
    // Listening has to be on before the DeafScope below, which turns it back on at its end only if
    // it was on at its start.
    StartListening();
    {
        DeafScope deaf(this);
        auto* types = fw::GetPane<fw::PopupMenu>(this, kTypePopup);
        fw::StopBroadcastingScope quiet(*types);
        types->DeleteAllItems();
        for (char const* item : kTypeItems)
            types->AppendItem(item);
        types->SetMinValue(0);
        types->SetMaxValue(int32_t(kTypeItems.size()));
        types->SetValue(1);
        m_TypeValue = 1;

        auto* sort = fw::GetPane<fw::PopupMenu>(this, kSortPopup);
        fw::StopBroadcastingScope quietSort(*sort);
        sort->DeleteAllItems();
        for (char const* item : kSortItems)
            sort->AppendItem(item);
        // The range starts one below the first item, so that 0 can stand for no sort key chosen.
        sort->SetMinValue(0);
        sort->SetMaxValue(int32_t(kSortItems.size()));
        sort->SetValue(0);
        m_SortValue = 0;
    }
    SetTypeFilter(-1);
    ShowFromTheTop();
    show();
}

void CLogViewDialog::ClearItems()
{
    fw::GetPane<fw::TextEditView>(this, kText)->SetText({});
}

void CLogViewDialog::AddLogItem(CEventLog* event)
{
    DeafScope deaf(this);
    char text[kEventTextSize];
    event->FormatEventText(text, kEventTextSize);
    // The event's lines end in carriage returns; the view breaks at line feeds.
    std::string lines(text);
    for (char& c : lines)
        if (c == '\r')
            c = '\n';
    auto* view = fw::GetPane<fw::TextEditView>(this, kText);
    // Text is inserted at the cursor, which a click may have moved, so the cursor goes to the end
    // first; otherwise an event could land inside another.
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(QString::fromUtf8(lines + "\n\n"));
}

void CLogViewDialog::ShowFromTheTop()
{
    fw::GetPane<fw::TextEditView>(this, kText)->ScrollToTopLeft();
}

std::string CLogViewDialog::Text() const
{
    return fw::GetPane<fw::TextEditView>(const_cast<CLogViewDialog*>(this), kText)->GetText();
}

void CLogViewDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_TypeChosen: {
        int v = fw::GetPane<fw::PopupMenu>(this, kTypePopup)->GetValue();
        // Choosing the item already in force keeps the text and its scroll position.
        if (v != m_TypeValue) {
            SetTypeFilter(TypeMask(v));
            m_TypeValue = v;
            ShowFromTheTop();
        }
        return;
    }
    case msg_SortChosen: {
        int v = fw::GetPane<fw::PopupMenu>(this, kSortPopup)->GetValue();
        if (v != m_SortValue) {
            // Sort keys count from 0: Date, item 1, gives 0 and Site, item 4, gives 3.
            SetSortOrder(v - 1);
            m_SortValue = v;
            ShowFromTheTop();
        }
        return;
    }
    default:
        // 29604 is the cancel button's: relayed to the super commander.
        fw::DialogBox::ListenToMessage(message, param);
    }
}
