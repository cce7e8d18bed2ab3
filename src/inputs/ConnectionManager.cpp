/*
 * Keeps one kind's list of inputs in memory and in step with a connection file that several
 * running instances share. Loading remembers, per ID, the record as stored and the record this
 * instance made of it; this baseline lets a save tell changes made here from changes made
 * elsewhere. A save reads the file again, merges it with the list, and writes on condition that
 * the file's generation is still the one read, otherwise it starts over. Marks tie inputs made for
 * remote clients to the instance that made them, so entries whose owner is gone can be removed.
 * Removing or relocating an input also deletes the files kept under its ID.
 */
#include "inputs/ConnectionManager.h"

#include "database/DataBase.h"
#include "database/InputServices.h"
#include "database/Records.h"
#include "database/Sites.h"
#include "database/Users.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/InputPaths.h"
#include "platform/Volumes.h"
#include "inputs/ThumbnailFolder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <set>

namespace {

// Record identifiers of the store are 16-bit: the list cannot be longer.
constexpr int kMaxStoredConnections = 32768;

bool FolderPresent(std::string const& path)
{
    std::string copy = path;
    return FolderExists(copy.data());
}

// Rounds of read, apply and write before a save gives up on a file that
// other instances keep changing.
constexpr int kCommitAttempts = 64;

// What a record says about its input, without the fields that change by
// merely using it here (current job, valid, selected): a difference in these
// is no change of the input, and no conflict either.
std::vector<uint8_t> Content(std::vector<uint8_t> rec, bool withoutID = false)
{
    // A field is cleared only where the record is long enough to hold it: the current job, 4 bytes
    // at offset 4, needs a record of at least 8 bytes.
    auto clear = [&](int offset, int size) {
        if (rec.size() >= size_t(offset + size))
            std::memset(rec.data() + offset, 0, size_t(size));
    };
    clear(ConnectionLayout::kCurrentJob, 4);
    clear(ConnectionLayout::kValid, 1);
    clear(ConnectionLayout::kSelected, 1);
    // Used when two instances may have stored the same input under different IDs.
    if (withoutID)
        clear(ConnectionLayout::kID, 4);
    return rec;
}

// Deletes a file when it is there; false only when it is there and stays.
bool DeleteIfPresent(std::string const& path)
{
    if (!FileExists(path.c_str()))
        return true;
    return DeletePath(path.c_str());
}

} // namespace

CConnectionManager::CConnectionManager() = default;

CConnectionManager::~CConnectionManager() = default;

int CConnectionManager::Init(CDataBaseBase* db, CUserManager* users, CSiteManager* sites,
                             CDiskGarbageCollectorBase* diskCache, int /*count*/, CConnectionManager** /*managers*/,
                             bool load)
{
    // The pointers are set before loading, because loading can run a save that removes ownerless
    // entries, and that save uses the store, the users, the sites and the disk cache.
    m_DataBase = db;
    m_Users = users;
    m_Sites = sites;
    m_DiskCache = diskCache;
    if (load) {
        LoadConnections();
        ConfigureDefaultConnection();
        ConfigureSampleConnection();
    }
    return NumberConnections(kConnectionAll);
}

bool CConnectionManager::Save(int /*kind*/) { return WriteConnections(); }

int CConnectionManager::NewConnectionID()
{
    // The counter can stand one past INT_MAX: after an entry with ID 2147483647 it is 2147483648,
    // and from then on -1 reports that no ID is left.
    if (m_NextID > INT_MAX)
        return -1;
    return static_cast<int>(m_NextID++);
}

// Puts a clone into the list, so the caller keeps its own object and does not see an ID assigned
// here. Index -1 sets the default, 0 to count inserts before that place, and count itself appends.
bool CConnectionManager::InsertConnection(int index, CConnection const* connection, int kind)
{
    if (connection == nullptr || kind != ConnectionType() || connection->ConnectionType() != ConnectionType())
        return false;
    int count = NumberConnections(kConnectionAll);
    if (index != -1 && (index < 0 || index > count))
        return false;
    std::unique_ptr<CConnection> copy(connection->clone());
    if (copy == nullptr)
        return false;
    int id = connection->ID();
    if (id < 0) {
        id = NewConnectionID();
        if (id < 0)
            return false;
    } else if (id >= m_NextID) {
        // Keeps the counter above the IDs in use: inserting ID 7 while the counter stands at 5
        // moves it to 8.
        m_NextID = static_cast<long long>(id) + 1;
    }
    copy->SetID(id);
    if (index == -1) {
        m_HasDefault = true;
        m_Default = std::move(copy);
        return true;
    }
    // When the list cannot grow, the allocation fails before an entry is moved, so the list stays
    // as it was and the copy is freed.
    try {
        m_Connections.insert(m_Connections.begin() + index, std::move(copy));
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

CConnection* CConnectionManager::GetConnection(int index, int /*kind*/)
{
    if (index >= 0 && index < NumberConnections(kConnectionAll))
        return m_Connections[static_cast<size_t>(index)].get();
    if (index == -1 && m_Default != nullptr)
        return m_Default.get();
    // An index outside the list, such as 5 in a list of 3, yields the kind's template and not
    // null; callers here use the result without a null check.
    return DefaultConnection(kConnectionAll);
}

bool CConnectionManager::LocationChanged(int index, CConnection const* connection)
{
    if (connection == nullptr)
        return false;
    CConnection const* at = GetConnection(index, ConnectionType());
    // Comparing through std::string compares the text and not the pointers. A new name or unit is
    // no change of location, so the files made from the folder's contents stay usable.
    return std::string(at->ImagePath()) != connection->ImagePath() ||
           at->ScanDirectories() != connection->ScanDirectories();
}

bool CConnectionManager::ReplaceConnection(int index, CConnection const* connection, int /*kind*/)
{
    if (connection == nullptr || connection->ConnectionType() != ConnectionType())
        return false;
    bool listed = index >= 0 && index < NumberConnections(kConnectionAll);
    CConnection* old = GetConnection(index, ConnectionType());
    std::unique_ptr<CConnection> copy(connection->clone());
    if (copy == nullptr)
        return false;
    // The replacement keeps the old ID, because cache, page setups and access lists are found by
    // it, and a save matches entries by it.
    copy->SetID(old->ID());
    // Only a stored input has files; the kind's template has none.
    bool stored = listed || (index == -1 && m_Default != nullptr);
    // Must come before the assignments below: they free the object that old points to, and
    // LocationChanged has to compare with the entry still in place.
    if (stored && LocationChanged(index, connection)) {
        DeleteConnectionFiles(old);
        DeleteCacheFolder(old);
    }
    if (listed)
        m_Connections[static_cast<size_t>(index)] = std::move(copy);
    else
        m_Default = std::move(copy);
    return true;
}

bool CConnectionManager::DeleteConnection(int index, int /*kind*/)
{
    // The baseline entry of the deleted input is kept here. By it the next save recognises the
    // missing ID as deleted by this instance; without it the stored record would pass for another
    // instance's entry and stay in the file.
    if (index >= 0 && index < NumberConnections(kConnectionAll)) {
        CConnection* connection = m_Connections[static_cast<size_t>(index)].get();
        DeleteConnectionFiles(connection);
        DeleteCacheFolder(connection);
        m_Connections.erase(m_Connections.begin() + index);
        return true;
    }
    if (index == -1 && m_Default != nullptr) {
        if (m_DataBase != nullptr && ConnectionName() != nullptr)
            m_DataBase->DeleteJobCache(ConnectionName(), m_Default->ID());
        DeleteConnectionFiles(m_Default.get());
        DeleteCacheFolder(m_Default.get());
        m_HasDefault = false;
        return true;
    }
    return false;
}

void CConnectionManager::DeleteCacheFolder(CConnection const* connection)
{
    if (m_DiskCache != nullptr && ConnectionName() != nullptr)
        m_DiskCache->DeleteConnectionFiles(ConnectionName(), connection->ID());
}

// Empties the list in memory alone; the default input and the files of the entries are not
// touched.
void CConnectionManager::DeleteAllConnections() { m_Connections.clear(); }

bool CConnectionManager::LoadConnections()
{
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return false;
    // This can run a complete save, which opens and closes the connection file itself, so it comes
    // before the Open below.
    RemoveOrphanedClientEntries();
    CConnection const* model = DefaultConnection(kConnectionAll);
    int size = model->ConnectionSize() - 4;
    if (size < kConnectionBaseRecordSize)
        return false;
    std::vector<uint8_t> rec;
    try {
        rec.resize(static_cast<size_t>(size));
    } catch (std::bad_alloc const&) {
        return false;
    }
    // One bracket for the whole list, so every record comes from one version
    // of the file even when another program replaces it meanwhile.
    std::string file = std::string(ConnectionName()) + kConnectionFile;
    if (!m_DataBase->Open(m_DataBase->MakeSysPath(file.c_str())))
        return false;
    bool loaded = false;
    bool failed = false;
    for (int i = 0; i < kMaxStoredConnections; ++i) {
        // The first index that cannot be read ends the list.
        if (!m_DataBase->ReadConnection(rec.data(), size, ConnectionName(), i))
            break;
        std::unique_ptr<CConnection> connection(model->create());
        if (connection == nullptr) {
            failed = true;
            break;
        }
        connection->SetFromRecord(rec.data(), size);
        // A record out of range is skipped and gets no baseline. A later save therefore treats it
        // like another instance's entry and writes it back byte for byte.
        if (!connection->ValidData())
            continue;
        // The stored flag may be out of date, since folders come and go, so it is worked out again
        // from the folders as they are now.
        connection->SetValid(connection->VerifyData());
        if (!InsertConnection(NumberConnections(kConnectionAll), connection.get(), connection->ConnectionType())) {
            failed = true;
            break;
        }
        // What a later save compares with: what was stored, and what this
        // instance made of it.
        try {
            // The two forms can differ. If the stored valid byte is 1 and the folder is now
            // missing, the second form has 0 there; keeping both stops that difference from
            // counting as a change made here.
            m_Baseline[connection->ID()] = SBaseline{rec, connection->Record()};
        } catch (std::bad_alloc const&) {
            failed = true;
            break;
        }
        loaded = true;
    }
    // Failures leave the loop by break and not by return, so the file is closed before the list is
    // dropped.
    m_DataBase->Close(false);
    if (failed) {
        DeleteAllConnections();
        return false;
    }
    return loaded;
}

void CConnectionManager::PrepareMarks()
{
    // The folder is set once. If the path cannot be converted it stays empty, and the next call
    // tries again.
    if (!m_Marks.Folder().empty() || m_DataBase == nullptr || ConnectionName() == nullptr)
        return;
    std::string const hfs = std::string(m_DataBase->GetSysSpace()) + ConnectionName() + ":QVClientInputs:";
    std::string posix;
    if (PlatformHFSToPOSIX(hfs.c_str(), &posix)) {
        // Trailing slashes go, so "/a/b//" becomes "/a/b", but a lone "/" is kept.
        while (posix.size() > 1 && posix.back() == '/')
            posix.pop_back();
        m_Marks.SetFolder(posix);
    }
}

void CConnectionManager::RemoveOrphanedClientEntries()
{
    PrepareMarks();
    // A save with nothing of this instance's own to make removes them.
    if (!m_Marks.ClaimOrphans().empty())
        WriteConnections();
    // Gives up claims that are still held, for instance after a failed save, so that they do not
    // outlast this call.
    m_Marks.ReleaseClaimed();
}

// Reads the whole file and its generation within one opening, so the two belong together.
// WriteConnections hands this generation back when it writes, which is how a change made in
// between is noticed. A false result means the records must not be used, as they may be
// incomplete.
bool CConnectionManager::ReadStored(std::vector<std::vector<uint8_t>>* records, SDataGeneration* generation)
{
    records->clear();
    *generation = SDataGeneration();
    int const size = DefaultConnection(kConnectionAll)->ConnectionSize() - 4;
    std::string const file = std::string(ConnectionName()) + kConnectionFile;
    if (size < kConnectionBaseRecordSize || !m_DataBase->Open(m_DataBase->MakeSysPath(file.c_str())))
        return false;
    bool ok = m_DataBase->Generation(generation);
    try {
        std::vector<uint8_t> rec(static_cast<size_t>(size));
        for (int i = 0; ok && i < kMaxStoredConnections; ++i) {
            if (!m_DataBase->ReadConnection(rec.data(), size, ConnectionName(), i))
                break;
            records->push_back(rec);
        }
    } catch (std::bad_alloc const&) {
        ok = false;
    }
    m_DataBase->Close(false);
    return ok;
}

int CConnectionManager::RecordID(std::vector<uint8_t> const& rec) const
{
    int32_t id = -1;
    // A record too short to hold an ID gives -1. The bytes are copied because a byte buffer
    // promises no alignment for an int.
    if (rec.size() >= size_t(ConnectionLayout::kID + 4))
        std::memcpy(&id, rec.data() + ConnectionLayout::kID, 4); // the record's own byte order
    return id;
}

// Replaces a list entry with its stored version but keeps what belongs to this instance:
// selection, current job and the client mark. If the object cannot be made, the old entry and its
// baseline both stay.
void CConnectionManager::TakeStored(size_t index, std::vector<uint8_t> const& rec)
{
    CConnection const* old = m_Connections[index].get();
    std::unique_ptr<CConnection> fresh(old->create());
    if (fresh == nullptr || !fresh->SetFromRecord(rec.data(), static_cast<int>(rec.size())))
        return;
    fresh->SetValid(fresh->VerifyData());
    fresh->Select(old->Selected());
    fresh->SetCurrentJob(old->CurrentJob());
    fresh->SetClientMade(old->ClientMade());
    // Taken after the local values are set, so they are part of the second form; otherwise the
    // next save would see the selection or current job as changed here. The assignment below frees
    // old.
    m_Baseline[fresh->ID()] = SBaseline{rec, fresh->Record()};
    m_Connections[index] = std::move(fresh);
}

bool CConnectionManager::ClearConnections()
{
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return true;
    // Without a baseline the entries still in the list count as new, so the next save writes them
    // again.
    m_Baseline.clear();
    return m_DataBase->DeleteConnectionFile(ConnectionName());
}

// Merges the list into the shared file in rounds. Each round reads the file, sorts the stored
// records by comparing file, baseline and list, adds the entries new here, and writes the result
// if something changed. The list's contents and the baseline are brought up to date after a
// successful round or a conflict; new IDs can be given before that. On false, m_LastSaveError
// holds the reason.
bool CConnectionManager::WriteConnections()
{
    m_LastSaveError = kSaveOK;
    // A manager without a store or without a folder name has nothing to save, which counts as
    // success.
    if (m_DataBase == nullptr || ConnectionName() == nullptr)
        return true;
    int const count = NumberConnections(kConnectionAll);
    if (count > kMaxStoredConnections) {
        m_LastSaveError = kSaveFailed;
        return false;
    }
    PrepareMarks();
    std::string const file = std::string(ConnectionName()) + kConnectionFile;
    std::set<int> orphans;
    bool claimed = false;
    std::vector<int> newMarks; // taken by this save
    // Undoes what this save holds outside the list: marks it took for new client entries, and
    // claims on ownerless ones. Returns after the claiming step go through here, except the
    // successful one, which settles the marks itself.
    auto fail = [&](int error) {
        for (int id : newMarks)
            m_Marks.Release(id);
        if (claimed)
            m_Marks.ReleaseClaimed();
        m_LastSaveError = error;
        return false;
    };

    try {
        // Records and decisions are built anew in each round, while claims, marks taken and IDs
        // already changed carry over to the next.
        for (int attempt = 0; attempt < kCommitAttempts; ++attempt) {
            std::vector<std::vector<uint8_t>> stored;
            SDataGeneration generation;
            if (!ReadStored(&stored, &generation))
                return fail(kSaveFailed);
            // Entries whose owner is gone (claimed now, so no other instance
            // removes them at the same time).
            if (!claimed) {
                for (int id : m_Marks.ClaimOrphans())
                    orphans.insert(id);
                claimed = true;
            }

            std::map<int, size_t> mine; // ID -> place in this list
            std::vector<std::vector<uint8_t>> records(static_cast<size_t>(count));
            for (int i = 0; i < count; ++i) {
                records[size_t(i)] = m_Connections[size_t(i)]->Record();
                // An empty record means the kind's size is too small for the base fields; the save
                // stops before anything is written.
                if (records[size_t(i)].empty())
                    return fail(kSaveFailed);
                mine[m_Connections[size_t(i)]->ID()] = size_t(i);
            }

            std::vector<std::vector<uint8_t>> out;
            std::set<int> storedIDs;
            std::vector<int> conflicts;             // refused: changed on both sides
            std::vector<int> goneElsewhere;         // deleted by another instance
            std::vector<std::pair<size_t, std::vector<uint8_t>>> changedElsewhere;
            std::vector<std::vector<uint8_t>> removedOrphans;
            bool changed = false;

            // Stored records are handled in file order, and those that stay keep that order in
            // out.
            for (auto const& rec : stored) {
                int const id = RecordID(rec);
                storedIDs.insert(id);
                auto const base = m_Baseline.find(id);
                auto const here = mine.find(id);
                // Tested first, so an ownerless entry goes even when this instance has loaded it
                // and holds a baseline for it.
                if (orphans.count(id) != 0) {
                    removedOrphans.push_back(rec);
                    changed = true;
                    continue;
                }
                if (base == m_Baseline.end()) {
                    out.push_back(rec); // another instance's entry
                    continue;
                }
                // Tells whether the file's entry is still what this instance last saw there, apart
                // from the current job, valid and selected fields.
                bool const sameThere = Content(rec) == Content(base->second.stored);
                if (here == mine.end()) {
                    // Deleted here: refused when it was replaced there.
                    if (sameThere) {
                        changed = true;
                    } else {
                        conflicts.push_back(id);
                        out.push_back(rec);
                    }
                    continue;
                }
                std::vector<uint8_t> const& now = records[here->second];
                // Example: the name was A when read and is B here. If the file still has A, B is
                // written; if the file now has C, the ID becomes a conflict and C stays.
                if (Content(now) != Content(base->second.mine)) {
                    // Replaced here: refused when it was replaced there too.
                    if (sameThere) {
                        out.push_back(now);
                        changed = true;
                    } else {
                        conflicts.push_back(id);
                        out.push_back(rec);
                    }
                    continue;
                }
                if (!sameThere) {
                    // Unchanged here, replaced there: this list takes it.
                    changedElsewhere.emplace_back(here->second, rec);
                    out.push_back(rec);
                } else if (now != rec && now != base->second.mine) {
                    // Only the selection or the current job changed here.
                    out.push_back(now);
                    changed = true;
                } else {
                    out.push_back(rec);
                }
            }
            // The loop above saw only IDs that are in the file. Here come the baseline entries
            // that have vanished from it, which means another instance deleted them.
            for (auto const& base : m_Baseline) {
                if (storedIDs.count(base.first) != 0)
                    continue;
                auto const here = mine.find(base.first);
                if (here == mine.end())
                    continue; // deleted on both sides
                if (Content(records[here->second]) != Content(base.second.mine))
                    conflicts.push_back(base.first); // changed here, deleted there
                else
                    goneElsewhere.push_back(base.first);
            }

            // A client entry new here whose name another instance's entry
            // has (made since this list was read): refused, as on one
            // workstation, where a client input replaces only its own.
            for (int i = 0; i < count; ++i) {
                CConnection const* connection = m_Connections[size_t(i)].get();
                if (!connection->ClientMade() || m_Baseline.count(connection->ID()) != 0)
                    continue;
                for (auto const& rec : stored) {
                    int const id = RecordID(rec);
                    bool const deletedHere = m_Baseline.count(id) != 0 && mine.count(id) == 0;
                    // (Its ID says nothing: another instance may have given
                    // the same one to an entry of its own.)
                    if (orphans.count(id) != 0 || deletedHere)
                        continue;
                    std::unique_ptr<CConnection> there(DefaultConnection(kConnectionAll)->create());
                    if (there != nullptr && there->SetFromRecord(rec.data(), static_cast<int>(rec.size())) &&
                        std::strcmp(there->Name(), connection->Name()) == 0)
                        return fail(kSaveNameTaken);
                }
            }

            // Entries new here, in this list's order, after the stored ones.
            int highest = -1;
            // The highest ID in the file or the list, so that the next one is free in both. With
            // 0, 1, 4 stored and 0, 1, 2 listed it is 4, and a new ID would be 5.
            for (int id : storedIDs)
                highest = std::max(highest, id);
            for (int i = 0; i < count; ++i)
                highest = std::max(highest, m_Connections[size_t(i)]->ID());
            for (int i = 0; i < count; ++i) {
                CConnection* connection = m_Connections[size_t(i)].get();
                int const id = connection->ID();
                // Entries with a baseline were settled in the loops above.
                if (m_Baseline.count(id) != 0)
                    continue;
                // A reference into records: the ID is part of the record, so after each SetID the
                // record is built again, or the old ID would be written.
                std::vector<uint8_t>& rec = records[size_t(i)];
                if (!connection->ClientMade()) {
                    // The same input stored meanwhile by another instance
                    // (both made the automatic one, or upgraded the same
                    // file) is that entry, not a second one.
                    bool same = false;
                    for (auto const& there : stored) {
                        int const thereID = RecordID(there);
                        // A stored entry qualifies if it has the same ID or is unknown here, in
                        // neither the baseline nor the list. This keeps a new input from being
                        // merged with an entry this instance already holds under another ID.
                        if ((thereID == id || (m_Baseline.count(thereID) == 0 && mine.count(thereID) == 0)) &&
                            Content(there, true) == Content(rec, true)) {
                            connection->SetID(thereID);
                            rec = connection->Record();
                            same = true;
                            break;
                        }
                    }
                    // The stored record is already in out from the first loop, so adding this one
                    // would store the input twice.
                    if (same)
                        continue;
                }
                // Example: both instances gave out ID 3 and the other saved first. With 3 as the
                // highest, this entry becomes 4 and the counter moves to at least 5. IDs of
                // ownerless entries are avoided as well, because the files under those IDs are
                // deleted after the write.
                if (storedIDs.count(id) != 0 || orphans.count(id) != 0) {
                    // The ID was taken by another instance meanwhile.
                    if (highest >= INT_MAX)
                        return fail(kSaveFailed);
                    connection->SetID(++highest);
                    m_NextID = std::max<long long>(m_NextID, static_cast<long long>(highest) + 1);
                    rec = connection->Record();
                }
                if (connection->ClientMade() && !m_Marks.Holds(connection->ID())) {
                    // A mark of that ID is another instance's entry, saved
                    // or about to be: this one takes the next ID.
                    bool taken = false;
                    while (!m_Marks.Take(connection->ID(), &taken)) {
                        // A refusal for a reason other than the ID being taken would not be cured
                        // by another ID, so the save ends.
                        if (!taken || highest >= INT_MAX)
                            return fail(kSaveFailed);
                        connection->SetID(++highest);
                        m_NextID = std::max<long long>(m_NextID, static_cast<long long>(highest) + 1);
                        rec = connection->Record();
                    }
                    // Remembered so that a failing save can release it; marks held from earlier
                    // saves are not in this list.
                    newMarks.push_back(connection->ID());
                }
                out.push_back(rec);
                changed = true;
            }

            if (!conflicts.empty()) {
                // Nothing is written; the entries concerned are read again.
                std::set<int> const refused(conflicts.begin(), conflicts.end());
                // Taking the stored version also renews its baseline, so a repeated change
                // compares with what is in the file now and does not meet the same conflict again.
                // Changes to other entries stay in the list for the next save.
                for (auto const& rec : stored) {
                    auto const here = mine.find(RecordID(rec));
                    if (here != mine.end() && refused.count(here->first) != 0)
                        TakeStored(here->second, rec);
                }
                for (auto const& rec : stored) {
                    // Deleted here, replaced there: it comes back.
                    int const id = RecordID(rec);
                    if (refused.count(id) != 0 && mine.count(id) == 0) {
                        std::unique_ptr<CConnection> back(DefaultConnection(kConnectionAll)->create());
                        if (back == nullptr || !back->SetFromRecord(rec.data(), static_cast<int>(rec.size())))
                            continue;
                        back->SetValid(back->VerifyData());
                        m_Baseline[id] = SBaseline{rec, back->Record()};
                        m_Connections.push_back(std::move(back));
                    }
                }
                for (int id : conflicts) {
                    if (storedIDs.count(id) != 0)
                        continue;
                    // Deleted there: goes here too.
                    m_Baseline.erase(id);
                    for (size_t i = 0; i < m_Connections.size(); ++i) {
                        if (m_Connections[i]->ID() == id) {
                            m_Connections.erase(m_Connections.begin() + long(i));
                            break;
                        }
                    }
                }
                // Called before the dialog, so marks and claims are not held while the operator
                // reads the message. Its false result is not needed here.
                fail(kSaveConflict);
                CWarningDialog::DisplayWarning(
                    TranslateMessage("An input was changed or deleted on another workstation; it has been read "
                                     "again. Make your change again."));
                return false;
            }

            bool written = true;
            // When nothing changed the file is left alone, but the list and the baseline are still
            // brought up to date below.
            if (changed) {
                if (out.empty()) {
                    // A list without entries is stored as no file. The generation goes along, as
                    // it does for a rewrite.
                    written = m_DataBase->DeleteConnectionFile(ConnectionName(), &generation);
                } else {
                    if (!m_DataBase->RewriteSysFile(file.c_str(), &generation))
                        return fail(kSaveFailed);
                    // The place in out becomes the record number, so the numbers run from 0
                    // without gaps and loading, which stops at the first unreadable one, reaches
                    // them all.
                    for (size_t i = 0; i < out.size() && written; ++i)
                        written = m_DataBase->WriteConnection(out[i].data(), static_cast<int>(out[i].size()),
                                                              ConnectionName(), static_cast<int>(i));
                    if (!written) {
                        m_DataBase->Close(true);
                        return fail(kSaveFailed);
                    }
                    written = m_DataBase->Close(false);
                }
                if (!written) {
                    // Another instance got in between reading and writing. The merge was made from
                    // old records, so it is thrown away and done again from the file as it is now.
                    if (m_DataBase->LastError() == kDataChangedElsewhere)
                        continue; // read, apply and write again
                    return fail(kSaveFailed);
                }
            }

            // Written: this is now what the entries were last seen as.
            for (auto const& change : changedElsewhere)
                TakeStored(change.first, change.second);
            // Points into out, which is not changed any more, so the pointers stay valid.
            std::map<int, std::vector<uint8_t> const*> writtenByID;
            for (auto const& rec : out)
                writtenByID[RecordID(rec)] = &rec;
            std::vector<int> dropped(goneElsewhere);
            for (auto const& rec : removedOrphans)
                dropped.push_back(RecordID(rec));
            // Runs after the stored versions were taken over above: those use places in the list
            // noted at the start of the round, and an erase shifts the places behind it.
            for (int id : dropped) {
                for (size_t i = 0; i < m_Connections.size(); ++i) {
                    if (m_Connections[i]->ID() == id) {
                        m_Connections.erase(m_Connections.begin() + long(i));
                        break;
                    }
                }
            }
            // Rebuilt from the list alone. Other instances' entries get no baseline, so the next
            // save passes them through again, and IDs deleted here are forgotten now that the file
            // no longer has them.
            m_Baseline.clear();
            std::set<int> listed;
            for (auto const& connection : m_Connections) {
                int const id = connection->ID();
                listed.insert(id);
                auto const at = writtenByID.find(id);
                if (at != writtenByID.end())
                    m_Baseline[id] = SBaseline{*at->second, connection->Record()};
            }
            // Marks of entries this list no longer has.
            std::vector<int> released;
            for (auto const& held : m_Marks.HeldIDs())
                if (listed.count(held) == 0)
                    released.push_back(held);
            // The IDs were gathered first, so the walk over the held marks is finished before one
            // is released.
            for (int id : released)
                m_Marks.Release(id);
            // The files of the entries whose owner is gone, then their marks.
            for (auto const& rec : removedOrphans) {
                // The entry need not be in this list, so an object is made from the removed record
                // to supply the ID. This happens after the write, so a failed save does not take
                // the files of an entry that is still stored.
                std::unique_ptr<CConnection> gone(DefaultConnection(kConnectionAll)->create());
                if (gone != nullptr && gone->SetFromRecord(rec.data(), static_cast<int>(rec.size()))) {
                    DeleteConnectionFiles(gone.get());
                    DeleteCacheFolder(gone.get());
                }
            }
            // Comes last, so the claims still stand while the files are being deleted.
            m_Marks.RemoveClaimed();
            return true;
        }
    } catch (std::bad_alloc const&) {
        return fail(kSaveFailed);
    }
    // Reached when the file was changed by others in each of the 64 rounds.
    return fail(kSaveFailed);
}

// Deletes what is stored under the input's ID: its page setup list, each user's job cache and
// thumbnails, and each site's access list. A failure does not stop the rest; it makes the result
// false. The connection record itself is left to WriteConnections.
bool CConnectionManager::DeleteConnectionFiles(CConnection const* connection)
{
    if (m_DataBase == nullptr || connection == nullptr || ConnectionName() == nullptr)
        return true;
    char const* kind = ConnectionName();
    int id = connection->ID();
    std::string sys = m_DataBase->GetSysSpace();
    bool ok = DeleteIfPresent(PageSetupListPath(sys, kind, id));
    if (m_Users != nullptr) {
        for (int u = 0; u < m_Users->NumberUsers(); ++u) {
            CUser const* user = m_Users->GetUser(u);
            if (user == nullptr)
                continue;
            std::string space = UserSpacePath(sys, user->GetID());
            // The deletion stands left of && so that it runs even when ok is already false; the
            // other way round, one failure would skip the remaining files.
            ok = DeleteIfPresent(UserJobCachePath(space, kind, id)) && ok;
            std::string thumbnails = UserThumbnailFolder(space, kind, id);
            // A folder kept for the operator's own items is no failure.
            bool leftover = false;
            // False counts as a failure only if the folder exists, could not be deleted and
            // leftover was not set.
            if (FolderPresent(thumbnails) && !DeleteThumbnailFolder(thumbnails.c_str(), &leftover) && !leftover)
                ok = false;
        }
    }
    if (m_Sites != nullptr) {
        for (int s = 0; s < m_Sites->NumberSites(); ++s) {
            CSite const* site = m_Sites->GetSite(s);
            if (site != nullptr)
                ok = DeleteIfPresent(SiteAccessListPath(sys, kind, site->GetID(), id)) && ok;
        }
    }
    return ok;
}
