// The record of a notes file made only to lock its job.
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecords.h"

#include "foundation/Paths.h"
#include "platform/FileCalls.h"

#include <cerrno>
#include <mutex>
#include <sys/stat.h>
#include <vector>

namespace {

struct SHeldNotes {
    dev_t device = 0;
    ino_t inode = 0;
    std::string record;
    int fd = -1;
};
std::mutex gNotesLock;
std::vector<SHeldNotes> gHeldNotes;

} // namespace

CNotesRecord::~CNotesRecord()
{
    // Left standing for the recovery: the file it names may be ours still.
    if (m_Fd >= 0)
        PlatformClose(m_Fd);
}

bool CNotesRecord::Write(std::string const& path)
{
    return !path.empty() && Write(std::vector<std::string>{path});
}

bool CNotesRecord::Write(std::vector<std::string> const& paths)
{
    if (m_Fd >= 0 || paths.empty())
        return false;
    std::string text = transfer_records::kRecordMagic;
    std::vector<std::string> spares;
    for (std::string const& path : paths) {
        if (path.empty())
            return false;
        text += "N\n";
        transfer_records::Field(&text, path);
        transfer_records::Field(&text, "");
        transfer_records::Field(&text, "");
        spares.push_back(transfer_records::NameOfOurs(path, false, transfer_records::kSpareMark));
    }
    text += "E\n";
    // The names of ours the files are made under, read by a recovery as
    // names it moved a file to: an empty file there goes.
    for (std::string const& spare : spares) {
        text += "S\n";
        transfer_records::Field(&text, spare);
    }
    m_Made = false;
    if (!transfer_records::WriteRecord(text, &m_Record, &m_Fd))
        return false;
    m_Paths = paths;
    m_Spares = std::move(spares);
    m_Next = 0;
    return true;
}

int CNotesRecord::Make(transfer_records::CFolderLayer const& at, int* fd, int flags)
{
    *fd = -1;
    if (m_Fd < 0 || m_Next >= m_Paths.size())
        return EINVAL;
    std::string const& path = m_Paths[m_Next];
    std::string const& spare = m_Spares[m_Next];
    int made = -1;
    if (int const err = at.CreateNew(spare, &made, flags))
        return err;
    // Which file it is goes to disk before the file has its name: a file at
    // the name that is not this one was never ours. Its file system's id and
    // its birth tell it after a remount (which may give the file system
    // another device number) and from a file made later where it was removed
    // (which may be given its inode).
    struct stat st;
    int err = 0;
    std::string const line = transfer_records::IdentityLine(made);
    if (line.empty() || fstat(made, &st) != 0) {
        err = errno != 0 ? errno : EIO;
    } else {
        if (!transfer_records::AppendToRecord(m_Fd, line)) {
            err = EIO;
            m_Next = m_Paths.size(); // the record may say this one was made: nothing more is
        } else if ((err = at.Rename(spare, path, true)) != 0) {
            m_Next = m_Paths.size();
        }
    }
    if (err != 0) {
        PlatformClose(made);
        // Gone from its name of ours, and so on disk before the record goes;
        // else the record stays for the recovery to remove it.
        std::string folder, name;
        if (!at.Unlink(spare) || !SplitLastName(path.c_str(), &folder, &name) || at.SyncFolder(folder) != 0)
            m_Left = true;
        return err;
    }
    ++m_Next;
    m_Device = st.st_dev;
    m_Inode = st.st_ino;
    m_Made = true;
    *fd = made;
    return 0;
}

void CNotesRecord::End()
{
    if (m_Left) {
        // A file of its may still stand: the record is the recovery's.
        if (m_Fd >= 0)
            PlatformClose(m_Fd);
        m_Fd = -1;
    }
    transfer_records::EndRecord(&m_Record, &m_Fd);
    m_Made = false;
}

void CNotesRecord::Hold()
{
    if (m_Fd < 0 || !m_Made)
        return;
    SHeldNotes held;
    held.device = m_Device;
    held.inode = m_Inode;
    held.record = std::move(m_Record);
    held.fd = m_Fd;
    m_Record.clear();
    m_Fd = -1;
    m_Made = false;
    std::lock_guard<std::mutex> hold(gNotesLock);
    gHeldNotes.push_back(std::move(held));
}

namespace {

void LetGo(int fd, bool endRecord)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(gNotesLock);
    for (auto it = gHeldNotes.begin(); it != gHeldNotes.end();) {
        if (it->device == st.st_dev && it->inode == st.st_ino) {
            if (endRecord) {
                transfer_records::EndRecord(&it->record, &it->fd);
            } else {
                PlatformClose(it->fd); // its lock goes: the record is the recovery's
                it->fd = -1;
            }
            it = gHeldNotes.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

void CNotesRecord::LockOnlyNotesReleased(int fd)
{
    LetGo(fd, true);
}

void CNotesRecord::LockOnlyNotesLeft(int fd)
{
    LetGo(fd, false);
}
