// What the core writes into the event log besides logons: the jobs an
// operator decided on or viewed, what the recovery of jobs cut short did,
// and the users and sites the management
// dialogs added, edited or deleted. The dialogs edit the managers' lists
// directly, so the changes are found by comparing the lists before the
// dialog opened with the lists it handed back.
#pragma once

#include <string>
#include <vector>

class CEventLogManager;
class CJobManager;
class CSiteManager;
class CUserManager;

namespace eventlog {

// The selected jobs' names, the current job's first, joined by ", " and cut
// to fit an event's details after the prefix (a cut list ends in "...").
std::string SelectedJobNames(CJobManager const* jobs, size_t prefixLength);

// One job event: "<what> - <names>" in the details; nothing when no job was
// named.
void LogJobs(CEventLogManager* log, int type, char const* site, char const* what, std::string const& names);

// A line of the recovery of jobs cut short (CTransferRecovery's log), typed
// as the decision it put right is typed when it is made: an approve, an
// output, a backup or a move into the RIP's folder as an output, a reject or
// a delete as a deleted job, anything else (a page operation, a line that
// puts no decision right) as a job recovery. The details are "<decision> -
// <line>", or the line alone.
int RecoveryEventType(std::string const& decision);
void LogRecovery(CEventLogManager* log, char const* site, std::string const& decision, std::string const& line);

struct SRecord {
    int id = -1;
    std::string name;
    std::string fields; // every other field that an edit may change
};

// The users and the sites as they stand.
struct SRoster {
    std::vector<SRecord> users, sites;
    bool taken = false;
};
SRoster TakeRoster(CUserManager const* users, CSiteManager const* sites);

// Logs what differs between two rosters, records matched by ID: users
// added, deleted, edited (under the operator's site), then sites added,
// deleted, edited (under their own names). Returns how many events it added.
int LogRosterChanges(CEventLogManager* log, char const* operatorSite, SRoster const& before, SRoster const& after);

} // namespace eventlog
