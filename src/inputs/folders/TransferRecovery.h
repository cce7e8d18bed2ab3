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
    // every record in the folder of records that nobody holds and whose
    // paths all lie in these folders (each file reached through the
    // folder's descriptor, no link followed, at the moment of the act; a
    // record found anywhere else is reported once and never acted on), then,
    // each folder walked once with its sub-folders, the temporaries named as ours whose process
    // is gone and which no record names: empty ones go, others go back to
    // the name they stood for (standsFor gives it from the temporary's path
    // without its "~qv<pid>-<n>.tmp"; "" when unknown) when it is free, else
    // they stay and are reported once; spares (CreateSpareTemporary) go
    // whatever they hold. A line of what was done (for the event log) is
    // added to *done for each job or file.
    //
    // A page operation's commit cut short (COperationCommit) is completed
    // instead: edits redoes the header edits it names with the kind's own,
    // handed the file opened as above by the path of its descriptor (none
    // given: such a record stays for a later try).
    struct SHeaderEdits {
        std::function<bool(std::string const& path, std::string const& jobName, std::string const& colorName)>
            jobAndColor;
        std::function<bool(std::string const& path, int separations)> separations;
    };
    static void RecoverCutShort(std::vector<std::string> const& folders,
                                std::function<std::string(std::string const& stem)> const& standsFor,
                                std::vector<std::string>* done, SHeaderEdits const& edits = {});
    // Where the lines of a recovery go besides the caller (the program's
    // event log); none by default.
    static void SetRecoveryLog(std::function<void(std::string const&)> log);
    static void LogRecovery(std::string const& line);
    // Where the records are kept (POSIX): only they are ever acted on.
    static std::string RecordsFolder();
};
