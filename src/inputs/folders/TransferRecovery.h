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
    // (its lock free: its writer is gone), that an account the folder of
    // records trusts wrote, whose paths all lie in these folders and whose
    // names of ours are derived from the pages they stand for, each file
    // reached through the folder's descriptor, no link followed, at the
    // moment of the act. Nothing else is acted on. A line of what was done
    // (for the event log) is added to *done for each job or file. A record
    // goes only once every folder its recovery changed is synced; one that
    // stays (it waits for a folder, or a file of it stays) holds its job
    // (Waiting).
    //
    // It costs nothing that grows with the folders when no record is left:
    // the folders are listed (Sweep) only the first time these folders are
    // recovered in this process, and then with each scan (SweepWithScan).
    //
    // A page operation's commit cut short (COperationCommit) is completed
    // instead: edits redoes the header edits it names with the kind's own,
    // handed the file opened as above (its descriptor, never a path; none
    // given: such a record stays for a later try).
    // A result is put in place only whole: not empty where its source was
    // not, and (wholeResult given: the kind's reading of the file open as
    // fd) as long as its own header says.
    //
    // A delete cut short (DeleteRecord.h) is completed: each file it names
    // goes while it is still the file the record found there, unchanged;
    // each file that stays is given its page's new count with separations
    // (none given: the record stays); every other file is told where it
    // stands, and the job is held while a folder the record names is a link.
    struct SHeaderEdits {
        std::function<bool(int fd, std::string const& jobName, std::string const& colorName)> jobAndColor;
        std::function<bool(int fd, int separations)> separations;
        std::function<bool(int fd)> wholeResult;
    };
    static void RecoverCutShort(std::vector<std::string> const& folders, std::vector<std::string>* done,
                                SHeaderEdits const& edits = {});
    // One listing of the folders: a record-like file found there is never
    // opened, and a name of ours (temporary, spare, copy, aside) that no
    // record of ours names stays as it is; each is told once, with the page
    // it belongs to and whose name it is as far as its tags say (another
    // workstation's, this one's before its last start, a process of this one
    // that ended or still runs, an earlier version's). Lines go to *done and
    // the recovery log.
    static void Sweep(std::vector<std::string> const& folders, std::vector<std::string>* done);
    // The sweep as a scan of the folders makes it: once for each recovery
    // that did not sweep, so a refresh's several folder scans list the
    // folders once, and not at all right after the recovery that swept them.
    static void SweepWithScan(std::vector<std::string> const& folders);
    // Where the lines of a recovery go besides the caller (the program's
    // event log), each with the decision it put right ("Approved",
    // "Rejected", "Output", "Backup", "Moved", "Page Operation"; "" for a
    // line that puts no decision right); none by default.
    static void SetRecoveryLog(std::function<void(std::string const& decision, std::string const& line)> log);
    static void LogRecovery(std::string const& line);
    static void LogRecovery(std::string const& decision, std::string const& line);
    // Every input's shared folders (input, output, backup) of this data
    // root now, asked when a record names folders the recovering input does
    // not have: one no input has is told (the event log and standard error,
    // once per process) with where its files stand, and put right by the
    // first scan of an input that has them again. Without it, the inputs
    // recovered in this process so far count.
    static void SetInputFolders(std::function<std::vector<std::vector<std::string>>()> inputs);
    // The words of a record a recovery of this process left standing (it
    // waits for a folder, or a file of it stays) that names one of the paths
    // (HFS: a job's files and notes, wherever they stand), "" when none does:
    // every act on that job is refused with them until the record is settled.
    static std::string Waiting(std::vector<std::string> const& paths);
    // Where the records are kept (POSIX): only they are ever acted on.
    static std::string RecordsFolder();
};
