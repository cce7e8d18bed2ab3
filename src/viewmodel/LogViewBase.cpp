/*
 * Fills the dialog's list with the events that pass the type filter. Changing the key or the
 * filter stores it and runs Rebuild, which collects event pointers from the manager, sorts them
 * and passes them to AddLogItem in order. Without a manager the setters just store their value.
 */
#include "viewmodel/LogViewBase.h"

#include "database/EventLog.h"
#include "foundation/Strings.h"

#include <algorithm>
#include <memory>
#include <new>

void CLogViewBase::SetSortOrder(int key)
{
    m_SortKey = key;
    Rebuild();
}

void CLogViewBase::SetTypeFilter(int mask)
{
    m_TypeFilter = mask;
    Rebuild();
}

void CLogViewBase::Rebuild()
{
    if (m_Manager == nullptr)
        return;
    int const total = m_Manager->NumberEventLogs();
    if (total <= 0) {
        ClearItems();
        return;
    }
    // Allocated before ClearItems, so that a failure returns with the old list still in place.
    std::unique_ptr<CEventLog*[]> events(new (std::nothrow) CEventLog*[total]());
    if (!events)
        return;
    int n = 0;
    CEventLog* event = nullptr;
    // The walk starts from -1 and ends at a negative index; the n < total test keeps it inside the
    // array.
    for (int index = m_Manager->NextEventLog(-1, m_TypeFilter, &event); index >= 0 && n < total;
         index = m_Manager->NextEventLog(index, m_TypeFilter, &event))
        events[n++] = event;
    SortEvents(events.get(), n);
    ClearItems();
    for (int i = 0; i < n; ++i)
        AddLogItem(events[i]);
}

// Reorders the caller's pointers in place, not the events. Events that compare equal keep the
// order in which they were collected.
void CLogViewBase::SortEvents(CEventLog** events, int n) const
{
    if (events == nullptr || n < 2)
        return;
    // The order an exchange sort of neighbours gives, in n log n: a stable
    // sort on "less" where the exchange test is "greater".
    switch (m_SortKey) {
    case kSortType:
        std::stable_sort(events, events + n, [](CEventLog const* a, CEventLog const* b) {
            return a->GetEventType() < b->GetEventType();
        });
        break;
    case kSortOperator:
        std::stable_sort(events, events + n, [](CEventLog const* a, CEventLog const* b) {
            return CompareStrings(a->GetOperatorName(), b->GetOperatorName(), false, 0) < 0;
        });
        break;
    case kSortSite:
        std::stable_sort(events, events + n, [](CEventLog const* a, CEventLog const* b) {
            return CompareStrings(a->GetSiteName(), b->GetSiteName(), false, 0) < 0;
        });
        break;
    default:
        break;
    }
}
