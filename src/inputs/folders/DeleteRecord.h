// The record of a delete: which files of a job it removes (its pages' files
// and, when the job goes whole, its notes), which files that stay get their
// page's new separation count, and which page-setup folders go once empty.
//
// It is written and synced in the folder of records before the first file
// goes, each file named with which file it is then (its identity and its
// status change), and held under its lock while the delete runs; each file
// removed is written down right after it went; it goes once every removal
// and rewrite it covers is on disk. A delete cut short (the program killed,
// the power cut) is completed by the next recovery: it removes each file
// only while it is still the one the record found there, unchanged (a
// rewrite in place that kept the file's size and times included), gives each
// file that stays its count, and tells where each file it did not remove
// stands (another workstation's decision moved it, or another file took its
// name). While such a record waits (a folder it names is a link), its job is
// held. Paths are HFS paths.
//
//     CDeleteRecord record("Brochure");
//     record.Deletes(folder + "Brochure 1 M.qvt");
//     record.Recounts(folder + "Brochure 1 C.qvt", 3);
//     if (!record.Begin(at)) { tell transfer_records::RecordRefusal(); delete nothing; }
//     ... the removals and rewrites, each folder synced ...
//     record.End(everySynced);
#pragma once

#include <string>
#include <vector>

namespace transfer_records {
class CFolderLayer;
}

class CDeleteRecord {
public:
    explicit CDeleteRecord(std::string job) : m_Job(std::move(job)) {}
    // A record neither ended nor kept goes with its lock: the next recovery
    // completes what it names.
    ~CDeleteRecord();
    CDeleteRecord(CDeleteRecord const&) = delete;
    CDeleteRecord& operator=(CDeleteRecord const&) = delete;

    // Planned before Begin (nothing happens on disk).
    void Deletes(std::string path, bool notes = false);
    void Recounts(std::string path, int count);
    void EmptiesFolder(std::string folder);

    // Reads which file each name holds now (through the layer) and writes
    // the record, synced, folder and all. False (nothing may go) when it
    // cannot be written: RecordRefusal says why.
    bool Begin(transfer_records::CFolderLayer const& at);
    bool Begun() const { return m_Fd >= 0; }
    std::string const& Record() const { return m_Record; }

    // The file at path (one it Deletes) is gone with the delete: written
    // down and synced right after its removal, so that a recovery tells a
    // file gone with the delete from one gone elsewhere once the delete was
    // cut short (told as not found, never as deleted: cut between the two,
    // a file of its own is told so too). False when it could not be written.
    bool Removed(std::string const& path);

    // The delete is over. synced: every removal and rewrite it covers is on
    // disk, and the record goes; else it stays, its lock let go, for the
    // next recovery to finish (which finds what went gone and syncs it).
    void End(bool synced);

private:
    struct SFile {
        std::string path;
        bool notes = false;
        int count = -1; // a file that stays: its new separation count
    };
    std::string m_Job;
    std::vector<SFile> m_Files;
    std::vector<std::string> m_Folders;
    std::string m_Record;
    int m_Fd = -1;
};
