// The event log.
#include "database/EventLog.h"

#include "database/IDRecordList.h"
#include "foundation/DateTime.h"
#include "foundation/Format.h"
#include "foundation/Strings.h"

#include <cstring>

namespace {

// Keeps a log of events in memory and turns an event into readable text. The manager's named Add
// methods pass a type bit to AddEventLog, some of them after AddFormatted has built the details
// text. AddEventLog then stamps the event with an ID, the time and the current operator, and
// appends a copy to the list. The operator name is shared state, so it must be set before the
// events it should appear on. Readers go through the list by index or by type mask, and
// FormatEventText takes the type's name from the table below.
struct SEventName {
    int bit;
    char const* name;
};

constexpr SEventName kEventNames[] = {
    {kEventUserAdded, "Added User"},
    {kEventUserDeleted, "Deleted User"},
    {kEventUserEdited, "Edited User"},
    {kEventLogonAttempt, "Logon Attempt"},
    {kEventLogonSucceeded, "Logon Succeeded"},
    {kEventLogonFailed, "Logon Failed"},
    {kEventViewedJob, "Viewed Job"},
    {kEventDeletedJob, "Deleted Job"},
    {kEventOutputJob, "Output Job"},
    {kEventSiteAdded, "Added Site"},
    {kEventSiteEdited, "Edited Site"},
    {kEventSiteDeleted, "Deleted Site"},
    {kEventJobRecovery, "Job Recovery"},
};

// Local date and time of an event's seconds, as the date and time texts of
// the user's locale.
void SplitDateTime(unsigned long long seconds, char* date, char* time, int size)
{
    char both[256];
    FormatDateTime(both, seconds, 0, true);
    int comma = FindText(both, ", ");
    // Without a separator the text cannot be divided, so all of it goes to the date and the time
    // becomes an empty string.
    if (comma < 0) {
        CopyStringField(date, both, size);
        time[0] = 0;
        return;
    }
    CopyStringField(date, both + comma, size);
    both[comma - 2] = 0;
    CopyStringField(time, both, size);
}

} // namespace

char const* EventTypeName(int type)
{
    for (SEventName const& entry : kEventNames) {
        // The entry must cover the whole type, so two bits together fit no entry. Type 4 gives
        // "Edited User"; type 3 yields 1 against the first entry and 2 against the second, neither
        // equal to 3, and ends at "*Invalid*".
        if ((entry.bit & type) == type)
            return entry.name;
    }
    return "*Invalid*";
}

// The ID of -1 marks an event not yet numbered. AddEventLog replaces it, while InsertEventLog
// stores whatever ID the event carries.
CEventLog::CEventLog()
    : m_EventID(-1)
    , m_EventType(0)
    , m_DateTime(0)
{
    std::memset(m_OperatorName, 0, sizeof m_OperatorName);
    std::memset(m_SiteName, 0, sizeof m_SiteName);
    std::memset(m_Details, 0, sizeof m_Details);
}

void CEventLog::SetOperatorName(char const* name)
{
    // Null is stored as empty text, so FormatEventText can hand the field to %s without a check.
    CopyStringField(m_OperatorName, name != nullptr ? name : "", kEventNameSize);
}

void CEventLog::SetSiteName(char const* name)
{
    CopyStringField(m_SiteName, name != nullptr ? name : "", kEventNameSize);
}

void CEventLog::SetDetails(char const* details)
{
    CopyStringField(m_Details, details != nullptr ? details : "", kEventDetailsSize);
}

char* CEventLog::FormatEventText(char* out, int capacity) const
{
    char date[128];
    char time[128];
    // One size is passed for both buffers, so date and time must stay equally large.
    SplitDateTime(m_DateTime, date, time, sizeof date);
    FormatString(out, capacity,
        "Event ID: %d\rEvent Type: %s\rDate: %s\rTime: %s\rOperator: %s\rSite: %s\rDetails: %s\r",
        m_EventID, EventTypeName(m_EventType), date, time, m_OperatorName, m_SiteName, m_Details);
    return out;
}

// ---------------------------------------------------------------------------
// CEventLogManager

CEventLogManager::CEventLogManager()
{
    std::memset(m_OperatorName, 0, sizeof m_OperatorName);
}

// Events already held are dropped, because Load begins by emptying the list. Events can be added
// after the false result.
bool CEventLogManager::Init(CDataBaseBase* database)
{
    m_DataBase = database;
    return Load();
}

bool CEventLogManager::Load()
{
    RemoveAll();
    return false;
}

CEventLog* CEventLogManager::GetEventLog(int index) const
{
    // The pointer is the list's own element, not a copy, so a change made through it changes the
    // log.
    return index >= 0 && index < m_Events.GetCount() ? m_Events[index] : nullptr;
}

// To walk all matches, start with after = -1 and pass each returned index back in; after = 2
// resumes at index 3. Values below -1 also start at 0, which keeps the index from going negative.
// A mask of 7 finds the three user events, and a mask of 0 finds nothing.
int CEventLogManager::NextEventLog(int after, int typeMask, CEventLog** out) const
{
    for (int i = after < -1 ? 0 : after + 1; i < m_Events.GetCount(); ++i) {
        if ((m_Events[i]->GetEventType() & typeMask) != 0) {
            if (out != nullptr)
                *out = m_Events[i];
            return i;
        }
    }
    return -1;
}

bool CEventLogManager::InsertEventLog(int position, CEventLog const& event)
{
    return InsertCopy(m_Events, position, event) != nullptr;
}

// Affects later events only, since each event holds its own copy of the name.
void CEventLogManager::SetOperatorName(char const* name)
{
    CopyStringField(m_OperatorName, name != nullptr ? name : "", kEventNameSize);
}

bool CEventLogManager::AddEventLog(int type, char const* site, char const* details)
{
    CEventLog event;
    // The count before the insertion is also the new event's index, so the first event gets ID 0
    // and numbering restarts after RemoveAll. An event put in at an earlier position by
    // InsertEventLog shifts the indexes but not the IDs.
    event.SetEventID(m_Events.GetCount());
    event.SetEventType(type);
    event.SetDateTime(DateToUTCSeconds(0, 0, 0, 0, 0));
    event.SetOperatorName(m_OperatorName);
    event.SetSiteName(site);
    event.SetDetails(details);
    return InsertCopy(m_Events, m_Events.GetCount(), event) != nullptr;
}

// The format must hold exactly one %s, which receives the name, or empty text for null. "Added
// user - %s" with "Ann" gives "Added user - Ann". The buffer has the size of the event's details
// field.
bool CEventLogManager::AddFormatted(
    int type, char const* site, char const* format, char const* name)
{
    char details[kEventDetailsSize];
    FormatString(details, sizeof details, format, name != nullptr ? name : "");
    return AddEventLog(type, site, details);
}

bool CEventLogManager::AddUserAddedEvent(char const* site, char const* user)
{
    return AddFormatted(kEventUserAdded, site, "Added user - %s", user);
}

bool CEventLogManager::AddUserDeletedEvent(char const* site, char const* user)
{
    return AddFormatted(kEventUserDeleted, site, "Deleted user - %s", user);
}

bool CEventLogManager::AddUserEditedEvent(char const* site, char const* user)
{
    return AddFormatted(kEventUserEdited, site, "Edited user - %s", user);
}

// The user goes into the details because the operator field takes the name set on the manager,
// which need not be the one attempting the logon.
bool CEventLogManager::AddLogonAttemptEvent(char const* site, char const* user)
{
    return AddFormatted(kEventLogonAttempt, site, "User - %s - attempted logon", user);
}

bool CEventLogManager::AddLogonSucceededEvent(char const* site)
{
    return AddEventLog(kEventLogonSucceeded, site, "Logon attempt successful");
}

bool CEventLogManager::AddLogonFailedEvent(char const* site)
{
    return AddEventLog(kEventLogonFailed, site, "Logon attempt failed");
}

bool CEventLogManager::AddViewedJobEvent(char const* site, char const* details)
{
    // The caller's details bypass AddFormatted, so a percent sign in them is kept as plain text.
    return AddEventLog(kEventViewedJob, site, details);
}

bool CEventLogManager::AddDeletedJobEvent(char const* site, char const* details)
{
    return AddEventLog(kEventDeletedJob, site, details);
}

bool CEventLogManager::AddOutputJobEvent(char const* site, char const* details)
{
    return AddEventLog(kEventOutputJob, site, details);
}

bool CEventLogManager::AddSiteAddedEvent(char const* site)
{
    // The site is passed twice, once for the event's site field and once for the details text.
    return AddFormatted(kEventSiteAdded, site, "Added site - %s", site);
}

bool CEventLogManager::AddSiteEditedEvent(char const* site)
{
    return AddFormatted(kEventSiteEdited, site, "Edited site - %s", site);
}

bool CEventLogManager::AddSiteDeletedEvent(char const* site)
{
    return AddFormatted(kEventSiteDeleted, site, "Deleted site - %s", site);
}
