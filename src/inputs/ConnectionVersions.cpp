/*
 * Turns stored connection records of earlier layouts into current CConnection objects. Each old
 * layout has a Read that decodes its bytes at fixed offsets and an UpgradeConnection that copies
 * the values into a current object and a small struct of kind-specific fields.
 * LoadTIFFConnectionVersions lists the TIFF layouts newest first; TryLayouts opens the file for
 * one layout at a time, and TryLayout reads, converts, checks and inserts its records. The
 * caller's hooks make the object, apply the kind's fields, say which IDs are taken and insert the
 * result. Record 0 decides whether a layout fits, and the first layout that loads or fails ends
 * the search.
 */
#include "inputs/ConnectionVersions.h"

#include "database/DataBase.h"
#include "database/RecordIO.h"
#include "inputs/ConnectionManager.h"
#include "inputs/ConnectionRecord.h"

#include <memory>
#include <type_traits>
#include <new>
#include <vector>

namespace {

// Upper bound on the records read from one layout, so the loop in TryLayout ends even if reads
// keep succeeding.
constexpr int kMostRecords = 32768;

// Units of dots and lines take inches, centimetres and millimetres only.
int32_t DotUnits(int32_t units) { return units == 0 || units == 1 || units == 3 ? units : 0; }

// The length must match exactly before a field is decoded, so a record of another layout's length
// is refused at once. When a field cannot be read, the object may already be partly filled; on
// false the caller has to drop it, as Convert does.
template <class Read>
bool ReadRecord(uint8_t const* record, int size, int expected, Read read)
{
    if (record == nullptr || size != expected)
        return false;
    CRecordReader r(record, size);
    CConnectionFieldReader io(r, record, size);
    read(io);
    return io.Good();
}

} // namespace

// ---- Bases ----------------------------------------------------------------------------------------------------

bool CConnectionV15::Read(uint8_t const* record, int size)
{
    // The stored record is four bytes shorter than ConnectionSize(). For the TIFF kind the loader
    // passes 580 bytes, which is where its last field ends (576 + 4).
    return ReadRecord(record, size, ConnectionSize() - 4, [&](CConnectionFieldReader& io) {
        io.U32(0, m_KindCode);
        io.I32(4, m_Reserved);
        io.I32(8, m_JobNameEncoding);
        io.I32(12, m_ID);
        io.Text(16, 32, m_Name);
        io.Text(48, 256, m_ImagePath);
        io.Bool(304, m_IsValid);
        io.Bool(305, m_Selected);
        // The only unit field of this layout; FromV15 derives the page, dot and line units from
        // it. It ends at 312, where the kind's own fields begin.
        io.I32(308, m_Units);
        KindFields(io);
    });
}

// The second path moves the flags from 304 to 560, and the single unit becomes three. The common
// part therefore ends at 576, the first offset the kinds may use.
bool CConnectionV20::Read(uint8_t const* record, int size)
{
    return ReadRecord(record, size, ConnectionSize() - 4, [&](CConnectionFieldReader& io) {
        io.U32(0, m_KindCode);
        io.I32(4, m_Reserved);
        io.I32(8, m_JobNameEncoding);
        io.I32(12, m_ID);
        io.Text(16, 32, m_Name);
        io.Text(48, 256, m_ImagePath);
        io.Text(304, 256, m_BackupPath);
        io.Bool(560, m_IsValid);
        io.Bool(561, m_Backup);
        io.Bool(562, m_Selected);
        io.I32(564, m_PageUnits);
        io.I32(568, m_DotsUnits);
        io.I32(572, m_LineUnits);
        KindFields(io);
    });
}

bool CConnectionV30::Read(uint8_t const* record, int size)
{
    namespace L = ConnectionLayout;
    return ReadRecord(record, size, ConnectionSize() - 4, [&](CConnectionFieldReader& io) {
        io.U32(L::kKindCode, m_KindCode);
        // The current job goes into m_Reserved, the member the older layouts fill from offset 4,
        // so that CommonFields can serve all three bases.
        io.I32(L::kCurrentJob, m_Reserved);
        io.I32(L::kJobNameEncoding, m_JobNameEncoding);
        io.I32(L::kID, m_ID);
        io.Text(L::kName, L::kNameSize, m_Name);
        io.Text(L::kBack, L::kBackSize, m_Back);
        io.Text(L::kImagePath, L::kPathSize, m_ImagePath);
        io.Text(L::kBackupPath, L::kPathSize, m_BackupPath);
        io.Bool(L::kScanDirectories, m_ScanDirectories);
        io.Bool(L::kMoveFilesOutput, m_MoveFilesOutput);
        io.Bool(L::kDeleteDirectoriesOutput, m_DeleteDirectoriesOutput);
        io.Bool(L::kValid, m_IsValid);
        io.Bool(L::kBackup, m_Backup);
        io.Bool(L::kSelected, m_Selected);
        io.I32(L::kPageUnits, m_PageUnits);
        io.I32(L::kDotsUnits, m_DotsUnits);
        io.I32(L::kLineUnits, m_LineUnits);
        KindFields(io);
    });
}

// ---- RIP ------------------------------------------------------------------------------------------------------

bool CRIPConnectionV10::Read(uint8_t const* record, int size)
{
    // This layout has a fixed record size of its own and no KindFields step: the machine name sits
    // in the middle of the common fields.
    return ReadRecord(record, size, kRecordSize, [&](CConnectionFieldReader& io) {
        // Four integers at offsets 0, 4, 8 and 12. The upgrade takes word 1 as the current job and
        // word 2 as the job name encoding.
        for (int i = 0; i < 4; ++i)
            io.I32(4 * i, m_Words[i]);
        io.Text(16, 32, m_RIPName);
        io.Text(48, 256, m_ImagePath);
        io.Text(304, 32, m_MachineName);
        io.Bool(336, m_IsValidConnection);
        io.Bool(337, m_Selected);
        io.I32(340, m_Units);
    });
}

void CRIPConnectionV15::KindFields(CConnectionFieldReader& io)
{
    io.Text(312, 32, m_MachineName);
    io.U8(344, m_Flag);
}

void CRIPConnectionV20::KindFields(CConnectionFieldReader& io)
{
    io.Text(576, 32, m_MachineName);
    io.U8(608, m_Flag);
}

void CRIPConnectionV21::KindFields(CConnectionFieldReader& io)
{
    // The port takes the place where 2.0 has the machine name and pushes the later fields on by
    // four bytes: the name from 576 to 580, the flag from 608 to 612.
    io.I32(576, m_RIPPort);
    io.Text(580, 32, m_MachineName);
    io.U8(612, m_Flag);
}

// ---- TIFF -----------------------------------------------------------------------------------------------------

void CTIFFConnectionV15::KindFields(CConnectionFieldReader& io)
{
    io.Text(312, 256, m_OutputPath);
    io.I32(568, m_FilterID);
    io.I32(572, m_StableTime);
    io.I32(576, m_JobNameTag);
}

void CTIFFConnectionV20::KindFields(CConnectionFieldReader& io)
{
    io.Bool(576, m_Output);
    // The text follows the one-byte flag directly, at an odd offset. It ends at 833, and three
    // padding bytes bring the next integer to 836.
    io.Text(577, 256, m_OutputPath);
    io.I32(836, m_FilterID);
    io.I32(840, m_StableTime);
    io.I32(844, m_JobNameTag);
}

// The same fields in the same order as 2.0, each 40 bytes further on (576 to 616, 836 to 876).
void CTIFFConnectionV30::KindFields(CConnectionFieldReader& io)
{
    io.Bool(616, m_Output);
    io.Text(617, 256, m_OutputPath);
    io.I32(876, m_FilterID);
    io.I32(880, m_StableTime);
    io.I32(884, m_JobNameTag);
}

void CSTDConnectionV31::LoadFields(CConnectionFieldReader& io)
{
    CConnection::LoadFields(io);
    io.Bool(616, m_Output);
    io.Text(617, 256, m_OutputPath);
    // The stable time comes first here and the filter ID follows at 880; 3.0 has these two the
    // other way round. Reading one layout as the other would swap the values without any error.
    io.I32(876, m_StableTime);
}

// Must name the same offsets as LoadFields above, since a byte not named here is stored as zero.
void CSTDConnectionV31::StoreFields(CConnectionFieldWriter& io) const
{
    CConnection::StoreFields(io);
    io.Bool(616, m_Output);
    io.Text(617, 256, m_OutputPath);
    io.I32(876, m_StableTime);
}

// Each level loads its base's fields first and then adds its own, which end at 888, the record
// size the loader uses for this layout.
void CTIFFConnectionV31::LoadFields(CConnectionFieldReader& io)
{
    CSTDConnectionV31::LoadFields(io);
    io.I32(880, m_FilterID);
    io.I32(884, m_JobNameTag);
}

void CTIFFConnectionV31::StoreFields(CConnectionFieldWriter& io) const
{
    CSTDConnectionV31::StoreFields(io);
    io.I32(880, m_FilterID);
    io.I32(884, m_JobNameTag);
}

// ---- Conversion ---------------------------------------------------------------------------------------------

namespace {

// The fields every layout has, in the order of the current record.
template <class Old>
void CommonFields(Old const& old, CConnection* current)
{
    // Reserved() holds the word at offset 4, which the current record treats as the current job.
    current->SetCurrentJob(old.Reserved());
    current->SetJobNameEncoding(old.JobNameEncoding());
    current->SetID(old.ID());
    current->SetName(old.Name());
    current->SetImagePath(old.ImagePath());
    current->SetValid(old.IsValid());
    current->Select(old.Selected());
}

void FromV15(CConnectionV15 const& old, CConnection* current)
{
    CommonFields(old, current);
    current->SetBackupPath("");
    current->SetBackup(false);
    current->SetPageUnits(old.Units());
    current->SetDotsUnits(DotUnits(old.Units()));
    current->SetLineUnits(DotUnits(old.Units()));
}

// The three units are stored separately here and are copied as they are, without the DotUnits
// mapping.
void FromV20(CConnectionV20 const& old, CConnection* current)
{
    CommonFields(old, current);
    current->SetBackupPath(old.BackupPath());
    current->SetBackup(old.Backup());
    current->SetPageUnits(old.PageUnits());
    current->SetDotsUnits(old.DotsUnits());
    current->SetLineUnits(old.LineUnits());
}

// Only this step sets the back text and the three directory flags. After an upgrade from 1.5 or
// 2.0 they keep whatever the new object was made with.
template <class Old>
void FromV30(Old const& old, CConnection* current)
{
    CommonFields(old, current);
    current->SetBack(old.Back());
    current->SetBackupPath(old.BackupPath());
    current->SetScanDirectories(old.ScanDirectories());
    current->SetMoveFilesOutput(old.MoveFilesOutput());
    current->SetDeleteDirectoriesOutput(old.DeleteDirectoriesOutput());
    current->SetBackup(old.Backup());
    current->SetPageUnits(old.PageUnits());
    current->SetDotsUnits(old.DotsUnits());
    current->SetLineUnits(old.LineUnits());
}

// The output flag is a parameter because 1.5 records have none; their upgrade passes false, yet
// the output path is still handed on.
template <class Old>
void TIFFFields(Old const& old, bool output, STIFFUpgradeFields* fields)
{
    fields->Output = output;
    fields->OutputPath = old.OutputPath();
    fields->StableTime = old.StableTime();
    fields->FilterID = old.FilterID();
    fields->JobNameTag = old.JobNameTag();
}

} // namespace

void UpgradeConnection(CRIPConnectionV10 const& old, CConnection* current, SRIPUpgradeFields* fields)
{
    current->SetCurrentJob(old.Word(1));
    current->SetJobNameEncoding(old.Word(2));
    current->SetID(old.ID());
    current->SetName(old.RIPName());
    current->SetImagePath(old.ImagePath());
    current->SetBackupPath("");
    current->SetValid(old.IsValidConnection());
    current->SetBackup(false);
    current->Select(old.Selected());
    current->SetPageUnits(old.Units());
    current->SetDotsUnits(0);
    current->SetLineUnits(0);
    *fields = SRIPUpgradeFields{};
    fields->MachineName = old.MachineName();
}

void UpgradeConnection(CRIPConnectionV15 const& old, CConnection* current, SRIPUpgradeFields* fields)
{
    FromV15(old, current);
    *fields = SRIPUpgradeFields{};
    fields->MachineName = old.MachineName();
}

void UpgradeConnection(CRIPConnectionV20 const& old, CConnection* current, SRIPUpgradeFields* fields)
{
    FromV20(old, current);
    *fields = SRIPUpgradeFields{};
    fields->MachineName = old.MachineName();
}

void UpgradeConnection(CRIPConnectionV21 const& old, CConnection* current, SRIPUpgradeFields* fields)
{
    FromV20(old, current);
    *fields = SRIPUpgradeFields{};
    // Tells the receiver of the fields that RIPPort came from the record. The other RIP upgrades
    // leave both members at their defaults.
    fields->HasPort = true;
    fields->RIPPort = old.RIPPort();
    fields->MachineName = old.MachineName();
}

void UpgradeConnection(CTIFFConnectionV15 const& old, CConnection* current, STIFFUpgradeFields* fields)
{
    FromV15(old, current);
    TIFFFields(old, false, fields);
}

void UpgradeConnection(CTIFFConnectionV20 const& old, CConnection* current, STIFFUpgradeFields* fields)
{
    FromV20(old, current);
    TIFFFields(old, old.Output(), fields);
}

void UpgradeConnection(CTIFFConnectionV30 const& old, CConnection* current, STIFFUpgradeFields* fields)
{
    FromV30(old, current);
    TIFFFields(old, old.Output(), fields);
}

// Copied field by field instead of through FromV30, because the job is read with CurrentJob()
// here, not Reserved().
void UpgradeConnection(CTIFFConnectionV31 const& old, CConnection* current, STIFFUpgradeFields* fields)
{
    // As 3.0, but the record is a current one: the word at 612 (ClDnUnits)
    // is not taken.
    current->SetCurrentJob(old.CurrentJob());
    current->SetJobNameEncoding(old.JobNameEncoding());
    current->SetID(old.ID());
    current->SetName(old.Name());
    current->SetBack(old.Back());
    current->SetImagePath(old.ImagePath());
    current->SetBackupPath(old.BackupPath());
    current->SetScanDirectories(old.ScanDirectories());
    current->SetMoveFilesOutput(old.MoveFilesOutput());
    current->SetDeleteDirectoriesOutput(old.DeleteDirectoriesOutput());
    current->SetValid(old.IsValid());
    current->SetBackup(old.Backup());
    current->Select(old.Selected());
    current->SetPageUnits(old.PageUnits());
    current->SetDotsUnits(old.DotsUnits());
    current->SetLineUnits(old.LineUnits());
    TIFFFields(old, old.Output(), fields);
}

// ---- Loading ------------------------------------------------------------------------------------------------

namespace {

// One layout of a file: its records read in turn; each one converted and
// inserted. read(i, record) reads record i into the buffer; convert turns
// the buffer into a new input (null: the record is not of the layout).
struct SLayout {
    // Both the length of the read buffer and the record length that the layout's Read insists on.
    int size;
    std::function<bool(int, uint8_t*)> read;
    // The caller owns the returned object.
    std::function<CConnection*(uint8_t const*, int index)> convert;
};

// kUpgradeNothing means no record was taken and an older layout may be tried; kUpgradeFailed means
// an insertion was refused.
ConnectionUpgrade_Type TryLayout(SLayout const& layout, std::function<bool(int)> const& used,
                                 std::function<bool(CConnection const*)> const& insert)
{
    std::vector<uint8_t> record;
    try {
        record.resize(size_t(layout.size));
    } catch (std::bad_alloc const&) {
        return kUpgradeNothing;
    }
    bool loaded = false;
    std::vector<int> given; // identifiers kept so far
    for (int i = 0; i < kMostRecords; ++i) {
        // The first record that does not read is taken as the end of the list, not as an error.
        if (!layout.read(i, record.data()))
            break;
        std::unique_ptr<CConnection> c(layout.convert(record.data(), i));
        if (c == nullptr) {
            // A refused record 0 gives up the whole layout before anything is inserted; a later
            // one is merely skipped.
            if (i == 0)
                break; // record 0 decides the layout
            continue;
        }
        // Unlike a failed conversion, bad data in record 0 does not end the layout. If every
        // record fails here, the result is kUpgradeNothing.
        if (!c->ValidData())
            continue;
        // The stored valid flag is replaced by a fresh check.
        c->SetValid(c->VerifyData());
        // The stored identifier when it is free; else a new one.
        int id = c->ID();
        bool taken = id < 0 || used(id);
        // Catches duplicates within the file itself. With stored IDs 4, 4, 7 and none in use, the
        // first keeps 4, the second gets -1 and the third keeps 7.
        for (int g : given)
            taken = taken || g == id;
        // An ID of -1 asks for a new one; CConnectionManager::InsertConnection hands it out for
        // any ID below 0.
        c->SetID(taken ? -1 : id);
        // Records inserted before the failure are not taken back here, so the caller must deal
        // with a partly filled list.
        if (!insert(c.get()))
            return kUpgradeFailed;
        if (!taken)
            given.push_back(id);
        loaded = true;
    }
    return loaded ? kUpgradeLoaded : kUpgradeNothing;
}

// Runs the layouts newest first, each inside its own read bracket of the file.
template <class Hooks>
ConnectionUpgrade_Type TryLayouts(CDataBaseBase* db, std::vector<std::pair<std::string, SLayout>> const& layouts,
                                  Hooks const& hooks)
{
    for (auto const& [file, layout] : layouts) {
        if (!db->Open(db->MakeSysPath(file.c_str())))
            continue;
        ConnectionUpgrade_Type result = TryLayout(layout, hooks.used, hooks.insert);
        // Closed before the result is looked at, so that the bracket ends on every outcome and the
        // next layout can open the file again.
        db->Close(false);
        // A failure stops the search too; otherwise an older layout could add its records to a
        // partly filled list.
        if (result != kUpgradeNothing)
            return result;
    }
    return kUpgradeNothing;
}

template <class Old, class Fields, class Hooks>
CConnection* Convert(uint8_t const* record, int size, Hooks const& hooks)
{
    Old old;
    // Decoding comes before hooks.make, so a refused record never creates a connection.
    if (!old.Read(record, size))
        return nullptr;
    // Held by a unique_ptr until the end, so the object is freed if a later step throws.
    std::unique_ptr<CConnection> current(hooks.make());
    if (current == nullptr)
        return nullptr;
    Fields fields;
    UpgradeConnection(old, current.get(), &fields);
    // Runs after the common fields are set, so the hook can already rely on them.
    hooks.apply(current.get(), fields);
    return current.release();
}

// Needs at least four readable bytes; the code is at offset 0 in all the layouts tried.
uint32_t KindCodeOf(uint8_t const* record) { return CRecordReader(record, 4).GetU32(0); }

} // namespace

// Returns the stored ID when no listed connection has it, else -1. With IDs 1 and 2 listed, 5
// stays 5 and 2 becomes -1. The default connection at index -1 is not compared.
int KeptConnectionID(CConnectionManager& manager, int kind, int storedID)
{
    if (storedID < 0)
        return -1;
    for (int i = 0; i < manager.NumberConnections(kind); ++i)
        if (manager.GetConnection(i, kind)->ID() == storedID)
            return -1;
    return storedID;
}

ConnectionUpgrade_Type LoadTIFFConnectionVersions(CDataBaseBase* db, char const* kindName,
                                                  STIFFUpgradeHooks const& hooks)
{
    // All four hooks are needed by the steps below, so a missing one ends the load before the file
    // is opened.
    if (db == nullptr || kindName == nullptr || !hooks.make || !hooks.apply || !hooks.used || !hooks.insert)
        return kUpgradeNothing;
    std::string const file = std::string(kindName) + kConnectionFile;
    // The pointer argument is null and never followed; it only carries the old class into the
    // lambda as a type.
    auto kindLayout = [&](auto* type, int size, uint32_t kindCode) {
        using Old = std::remove_pointer_t<decltype(type)>;
        SLayout layout;
        layout.size = size;
        // kindName is captured as a pointer and the hooks by reference, which holds because the
        // layouts live no longer than this call.
        layout.read = [db, kindName, size](int i, uint8_t* record) {
            return db->ReadConnection(record, size, kindName, i);
        };
        // Record 0 must carry the layout's kind code; later records are
        // taken on their length.
        layout.convert = [&hooks, size, kindCode](uint8_t const* record, int index) -> CConnection* {
            if (index == 0 && KindCodeOf(record) != kindCode)
                return nullptr;
            return Convert<Old, STIFFUpgradeFields>(record, size, hooks);
        };
        return layout;
    };
    // All four entries name the same file. 3.1 and 3.0 records are both 888 bytes long, so only
    // the kind code of record 0 tells them apart; the other two also differ in length.
    std::vector<std::pair<std::string, SLayout>> layouts = {
        {file, kindLayout(static_cast<CTIFFConnectionV31*>(nullptr), 888, CTIFFConnectionV31::kKindCode)},
        {file, kindLayout(static_cast<CTIFFConnectionV30*>(nullptr), 888, CTIFFConnectionV30::kKindCode)},
        {file, kindLayout(static_cast<CTIFFConnectionV20*>(nullptr), 848, 0x54430002u)},
        {file, kindLayout(static_cast<CTIFFConnectionV15*>(nullptr), 580, 0x54430001u)},
    };
    return TryLayouts(db, layouts, hooks);
}
