// The page-operation run's shared pieces: the folder layer the run acts
// through, the notes locks, source stamps and spares it holds, and the
// records of its commit. Private to the job manager's operation files
// (OperationRunner.cpp, OperationFileActs.cpp, OperationDialogs.cpp).
#pragma once

#include "inputs/JobManager.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/OperationCommit.h"
#include "inputs/PageOperation.h"
#include "foundation/FileIO.h"
#include "foundation/FileIdentity.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace operation_run {

using transfer_records::CFolderLayer;

// The layer of the run under way on this thread: the commit of each
// separation acts through the folders the run opened, whatever their paths
// lead to meanwhile.
extern thread_local CFolderLayer const* tRunLayer;
struct SRunLayer {
    explicit SRunLayer(CFolderLayer const& at) : previous(tRunLayer) { tRunLayer = &at; }
    ~SRunLayer() { tRunLayer = previous; }
    CFolderLayer const* previous;
};

// What the operator is told of an act on path that failed with err: the
// folder on its way that is a link, or the folder of a full disk (second
// then null when it is neither).
struct SFolderTrouble {
    char const* second = nullptr;
    std::string folder;
};
SFolderTrouble TroubleOf(CFolderLayer const& at, std::string const& path, int err);

bool Warn(char const* first, char const* name);

template <size_t N>
bool SetField(char (&field)[N], std::string const& text)
{
    if (text.size() >= N)
        return false;
    CopyStringField(field, text.c_str(), int(N));
    return true;
}

// A file's identity as the scan gives it (foundation/FileIdentity.h), from
// what the folder layer's stat found.
inline SFileIdentity IdentityOfStat(struct stat const& st)
{
    SFileIdentity id;
    if (!S_ISREG(st.st_mode))
        return id;
    id.size = st.st_size;
    id.modifiedNs = int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.changedNs = int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    id.inode = st.st_ino;
    id.device = (uint64_t(major(st.st_dev)) << 32) | minor(st.st_dev);
    return id;
}

// What the operator chose, as it stood when the act began: every selected
// separation's file of every selected job, with the identity the list holds
// of it and what stood at its name then (its file, size and date). Read
// again once the job's lock is taken, it tells whether the page the act is
// to work on is still the very file chosen, in the job's folder.
class CChosenFiles {
public:
    CChosenFiles(CJobManager const& manager, CFolderLayer const& at) : m_Manager(manager), m_At(at) {}

    void NoteSelection()
    {
        for (int j = 0; j < m_Manager.GetJobCount(); ++j) {
            CRIPJob const* job = m_Manager.GetJob(j);
            std::string folder;
            if (!job->Selected() || !m_Manager.GetJobFolder(job, &folder))
                continue;
            for (int p = 0; p < job->GetPageCount(); ++p)
                for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                    CRIPSep const* sep = job->GetPage(p)->GetSep(s);
                    if (!sep->Selected())
                        continue;
                    SChosen chosen;
                    chosen.job = job;
                    chosen.name = sep->FileName();
                    chosen.path = folder + sep->FileName();
                    chosen.listed = sep->Identity();
                    chosen.before = Stamp(chosen.path);
                    m_Chosen.push_back(std::move(chosen));
                }
        }
    }

    // "" when every file chosen of the job still stands at its name in the
    // job's folder as the file the list chose (its inode, where the list
    // knows it and the file system is the one it was read on) and, where a
    // file stood there as the act began, as that very file still (its size
    // and date too), and is still a selected separation of the job (read
    // again under its lock); else the words to tell under first.
    std::string Refusal(CRIPJob const* job, char const* first) const
    {
        bool changed = false;
        for (SChosen const& chosen : m_Chosen) {
            if (chosen.job != job)
                continue;
            SStamp const now = Stamp(chosen.path);
            // A folder on its way swapped for a link hides nothing and shows
            // nothing of the link's target: the act fails on it and names it.
            if (now.empty() && !m_At.LinkOnTheWay(chosen.path).empty())
                continue;
            if (now.empty())
                return m_Manager.JobGoneElsewhereText(job, first);
            bool const sameFile = chosen.before.empty() || now == chosen.before;
            bool const listedFile = !chosen.listed.Known() || now[0] != static_cast<long long>(chosen.listed.device) ||
                                    now[1] == static_cast<long long>(chosen.listed.inode);
            changed = changed || !sameFile || !listedFile || !StillChosen(job, chosen.name);
        }
        return changed ? m_Manager.JobChangedText(job, first) : std::string();
    }

private:
    // Device, inode, size and modification time (the device as the
    // scan's identities give it); empty for nothing there.
    using SStamp = std::vector<long long>;
    SStamp Stamp(std::string const& path) const
    {
        struct stat st;
        if (!m_At.Stat(path, &st) || !S_ISREG(st.st_mode))
            return {};
        SFileIdentity const id = IdentityOfStat(st);
        return {static_cast<long long>(id.device), static_cast<long long>(id.inode), id.size, id.modifiedNs};
    }
    static bool StillChosen(CRIPJob const* job, std::string const& name)
    {
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                CRIPSep const* sep = job->GetPage(p)->GetSep(s);
                if (sep->Selected() && name == sep->FileName())
                    return true;
            }
        return false;
    }

    struct SChosen {
        CRIPJob const* job = nullptr;
        std::string name, path;
        SFileIdentity listed;
        SStamp before;
    };
    CJobManager const& m_Manager;
    CFolderLayer const& m_At;
    std::vector<SChosen> m_Chosen;
};

// The notes locks of a run, in the order taken; released when the run ends,
// and a notes file that only the lock made is removed again.
class CRunLocks {
public:
    // act: the first line the operator reads when a job cannot be locked,
    // or no longer stands as it was chosen (the run's own, not the notes').
    CRunLocks(CJobManager& manager, char const* act, CChosenFiles const& chosen)
        : m_Manager(manager), m_Act(act), m_Chosen(chosen)
    {
    }
    ~CRunLocks() { ReleaseAll(); }

    // Takes the job's lock, then looks at the job as it stands under it: a
    // holder cut short meanwhile is put right first; a record that holds
    // the job, a file of the job's list gone from its folder (the job
    // decided on or moved elsewhere), or a file chosen that is no longer the
    // one chosen (another workstation's edit) refuse the run before
    // anything is made, with *refusal the words to show once every lock is
    // let go (ReleaseAll). False with *refusal empty: the operator gave up
    // the wait, or was told why the lock could not be had.
    bool Take(CRIPJob* job, std::string* refusal)
    {
        refusal->clear();
        SLock lock;
        lock.job = job;
        std::string path;
        if (m_Manager.GetJobNotesPath(job, &path)) {
            lock.path = path;
            lock.existed = CFolderLayer(m_Manager.SharedFolderPaths()).Exists(path);
        }
        lock.file = std::make_unique<CFileIO>();
        bool created = false, waited = false;
        if (!m_Manager.OpenJobNotes(job, lock.file.get(), &created, m_Act, &waited))
            return false;
        // Made again by this lock after the workstation that held it took
        // the job's notes away: this run's own, to remove.
        if (created)
            lock.existed = false;
        m_Locks.push_back(std::move(lock));
        if (!path.empty()) {
            if (!m_Manager.JobStandsUnderLock(job, waited, m_Act, refusal))
                return false;
        } else {
            // No lock to take (a job of a folder without notes): the job
            // is looked at as it stands all the same.
            m_Manager.RecoverCutShortTransfers();
            std::string const words = m_Manager.JobWaits(job);
            if (!words.empty())
                *refusal = TranslateMessage(m_Act) + std::string("\r") + words;
            else if (m_Manager.JobGoneFromFolder(job))
                *refusal = m_Manager.JobGoneElsewhereText(job, m_Act);
            if (!refusal->empty())
                return false;
        }
        *refusal = m_Chosen.Refusal(job, m_Act);
        return refusal->empty();
    }

    // The job leaves the list: its lock goes now, and its notes with it.
    void Forget(CRIPJob const* job)
    {
        for (size_t i = 0; i < m_Locks.size(); ++i)
            if (m_Locks[i].job == job) {
                m_Manager.CloseJobNotes(m_Locks[i].file.get());
                m_Locks.erase(m_Locks.begin() + long(i));
                return;
            }
    }

    // Every lock goes, last taken first.
    void ReleaseAll()
    {
        while (!m_Locks.empty()) {
            Release(m_Locks.back());
            m_Locks.pop_back();
        }
    }

private:
    struct SLock {
        CRIPJob const* job = nullptr;
        std::string path;
        bool existed = true;
        std::unique_ptr<CFileIO> file;
    };
    // A file the lock made goes while it is still held and its record
    // stands (the record goes once the removal is on disk).
    void Release(SLock& lock)
    {
        if (lock.existed || lock.path.empty())
            m_Manager.CloseJobNotes(lock.file.get());
        else
            m_Manager.DropJobNotesAt(lock.path, lock.file.get());
    }

    CJobManager& m_Manager;
    char const* m_Act;
    CChosenFiles const& m_Chosen;
    std::vector<SLock> m_Locks;
};

// The file, size and date of every source when it was prepared (what
// stands at its name, through the layer).
class CSourceStamps {
public:
    explicit CSourceStamps(CFolderLayer const& at) : m_At(at) {}
    void Note(char const* path)
    {
        std::string p = path;
        m_Stamps[p] = Stamp(p);
    }
    // True when the file is as it was noted (or was never noted).
    bool Unchanged(char const* path) const
    {
        auto it = m_Stamps.find(path);
        return it == m_Stamps.end() || Stamp(path) == it->second;
    }

private:
    using SStamp = std::vector<long long>;
    SStamp Stamp(std::string const& path) const
    {
        struct stat st;
        if (!m_At.Stat(path, &st))
            return {-1};
        return {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino), st.st_size,
                static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec};
    }
    CFolderLayer const& m_At;
    std::map<std::string, SStamp> m_Stamps;
};

// The spares of a run: named in the commit's record before any is made,
// then made at exactly those names (never over anything, through the
// layer) and held open while the run lasts, so that the writers write the
// file made, through its descriptor, whatever its name holds meanwhile; a
// spare goes only while its name still holds that file.
class CSpares {
public:
    explicit CSpares(CFolderLayer const& at) : m_At(at) {}
    ~CSpares()
    {
        for (SSpare const& spare : m_Spares)
            close(spare.fd);
    }
    CSpares(CSpares const&) = delete;
    CSpares& operator=(CSpares const&) = delete;

    // 0 or the errno value of its making; *handed: the path its writer gets.
    int Make(std::string const& name, std::string* handed)
    {
        SSpare spare;
        spare.name = name;
        if (int const err = m_At.CreateNew(name, &spare.fd, O_RDWR))
            return err;
        spare.handed = CFolderLayer::DescriptorPath(spare.fd);
        *handed = spare.handed;
        m_Spares.push_back(std::move(spare));
        return 0;
    }
    // Whether the name still holds the spare made there.
    bool Holds(std::string const& name) const
    {
        SSpare const* spare = Find(name);
        struct stat mine, named;
        return spare != nullptr && fstat(spare->fd, &mine) == 0 && m_At.Stat(name, &named) &&
               mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
    }
    // The spare leaves this run (it took its page's name).
    void Forget(std::string const& name)
    {
        for (size_t i = 0; i < m_Spares.size(); ++i)
            if (m_Spares[i].name == name) {
                close(m_Spares[i].fd);
                m_Spares.erase(m_Spares.begin() + long(i));
                return;
            }
    }
    // Every spare still standing goes (only while its name holds it).
    void RemoveAll()
    {
        for (SSpare const& spare : m_Spares)
            if (Holds(spare.name))
                m_At.Remove(spare.name);
        for (SSpare const& spare : m_Spares)
            close(spare.fd);
        m_Spares.clear();
    }

private:
    struct SSpare {
        std::string name, handed;
        int fd = -1;
    };
    SSpare const* Find(std::string const& name) const
    {
        for (SSpare const& spare : m_Spares)
            if (spare.name == name)
                return &spare;
        return nullptr;
    }
    CFolderLayer const& m_At;
    std::vector<SSpare> m_Spares;
};

// The index of the run's record of a separation (its file under the job's
// folder), or -1 when it was not part of the run.
int RecordOf(COperationDetailsList const& records, std::string const& source);

// Descriptors held while a run lasts.
struct SHeld {
    ~SHeld()
    {
        for (int fd : fds)
            close(fd);
    }
    std::vector<int> fds;
};

// The new name of a record that something else has taken since the dialog,
// or null: only a result over its own source replaces a file.
char const* NewNameTaken(CFolderLayer const& at, COperationDetailsList const& records);

// The record of a run's commit ends with the run, whichever way it ends;
// only a crash leaves it for the next scan to complete.
struct SCommitGuard {
    COperationCommit& commit;
    ~SCommitGuard() { commit.End(); }
};

// The commit steps of a page operation's records, in the order the commit
// takes them: each result to its name, then its source dropped when the
// result took another name; a merge's later sources go only with its result.
void AddOperationSteps(COperationDetailsList const& records, COperationCommit* commit);

// The separation count the commit gives the files of a page it changes (as
// UpdateSepnCount does after the page's last result), worked out from the
// records beforehand, as CommitSepOperation will edit the page, so that the
// commit's record names these header edits too. marked: the records of the
// page's marked separations, in order.
void AddCountSteps(CRIPPage const* page, std::string const& folder, std::string const& job,
                   std::vector<SOperationDetails> const& marked, std::vector<COperationCommit::SStep>* steps);

// After a Modify's commit: the colour name its file gives the next scan
// (by its name through the filter, else by its header). Where that is not
// the name the operator gave, the list takes the file's, so that what is
// shown now is what a refresh shows, and the file is noted in notKept.
void KeepColorNameOfFile(CJobManager& jobs, CRIPPage* page, SOperationDetails const& record, int channel,
                         std::string* notKept);

} // namespace operation_run
