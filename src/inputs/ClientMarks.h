// Who owns the list entries that client inputs make in a shared input list.
//
// An entry a remote client made lives only as long as the instance that made
// it. Its owner keeps a mark beside the kind's connection file, one file per
// entry (kind folder + "QVClientInputs/" + eight hex digits of the ID +
// ".lock"), and holds an open-file-description write lock on it for as long
// as the entry exists. The kernel drops that lock when the owner dies however
// it dies, so a mark nobody holds is the sign of an entry whose owner is gone:
// the next instance that looks removes the entry and then the mark. A list
// entry without a mark is a configured input and is never taken for a
// client's.
//
// A mark is made complete and locked before it appears under its name (a
// temporary beside it is locked and then renamed into place), so a mark is
// never seen unheld while its owner lives. Nothing here follows a symbolic
// link: the folder is shared.
#pragma once

#include <map>
#include <string>
#include <vector>

class CClientMarks {
public:
    CClientMarks() = default;
    // Closes the held marks without removing them: entries still listed are
    // then an ended instance's, for the next instance to remove.
    ~CClientMarks();
    CClientMarks(CClientMarks const&) = delete;
    CClientMarks& operator=(CClientMarks const&) = delete;

    // The POSIX folder of the kind's marks ("" until set: nothing is marked).
    void SetFolder(std::string const& posixFolder) { m_Folder = posixFolder; }
    std::string const& Folder() const { return m_Folder; }

    // Makes and holds the mark of entry id (the folder is made when
    // missing); true when it is held now, also when it was already. A mark
    // of that ID already in the folder is never replaced: false, with taken
    // set, and the caller gives its entry another ID.
    bool Take(int id, bool* taken = nullptr);
    bool Holds(int id) const { return m_Held.count(id) != 0; }
    std::vector<int> HeldIDs() const
    {
        std::vector<int> ids;
        for (auto const& held : m_Held)
            ids.push_back(held.first);
        return ids;
    }
    // Removes the mark of an entry this instance no longer has and lets go.
    void Release(int id);
    // Lets go of a mark without removing it (as if this instance ended).
    void Abandon(int id);

    // Marks in the folder that nobody holds (their owner is gone), taken
    // into this object's keeping so that no other instance removes the same
    // entries meanwhile. Finish with RemoveClaimed once the entries are off
    // the list (or ReleaseClaimed to leave them).
    std::vector<int> ClaimOrphans();
    void RemoveClaimed();
    void ReleaseClaimed();

    std::string MarkPath(int id) const;

private:
    std::string m_Folder;
    std::map<int, int> m_Held;    // ID -> descriptor holding the lock
    std::map<int, int> m_Claimed; // orphaned marks held for their removal
};
