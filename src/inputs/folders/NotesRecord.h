// The record of a job's notes file made only to lock the job, or of the
// empty files an output makes only to reserve their names.
//
// The record comes first, so that no such file ever stands without one: a
// crash at any moment leaves either nothing, or a record (with or without
// the file) by which the next recovery removes the file while it is still
// that file, empty and held by nobody; never one another made at its name.
//
//     CNotesRecord record;
//     if (!record.Write(path)) { tell the operator transfer_records::RecordRefusal(); make nothing; }
//     int fd = -1;
//     int const err = at.CreateNew(path, &fd, O_RDWR);   // O_EXCL, through the folder layer
//     if (err == 0) record.Made(fd);   // "I" + its device and inode
//     else record.End();               // EEXIST: the job's own notes, not ours to remove
//     ... lock the file ...
//     record.Hold();                   // stands until LockOnlyNotesReleased(a descriptor of the file)
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

class CNotesRecord {
public:
    CNotesRecord() = default;
    // A record neither ended nor handed to Hold stays for the recovery to
    // settle (its lock goes with this process).
    ~CNotesRecord();
    CNotesRecord(CNotesRecord const&) = delete;
    CNotesRecord& operator=(CNotesRecord const&) = delete;

    // Writes and syncs the record of a notes file about to be made at path
    // (HFS): "N", the path, no device or inode yet. False when it cannot be
    // written: the file is then not made (RecordRefusal says why).
    bool Write(std::string const& path);
    // The same for several files, made in the order given, each followed by
    // its Made before the next is made.
    bool Write(std::vector<std::string> const& paths);
    // The file is made (the next one the record names), open as fd: its
    // device and inode are appended to the record ("I"). False when that
    // line could not be added (the record still names the path).
    bool Made(int fd);
    // Nothing of ours was made (the name was taken, the create failed): the
    // record goes at once.
    void End();
    // The made file is held (locked) by this process: the record stands
    // until LockOnlyNotesReleased is called with a descriptor of that file.
    void Hold();
    bool Standing() const { return m_Fd >= 0; }

    // The held file open as fd is let go (removed, or kept as the job's
    // notes): its record goes. Nothing for a file no record holds.
    static void LockOnlyNotesReleased(int fd);

private:
    std::string m_Record;
    int m_Fd = -1;
    dev_t m_Device = 0;
    ino_t m_Inode = 0;
    bool m_Made = false;
};
