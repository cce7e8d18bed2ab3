// Moving and copying the files of one job to another folder, so that the job
// is never split: each file goes in two steps (to the destination's ".tmp"
// name, then to its final name, which replaces a file the operator agreed to
// replace), and a job that cannot finish is put back the way it came, last
// file first.
//
//     CJobTransfer transfer(ExtensionMakesUnique());
//     transfer.Add(p, s, source, destination, false);   // every file, in order
//     ... questions (nothing has changed yet) ...
//     transfer.NeedFolder(target);                      // made by MakeFolders
//     for (size_t i = 0; i < transfer.Count(); ++i)
//         if (!transfer.Transfer(i, progress, &step)) { warn; transfer.Undo(&stranded); ... }
//
// A move across file systems copies and then removes the source; when the
// source cannot be removed the copy is removed again, so a file is never left
// under two names. Paths are HFS paths.
#pragma once

#include <string>
#include <vector>

class CCoreHelperBase;

class CJobTransfer {
public:
    enum Place_Type { kAtSource, kAtTemporary, kAtDestination };
    enum Step_Type { kStepNone, kStepTemporary, kStepRename };

    struct SFile {
        int page = -1;
        int sep = -1;
        std::string source;
        std::string temporary;
        std::string destination;
        bool copy = false;     // the source stays where it is
        bool replaces = false; // a file stood at the destination when the job was planned
        Place_Type place = kAtSource;
    };

    // keepExtension: the kind's ExtensionMakesUnique, the ".tmp" names' rule.
    explicit CJobTransfer(bool keepExtension);

    // Plans a file (nothing happens on disk).
    void Add(int page, int sep, std::string source, std::string destination, bool copy);
    size_t Count() const { return m_Files.size(); }
    SFile const& File(size_t i) const { return m_Files[i]; }
    // The first planned file whose destination (or another planned file's)
    // is the same as file i's, or -1.
    int SameDestination(size_t i) const;

    // Folders the destinations need, made (with their parents) by MakeFolders
    // in the order given; those it made are removed again by Undo when empty.
    void NeedFolder(std::string folder);
    // False with the folder that could not be made.
    bool MakeFolders(std::string* failed);

    // Moves or copies file i to its temporary name, then to its destination.
    // False with the step that failed; the file is then back at its source
    // (a copy's temporary removed) unless *stranded says it stayed under its
    // temporary name.
    bool Transfer(size_t i, CCoreHelperBase* progress, Step_Type* failed, bool* stranded);
    // Puts back every file handled so far, last first: moved files to their
    // sources, copies removed (a copy that replaced an older file stays, the
    // newer of the two). False with the path of the first file that stays
    // where it is; the others are still put back.
    bool Undo(std::string* stranded);

    // The ".tmp" name of a path with the kind's rule.
    static std::string TemporaryPath(std::string const& path, bool keepExtension);
    // A file name's page-setup sub-folder ("Proof:" of "Proof:Job.tif"), ""
    // without one; and the name without it.
    static std::string SubFolderOf(char const* fileName);
    static std::string WithoutSubFolder(char const* fileName);

private:
    std::vector<SFile> m_Files;
    std::vector<std::string> m_Needed;
    std::vector<std::string> m_Made;
    bool m_Keep;
};

// Moves a file and leaves it under one name: true when it is at to. When a
// move across file systems copied it but could not remove the source, the
// copy goes again (keepArrival false) or, first tried, the source does
// (keepArrival true).
bool MoveWholeFile(std::string const& from, std::string const& to, CCoreHelperBase* progress, bool keepArrival);

// Removes a folder that holds nothing but a Finder's ".DS_Store"; anything
// else in it keeps it (and the ".DS_Store").
bool RemoveEmptyFolder(std::string const& folder);
