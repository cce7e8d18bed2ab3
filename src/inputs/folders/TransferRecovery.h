// Jobs cut short put right: the records of transfers and of page
// operations' commits whose writer is gone, completed or undone through the
// folder layer.
#pragma once

#include <functional>
#include <string>
#include <vector>

class CTransferRecovery {
public:
    // Finishes or undoes the transfers cut short under the given folders:
    // every record in the data root's folder of records that nobody holds
    // (its lock free: its writer is gone) and whose paths all lie in these
    // folders, each file reached through the folder's descriptor, no link
    // followed, at the moment of the act. Nothing else is acted on: a
    // record-like file found anywhere else is never opened, and a name of
    // ours (temporary, spare, copy, aside) that no record of ours names is
    // another data root's, another workstation's or an earlier version's:
    // it stays as it is and is reported once with the page it belongs to.
    // A line of what was done (for the event log) is added to *done for
    // each job or file.
    //
    // A page operation's commit cut short (COperationCommit) is completed
    // instead: edits redoes the header edits it names with the kind's own,
    // handed the file opened as above (its descriptor, never a path; none
    // given: such a record stays for a later try).
    struct SHeaderEdits {
        std::function<bool(int fd, std::string const& jobName, std::string const& colorName)> jobAndColor;
        std::function<bool(int fd, int separations)> separations;
    };
    static void RecoverCutShort(std::vector<std::string> const& folders, std::vector<std::string>* done,
                                SHeaderEdits const& edits = {});
    // Where the lines of a recovery go besides the caller (the program's
    // event log), each with the decision it put right ("Approved",
    // "Rejected", "Output", "Backup", "Moved", "Page Operation"; "" for a
    // line that puts no decision right); none by default.
    static void SetRecoveryLog(std::function<void(std::string const& decision, std::string const& line)> log);
    static void LogRecovery(std::string const& line);
    static void LogRecovery(std::string const& decision, std::string const& line);
    // Where the records are kept (POSIX): only they are ever acted on.
    static std::string RecordsFolder();
};
