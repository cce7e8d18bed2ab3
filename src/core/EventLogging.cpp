/*
 * Turns operator actions into event log entries: which jobs an action touched, how a recovery was
 * decided, and what changed among users and sites. For job actions, SelectedJobNames builds a
 * bounded list of names that LogJobs can then write behind a short action text. For roster edits,
 * TakeRoster is called once before and once after the edit, and LogRosterChanges compares the two
 * copies. The functions keep no state between calls, and a null log makes the logging ones do
 * nothing.
 */
#include "core/EventLogging.h"

#include "database/EventLog.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "inputs/Connection.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"

#include <algorithm>

namespace eventlog {

namespace {

// Encodes each flag by position, so {true, false, true} gives "101" and two records compare equal
// only when every flag matches.
std::string Flags(std::initializer_list<bool> flags)
{
    std::string s;
    for (bool f : flags)
        s += f ? '1' : '0';
    return s;
}

// The result points into the list, so it is valid only while that vector lives unchanged; null
// means the id is absent.
SRecord const* FindID(std::vector<SRecord> const& list, int id)
{
    auto it = std::find_if(list.begin(), list.end(), [id](SRecord const& r) { return r.id == id; });
    return it == list.end() ? nullptr : &*it;
}

} // namespace

// prefixLength must also count the " - " that LogJobs puts between the action text and the names.
// A prefix that leaves no space gives a room of 0 instead of wrapping the unsigned subtraction.
std::string SelectedJobNames(CJobManager const* jobs, size_t prefixLength)
{
    if (jobs == nullptr)
        return {};
    // Room for the names in the details field, its terminator and the cut's "..." kept.
    size_t const room = kEventDetailsSize - 1 > prefixLength + 3 ? kEventDetailsSize - 1 - prefixLength - 3 : 0;
    std::vector<CRIPJob const*> named;
    CConnection const* input = jobs->Connection();
    // The job open on the connection is listed first, selected or not; -1 matches no index, so the
    // loop below then skips nothing.
    int const current = input != nullptr ? input->CurrentJob() : -1;
    if (current >= 0 && current < jobs->GetJobCount())
        named.push_back(jobs->GetJob(current));
    for (int j = 0; j < jobs->GetJobCount(); ++j)
        if (j != current && jobs->GetJob(j)->Selected())
            named.push_back(jobs->GetJob(j));
    std::string names;
    for (CRIPJob const* job : named) {
        std::string const next = (names.empty() ? "" : ", ") + std::string(job->JobName());
        if (names.size() + next.size() > room) {
            // Cut on a character boundary (never inside a UTF-8 sequence).
            size_t cut = room > names.size() ? room - names.size() : 0;
            // With room 8, names "Job1" and next ", Résumé", cut starts at 4, the second byte of
            // "é", and steps back to 3, giving "Job1, R...".
            while (cut > 0 && cut < next.size() && (static_cast<unsigned char>(next[cut]) & 0xC0) == 0x80)
                --cut;
            names += next.substr(0, cut) + "...";
            break;
        }
        names += next;
    }
    return names;
}

void LogJobs(CEventLogManager* log, int type, char const* site, char const* what, std::string const& names)
{
    // An empty list means no job was affected, so no entry is written.
    if (log == nullptr || names.empty())
        return;
    std::string const details = std::string(what) + " - " + names;
    log->AddEventLog(type, site != nullptr ? site : "", details.c_str());
}

// Matching is exact and case-sensitive; any other decision, including an empty one, counts as a
// plain recovery event.
int RecoveryEventType(std::string const& decision)
{
    if (decision == "Rejected" || decision == "Deleted")
        return kEventDeletedJob;
    if (decision == "Approved" || decision == "Output" || decision == "Backup" || decision == "Moved")
        return kEventOutputJob;
    return kEventJobRecovery;
}

void LogRecovery(CEventLogManager* log, char const* site, std::string const& decision, std::string const& line)
{
    if (log == nullptr)
        return;
    std::string const details = decision.empty() ? line : decision + " - " + line;
    log->AddEventLog(RecoveryEventType(decision), site != nullptr ? site : "", details.c_str());
}

SRoster TakeRoster(CUserManager const* users, CSiteManager const* sites)
{
    SRoster r;
    // Set even when a manager is null, so its empty list still takes part in a later comparison.
    r.taken = true;
    for (int i = 0; users != nullptr && i < users->NumberUsers(); ++i) {
        CUser const* u = users->GetUser(i);
        // The newlines keep neighbouring values apart, so "ab" with "c" differs from "a" with
        // "bc". This string serves only to detect a change; LogRosterChanges passes just the name
        // to the log.
        r.users.push_back({u->GetID(), u->GetUserName(),
                           std::string(u->GetSiteName()) + '\n' + u->GetPassword() + '\n' +
                               Flags({u->GetCanDelete(), u->GetCanOutput(), u->GetCanApprove(), u->GetCanReject(),
                                      u->GetAdmin()})});
    }
    for (int i = 0; sites != nullptr && i < sites->NumberSites(); ++i) {
        CSite const* s = sites->GetSite(i);
        r.sites.push_back({s->GetID(), s->GetSiteName(),
                           Flags({s->GetAllPageSetups(), s->GetConfirmDelete(), s->GetConfirmOutput(),
                                  s->GetConfirmApprove(), s->GetConfirmReject(), s->AccessChanged()})});
    }
    return r;
}

// Records are paired by id, so a rename is an edit, not a deletion plus an addition. Going from 1
// Ann, 2 Bob to 1 Anna, 3 Cy logs Cy added, Bob deleted and Anna edited, and returns 3 if the log
// accepts each one.
int LogRosterChanges(CEventLogManager* log, char const* operatorSite, SRoster const& before, SRoster const& after)
{
    if (log == nullptr || !before.taken || !after.taken)
        return 0;
    char const* site = operatorSite != nullptr ? operatorSite : "";
    int n = 0;
    for (SRecord const& u : after.users)
        if (FindID(before.users, u.id) == nullptr)
            n += log->AddUserAddedEvent(site, u.name.c_str()) ? 1 : 0;
    // Deleted records exist only in the earlier copy, so their names come from there.
    for (SRecord const& u : before.users)
        if (FindID(after.users, u.id) == nullptr)
            n += log->AddUserDeletedEvent(site, u.name.c_str()) ? 1 : 0;
    for (SRecord const& u : after.users)
        if (SRecord const* was = FindID(before.users, u.id);
            was != nullptr && (was->name != u.name || was->fields != u.fields))
            n += log->AddUserEditedEvent(site, u.name.c_str()) ? 1 : 0;
    for (SRecord const& s : after.sites)
        if (FindID(before.sites, s.id) == nullptr)
            n += log->AddSiteAddedEvent(s.name.c_str()) ? 1 : 0;
    for (SRecord const& s : before.sites)
        if (FindID(after.sites, s.id) == nullptr)
            n += log->AddSiteDeletedEvent(s.name.c_str()) ? 1 : 0;
    for (SRecord const& s : after.sites)
        if (SRecord const* was = FindID(before.sites, s.id);
            was != nullptr && (was->name != s.name || was->fields != s.fields))
            n += log->AddSiteEditedEvent(s.name.c_str()) ? 1 : 0;
    return n;
}

} // namespace eventlog
