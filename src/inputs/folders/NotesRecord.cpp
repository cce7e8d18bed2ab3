// The record of a notes file made only to lock its job.
#include "inputs/folders/NotesRecord.h"
#include "inputs/folders/TransferRecords.h"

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

void CNotesRecord::LockOnlyNotesHeld(std::string const& path, int fd)
{
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
        return;
    std::string text = transfer_records::kRecordMagic;
    text += "N\n";
    transfer_records::Field(&text, path);
    transfer_records::Field(&text, std::to_string(static_cast<unsigned long long>(st.st_dev)));
    transfer_records::Field(&text, std::to_string(static_cast<unsigned long long>(st.st_ino)));
    text += "E\n";
    SHeldNotes held;
    held.device = st.st_dev;
    held.inode = st.st_ino;
    if (!transfer_records::WriteRecord(text, &held.record, &held.fd))
        return;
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
