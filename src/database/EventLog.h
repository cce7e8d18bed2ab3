// The event log: events about users, sites, logons and jobs, held in memory
// for the running program (nothing stores them), numbered in order of
// arrival, each with the date and time it happened.
#pragma once

#include "foundation/BKWArray.h"

class CDataBaseBase;

// Event types, one bit each.
enum EventLog_Type {
    kEventUserAdded = 1,
    kEventUserDeleted = 2,
    kEventUserEdited = 4,
    kEventLogonAttempt = 8,
    kEventLogonSucceeded = 16,
    kEventLogonFailed = 32,
    kEventViewedJob = 64,
    kEventDeletedJob = 128,
    kEventOutputJob = 256,
    kEventSiteAdded = 512,
    kEventSiteEdited = 1024,
    kEventSiteDeleted = 2048,
    // What the recovery of jobs cut short did or could not do that puts
    // right no approve, output, reject or delete: a page operation completed
    // or given up, a folder of records refused, a record or a name left alone.
    kEventJobRecovery = 4096
};

constexpr int kEventNameSize = 128; // operator and site names, terminator included
constexpr int kEventDetailsSize = 2048;
// Enough for any event text, terminator included.
constexpr int kEventTextSize = 2560;

class CEventLog {
public:
    CEventLog();

    int GetEventID() const { return m_EventID; }
    void SetEventID(int id) { m_EventID = id; }
    int GetEventType() const { return m_EventType; }
    void SetEventType(int type) { m_EventType = type; }
    // The texts are cut to their fields on a character boundary.
    char const* GetOperatorName() const { return m_OperatorName; }
    void SetOperatorName(char const* name);
    char const* GetSiteName() const { return m_SiteName; }
    void SetSiteName(char const* name);
    char const* GetDetails() const { return m_Details; }
    void SetDetails(char const* details);
    // Seconds since 1904 (UTC); 0 in a new event.
    unsigned long long GetDateTime() const { return m_DateTime; }
    void SetDateTime(unsigned long long seconds) { m_DateTime = seconds; }

    // The event's text, seven lines each ended by a carriage return: ID,
    // type name ("*Invalid*" unless one bit of the table), local date, local
    // time, operator, site, details. Cut to capacity; returns out.
    char* FormatEventText(char* out, int capacity = kEventTextSize) const;

private:
    int m_EventID;
    int m_EventType;
    unsigned long long m_DateTime;
    char m_OperatorName[kEventNameSize];
    char m_SiteName[kEventNameSize];
    char m_Details[kEventDetailsSize];
};

// The name an event type shows.
char const* EventTypeName(int type);

class CEventLogManager {
public:
    CEventLogManager();
    CEventLogManager(CEventLogManager const&) = delete;
    CEventLogManager& operator=(CEventLogManager const&) = delete;

    // Attaches the store and empties the log; false: no events are stored.
    bool Init(CDataBaseBase* database);
    bool Load();
    void RemoveAll() { m_Events.DeleteAll(); }

    int NumberEventLogs() const { return m_Events.GetCount(); }
    // Null out of range.
    CEventLog* GetEventLog(int index) const;
    // The index of the first event after `after` whose type shares a bit with
    // the mask, with *out set to it; -1 (out untouched) when none.
    int NextEventLog(int after, int typeMask, CEventLog** out) const;
    bool InsertEventLog(int position, CEventLog const& event);

    void SetOperatorName(char const* name);
    char const* OperatorName() const { return m_OperatorName; }
    // Appends an event with the next ID, the operator, now as its time, the
    // type, the site and the details.
    bool AddEventLog(int type, char const* site, char const* details);

    bool AddUserAddedEvent(char const* site, char const* user);
    bool AddUserDeletedEvent(char const* site, char const* user);
    bool AddUserEditedEvent(char const* site, char const* user);
    bool AddLogonAttemptEvent(char const* site, char const* user);
    bool AddLogonSucceededEvent(char const* site);
    bool AddLogonFailedEvent(char const* site);
    bool AddViewedJobEvent(char const* site, char const* details);
    bool AddDeletedJobEvent(char const* site, char const* details);
    bool AddOutputJobEvent(char const* site, char const* details);
    bool AddSiteAddedEvent(char const* site);
    bool AddSiteEditedEvent(char const* site);
    bool AddSiteDeletedEvent(char const* site);

private:
    bool AddFormatted(int type, char const* site, char const* format, char const* name);

    CDataBaseBase* m_DataBase = nullptr;
    CBKWList<CEventLog*> m_Events;
    char m_OperatorName[kEventNameSize];
};
