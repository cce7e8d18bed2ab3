// CRIPJobManager: the job manager of a RIP input (RIPConnection.h).
//
// Jobs in the page-buffer folder itself (location 0) are page buffers the
// RIP knows: deleting them asks the RIP to delete them from its output
// controller, outputting them adds them to its active queue again, both
// through the control jobs of RIPControl.h under the RIP lock (RIPMode.h).
// Jobs of the hold, approved and backup folders are output by bringing
// their files into the page-buffer folder under new page-buffer names and
// queueing those. Everything else is the base job manager's.
//
// A refresh scans, by index, the hold, approved, rejected and media-saving
// folders and, unless output jobs are hidden, the page-buffer folder.
//
// Output names. The RIP names its page buffers with 8 upper-case hex digits
// and ".PGB"; an output takes the numbers after the highest one in the
// folder, leaving one free (highest + 2 is the first), and reserves every
// name it needs as an empty file before the first file moves, so the RIP
// (or another workstation) cannot take it meanwhile. The reservations are
// named in a record of their own before the first is made (a crash leaves
// none that the next recovery does not remove while it is still that empty
// file). A reserved name only ever holds the empty reservation or a
// complete page buffer: the files of a job arrive as one recorded transfer
// (CJobTransfer: each reservation goes the moment its file takes the name,
// and a job cut short is put right by the next recovery, which never puts a
// reservation back), and every reservation left unused, or whose file could
// not arrive, is removed again. Every act on the folders goes through the
// folder layer: a folder on the way swapped for a link fails the output and
// is named to the operator.
#pragma once

#include "inputs/JobManager.h"
#include "inputs/rip/RIPControl.h"

#include <memory>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

class CNotesRecord;
class CPageBufferReservations;

class CRIPJobManager : public CJobManager {
public:
    explicit CRIPJobManager(CDiskGarbageCollectorBase* diskCache);
    ~CRIPJobManager() override;

    // Look at the input's current job: none gives false; one outside the
    // page-buffer folder gives the base deletion (which passes over the
    // selected jobs of the page-buffer folder); one in it gives the RIP
    // delete of the selected jobs there (and of no others).
    bool DeleteJob(bool* jobsDeleted) override;
    bool DeleteSelection(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged) override;
    // Output of the selected jobs to the RIP (mode and folder name play no part).
    bool OutputJob(int mode, char const* folderName, bool* changed, CCoreHelperBase* progress) override;
    // The page-buffer header edits (RIPHeaderEdits.h).
    bool ChangeSepnCount(CConnection* connection, int fd, int count) override;
    bool ChangePageNumber(CConnection* connection, int fd, int pageNumber) override;
    bool ChangeJobColorName(
        CConnection* connection, int fd, char const* jobName, char const* colorName) override;
    // A CRIPPageBuffer.
    CPageBuffer* NewPageBuffer() override;
    CDownSampleManager* NewDownSampleManager() override;
    // 4 when hideOutput, else 5.
    int ScanPathCount(bool hideOutput) const override;
    // 0: hold, 1: approved, 2: rejected, 3: media saving, any other: the page-buffer folder.
    int ScanPathTypeOfIndex(int index) const override;
    // The page-buffer folder: the RIP writes single new pages there.
    int GetJobManagerScanPathType() const override;
    // Hold: 0, approved: 1, rejected: 2, media saving: 3, any other: 4.
    int ScanPathIndexOfType(int location) const override;
    char const* ConnectionName() const override;
    std::vector<std::unique_ptr<CScanManager>> NewScanManagers(int count) override;

    // Asks the RIP to delete the chosen page buffers of the selected jobs of
    // the page-buffer folder, under the RIP lock, and drops their
    // separations from the list; the list is saved only when the RIP (or
    // the hand-work file) has the whole request, since until it runs the
    // files are still there.
    bool RIPDelete(bool* jobsDeleted, bool* pagesDeleted, bool* listChanged, bool wholeJobs);

private:
    // Takes the RIP lock into lock and opens a request of the kind to the
    // input's RIP (or its hand-work file); null when the lock is refused or
    // the operator declines.
    std::unique_ptr<CRIPRequest> OpenRequest(RIPRequest_Type kind, CFileIO* lock) const;
    // Brings the files of the selected job j (hold, approved or backup) into
    // the page-buffer folder under the reserved names, queued by request;
    // *moved once it lies there. A job that cannot be brought whole is put
    // back where it was (*stranded when a file could not be). With the
    // input's Backup flag the job is backed up first, as read under its
    // lock (backedUp: the backup's names written so far).
    bool BringJob(int* j, CPageBufferReservations* names, CRIPRequest* request, CCoreHelperBase* progress, bool* moved,
        bool* stranded, std::vector<std::string>* backedUp);
    // Rewrites /CtCopies to 0 in the files of job j (in the page-buffer
    // folder) as they join the request.
    bool RequeueJob(int j, CRIPRequest* request);
};

// ---- Page-buffer names ---------------------------------------------------------------

// The number of a RIP page-buffer name: exactly 12 characters, 8 hex digits,
// "." and "PGB" in either case. False for any other name.
bool PageBufferNameNumber(char const* name, unsigned* number);
// "0000002A.PGB".
std::string PageBufferName(unsigned number);

// The highest page-buffer number among the files of a folder (its
// sub-folders are not entered), 0 when there is none. False when the
// folder cannot be listed, with *error "Directory scan initialisation error
// (13)" or "Directory scan error (5)" (the text untranslated, the system's
// error number).
bool HighestPageBufferNumber(char const* folder, unsigned* highest, std::string* error);

// The names an output reserves in the page-buffer folder, as empty files
// made exclusively (a name that exists already, even one made a moment ago
// by the RIP, is never taken over). Names are handed out in the order they
// were reserved; whatever is still reserved when Release is called (or the
// object goes) is removed from the disk: the unused names, and a handed-out
// name whose file did not arrive (Unused).
class CPageBufferReservations {
public:
    CPageBufferReservations() = default;
    ~CPageBufferReservations();
    CPageBufferReservations(CPageBufferReservations const&) = delete;
    CPageBufferReservations& operator=(CPageBufferReservations const&) = delete;

    // Reserves count names numbered first, first + 1, ... in the folder,
    // once a record names them all. False, with nothing reserved, when one
    // exists already or cannot be made (*failedName is then its name), or
    // when the record cannot be written (*failedName empty:
    // transfer_records::RecordRefusal says why).
    bool Reserve(char const* folder, unsigned first, int count, std::string* failedName);
    int Count() const { return static_cast<int>(m_Names.size()); }
    int Taken() const { return m_Next; }
    // The next reserved name (file name only) and its path; false when every
    // name was handed out.
    bool Take(std::string* name, std::string* path);
    // The name handed out last stays a reservation: its file never arrived,
    // and Release removes it with the unused ones.
    void Unused();
    // That name (handed out before) stays a reservation too: its file went
    // back where it came from.
    void Unused(std::string const& name);
    // Removes every name not handed out (and those given back by Unused)
    // while it is still the empty file reserved, then the record.
    void Release();

private:
    std::string m_Folder;
    std::vector<std::string> m_Names;
    std::vector<bool> m_Kept; // the file arrived: the name is no reservation any more
    std::vector<std::pair<dev_t, ino_t>> m_Ids; // each reservation as made
    std::unique_ptr<CNotesRecord> m_Record;
    int m_Next = 0;
};
