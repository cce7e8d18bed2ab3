// The record of a job's notes file made only to lock the job, or of the
// empty files an output makes only to reserve their names.
//
// The record comes first, so that no such file ever stands without one, and
// a file takes its name only once the record says which file it is: it is
// made under a name of ours beside its name (given in the record before it
// is made), which file it is (its device, inode, file system and birth) is
// added to the record, and only then is it renamed to its name, never over
// anything. A crash at any moment leaves
// either nothing, or a record by which the next recovery removes the file
// while it is still that file, empty and held by nobody; anything else at
// the name (a page another program began there, another workstation's
// notes) is not provably ours and stays.
//
//     CNotesRecord record;
//     if (!record.Write(path)) { tell the operator transfer_records::RecordRefusal(); make nothing; }
//     int fd = -1;
//     int const err = record.Make(at, &fd);   // through the folder layer
//     if (err != 0) record.End();            // EEXIST: the job's own notes, not ours to remove
//     ... lock the file ...
//     record.Hold();                         // stands until LockOnlyNotesReleased(a descriptor of the file)
#pragma once

#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <vector>

namespace transfer_records {
class CFolderLayer;
}

class CNotesRecord {
public:
    CNotesRecord() = default;
    // A record neither ended nor handed to Hold stays for the recovery to
    // settle (its lock goes with this process).
    ~CNotesRecord();
    CNotesRecord(CNotesRecord const&) = delete;
    CNotesRecord& operator=(CNotesRecord const&) = delete;

    // Writes and syncs the record of a notes file about to be made at path
    // (HFS): "N", the path, no device or inode yet, and the name of ours it
    // is made under first ("S"). False when it cannot be written: the file
    // is then not made (RecordRefusal says why).
    bool Write(std::string const& path);
    // The same for several files, made in the order given.
    bool Write(std::vector<std::string> const& paths);
    // Makes the next file the record names: under its name of ours, which
    // file it is appended to the record ("I"), then renamed to its
    // name where nothing stands. 0 with *fd open (flags: O_WRONLY or
    // O_RDWR), or the errno value of the step that failed (EEXIST: the name
    // is taken); nothing of it is left then, and the same file can be tried
    // again (after its folder is made, say).
    int Make(transfer_records::CFolderLayer const& at, int* fd, int flags = O_RDWR);
    // Nothing of ours stands (none was made, or every file made is removed
    // and its folder synced): the record goes.
    void End();
    // The made file is held (locked) by this process: the record stands
    // until LockOnlyNotesReleased is called with a descriptor of that file.
    void Hold();
    bool Standing() const { return m_Fd >= 0; }

    // The held file open as fd is let go (kept as the job's notes, or its
    // removal synced): its record goes. Nothing for a file no record holds.
    static void LockOnlyNotesReleased(int fd);
    // The held file open as fd is let go, its removal not known to be on
    // disk: its record stays for the next recovery, which removes the file
    // should it still stand.
    static void LockOnlyNotesLeft(int fd);

private:
    std::string m_Record;
    std::vector<std::string> m_Paths, m_Spares; // the files to make, and their names of ours
    size_t m_Next = 0;                          // the next one to make
    bool m_Left = false;                        // a file made may stand: End leaves the record
    int m_Fd = -1;
    dev_t m_Device = 0;
    ino_t m_Inode = 0;
    bool m_Made = false;
};
