// The record of a notes file made only to lock its job.
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/TransferRecords.h"

#include "platform/FileCalls.h"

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

std::string Number(unsigned long long value)
{
    return std::to_string(value);
}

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
    for (std::string const& path : paths) {
        text += "N\n";
        transfer_records::Field(&text, path);
        transfer_records::Field(&text, "");
        transfer_records::Field(&text, "");
    }
    text += "E\n";
    m_Made = false;
    return transfer_records::WriteRecord(text, &m_Record, &m_Fd);
}

bool CNotesRecord::Made(int fd)
{
    struct stat st;
    if (m_Fd < 0 || fd < 0 || fstat(fd, &st) != 0)
        return false;
    m_Device = st.st_dev;
    m_Inode = st.st_ino;
    m_Made = true;
    std::string line = "I\n";
    transfer_records::Field(&line, Number(static_cast<unsigned long long>(st.st_dev)));
    transfer_records::Field(&line, Number(static_cast<unsigned long long>(st.st_ino)));
    return transfer_records::AppendToRecord(m_Fd, line);
}

void CNotesRecord::End()
{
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

void CNotesRecord::LockOnlyNotesReleased(int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return;
    std::lock_guard<std::mutex> hold(gNotesLock);
    for (auto it = gHeldNotes.begin(); it != gHeldNotes.end();) {
        if (it->device == st.st_dev && it->inode == st.st_ino) {
            transfer_records::EndRecord(&it->record, &it->fd);
            it = gHeldNotes.erase(it);
        } else {
            ++it;
        }
    }
}
