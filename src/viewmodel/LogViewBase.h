// The core of the event-log viewer: the events of the event log whose type
// is in a filter mask, sorted by a chosen key, handed one by one to the
// dialog, which implements the two callbacks.
#pragma once

class CEventLog;
class CEventLogManager;

class CLogViewBase {
public:
    // Sort keys.
    enum { kSortNone = 0, kSortType = 1, kSortOperator = 2, kSortSite = 3 };

    CLogViewBase() = default;
    virtual ~CLogViewBase() = default;

    // Append one event to the dialog's list.
    virtual void AddLogItem(CEventLog* event) = 0;
    // Empty the dialog's list.
    virtual void ClearItems() = 0;

    // Keeps the manager (not owned); no rebuild.
    void SetEventLogManager(CEventLogManager* manager) { m_Manager = manager; }
    // Store the key or the mask of event types, then rebuild the list.
    void SetSortOrder(int key);
    void SetTypeFilter(int mask);

    // Collects the matching events, sorts them and refills the dialog's list;
    // when memory runs out the list is left as it was.
    void Rebuild();
    // Stable sort by the current key: type numerically, operator or site
    // names in byte order with a proper prefix after the longer name; any
    // other key keeps the order.
    void SortEvents(CEventLog** events, int n) const;

    CEventLogManager* EventLogManager() const { return m_Manager; }
    int TypeFilter() const { return m_TypeFilter; }
    int SortOrder() const { return m_SortKey; }

private:
    CEventLogManager* m_Manager = nullptr;
    int m_TypeFilter = -1;
    int m_SortKey = kSortNone;
};
