/*
 * Turns the options of one user into a fixed-size record and back, and decides what each stored or
 * edited value must satisfy before it is used. Loading starts from defaults and tries the newest
 * layout first; an older layout is read into the common field set, passed up through the
 * converters one version at a time and merged field by field, with a text file as the last resort.
 * Templated field lists describe the 432-byte layouts for reading and for writing, while the
 * 312-byte ones are read through offset tables. Validation of an edited copy finishes its checks,
 * then moves the disk cache and saves the record last.
 */
#include "database/Options.h"

#include "database/DataBase.h"
#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Format.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"

#include <climits>
#include <cstring>

namespace {

// Longest part of the options file that is read; the buffer is one byte larger to hold the
// terminator.
constexpr int kOptionsFileMax = 8191;

// True when a stored text field holds its terminator.
bool TextFits(CRecordReader const& r, int offset, int width)
{
    // Scans the raw field, so a path that fills all its bytes without a zero is told apart from
    // one that ends inside it.
    for (int i = 0; i < width; ++i) {
        if (r.GetU8(offset + i) == 0)
            return true;
    }
    return false;
}

// The fields at the same place in versions 4 and 5.
template <class IO, class F>
void CommonFieldsV4V5(IO& io, F& f)
{
    // The io object decides the direction: the same list loads a record or stores one, so an
    // offset changed here moves for both and stops matching records already written.
    io.I32(8, f.tag);
    io.I32(12, f.totalMemory);
    io.I32(16, f.usedMemory);
    io.I32(20, f.freeMemory);
    io.Text(24, kWorkSpaceSize, f.workSpace);
    io.I32(280, f.freeDiskSpace);
    io.I32(284, f.workDiskSpace);
    io.I32(288, f.pageUnits);
    io.I32(292, f.dotsUnits);
    io.I32(296, f.lineUnits);
    io.I32(300, f.clDnUnits);
    io.Bool(304, f.automaticRefresh);
    io.I32(308, f.refreshInterval);
    io.Bool(312, f.autoRefreshEnabled);
    io.I32(320, f.alertInterval);
    io.I32(324, f.defaultView);
    io.Bool(328, f.extendedViews);
    io.I32(332, f.customFit);
    io.I32(336, f.downSampleMode);
    io.I32(344, f.customFactor);
    io.Bool(348, f.downSampleOnIdle);
    io.Bool(349, f.downSampleIdleAsView);
    io.Text(350, kMonitorProfileSize, f.monitorProfile);
    io.I32(416, f.renderIntent);
    io.I32(420, f.colorMethod);
    io.I32(424, f.standardObserver);
}

// Versions 5 and 4 differ in the flag bytes: version 4 has no HideBackupJobs,
// so its last two flags sit one byte earlier.
template <class IO, class F>
void Fields432(IO& io, F& f, bool version5)
{
    CommonFieldsV4V5(io, f);
    io.Bool(313, f.alertNewJobs);
    io.Bool(314, f.hideOutputJobs);
    // In version 5, 315 is hideBackupJobs, 316 disableJobNotes and 317 alertOldJobs. In version 4
    // the offset does not advance, so 315 is disableJobNotes and 316 alertOldJobs.
    int at = 315;
    if (version5)
        io.Bool(at++, f.hideBackupJobs);
    io.Bool(at, f.disableJobNotes);
    io.Bool(at + 1, f.alertOldJobs);
}

// The 312-byte layouts differ only in where their fields lie.
struct SOldLayout {
    // Byte offsets into the record. memory is the first of three consecutive 32-bit values (total,
    // used, free), and a view of -1 means the layout has no such field.
    int tag, memory, path, freeDisk, reserve, mode, view, autoRefresh, interval, autoSwitch;
};
constexpr SOldLayout kLayoutV3 = {8, 12, 24, 280, 284, 288, 292, 296, 300, 304};
constexpr SOldLayout kLayoutV1 = {0, 4, 16, 272, 276, 280, -1, 292, 296, 300};

// Fills every field the layout has even when the tag is wrong, so the result must be checked
// before f is used.
bool ReadOldLayout(uint8_t const (&rec)[kOptionsV3RecordSize], SOldLayout const& at, int tag, SOptionsFields* f)
{
    CRecordReader r(rec, kOptionsV3RecordSize);
    *f = SOptionsFields();
    f->tag = r.GetI32(at.tag);
    f->totalMemory = r.GetI32(at.memory);
    f->usedMemory = r.GetI32(at.memory + 4);
    f->freeMemory = r.GetI32(at.memory + 8);
    // Tested on the record itself, before the text is extracted; Apply ignores a path that did not
    // fit.
    f->workSpaceFits = TextFits(r, at.path, kWorkSpaceSize);
    r.GetText(at.path, kWorkSpaceSize, f->workSpace, kWorkSpaceSize);
    f->freeDiskSpace = r.GetI32(at.freeDisk);
    f->workDiskSpace = r.GetI32(at.reserve);
    f->downSampleMode = r.GetI32(at.mode);
    // Without a stored view the field keeps the default of 1 set by the reset above.
    if (at.view >= 0)
        f->defaultView = r.GetI32(at.view);
    f->automaticRefresh = r.GetBool(at.autoRefresh);
    f->refreshInterval = r.GetI32(at.interval);
    f->autoRefreshEnabled = r.GetBool(at.autoSwitch);
    return f->tag == tag;
}

// Reads a 432-byte layout through its field list; the tag decides.
template <class List>
bool ReadLayout432(uint8_t const (&rec)[kOptionsRecordSize], SOptionsFields* f, List list, int tag)
{
    *f = SOptionsFields();
    // Fields absent from the list keep their defaults, because f was reset first. As with the
    // older layouts, f is filled even when the tag does not match.
    LoadFields(rec, *f, list);
    f->workSpaceFits = TextFits(CRecordReader(rec, kOptionsRecordSize), 24, kWorkSpaceSize);
    return f->tag == tag;
}

bool IsPageUnit(int32_t v) { return v >= 0 && v <= 4; }
bool IsLengthUnit(int32_t v) { return v == 0 || v == 1 || v == 3; }
bool IsReadOutUnit(int32_t v) { return v == 5 || v == 6; }
// Mode 5 does not exist, so a plain 1 to 6 range would let it through.
bool IsDownSampleMode(int32_t v) { return (v >= 1 && v <= 4) || v == 6; }

long long FreeMegabytes(char const* path)
{
    // Bytes to whole megabytes, rounded down: 1,572,864 bytes give 1.
    return static_cast<long long>(GetVolumeFreeSpace(path) / 1048576ULL);
}

int ClampToInt(long long v)
{
    // Limits instead of wrapping: 3,000,000 MB is 3,072,000,000 KB, which is above INT_MAX and
    // becomes 2,147,483,647.
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

bool Warn(char const* text)
{
    // The constant false result lets a check show its message and fail in one return statement.
    CWarningDialog::DisplayWarning(TranslateMessage(text));
    return false;
}

} // namespace

// ---- Older layouts ---------------------------------------------------------------

bool COptionsManagerV4::FromRecord(uint8_t const (&rec)[kOptionsRecordSize])
{
    // The false flag selects the version 4 flag offsets; hideBackupJobs is then never read and
    // stays false.
    return ReadLayout432(rec, &fields, [](auto& io, auto& f) { Fields432(io, f, false); }, kOptionsTagV4);
}

bool COptionsManagerV3::FromRecord(uint8_t const (&rec)[kOptionsV3RecordSize])
{
    return ReadOldLayout(rec, kLayoutV3, kOptionsTagV3, &fields);
}

COptionsManagerV4 COptionsManagerV3::ToV4() const
{
    // Version 3 holds only the fields read above; the rest keep the defaults
    // of a new object.
    COptionsManagerV4 v4;
    v4.fields = fields;
    // The copied tag still names version 3, so it is set again to match the type that now holds
    // the fields.
    v4.fields.tag = kOptionsTagV4;
    return v4;
}

bool COptionsManagerV1_V2::FromRecord(uint8_t const (&rec)[kOptionsV1RecordSize])
{
    return ReadOldLayout(rec, kLayoutV1, kOptionsTagV1, &fields);
}

COptionsManagerV3 COptionsManagerV1_V2::ToV3() const
{
    COptionsManagerV3 v3;
    v3.fields = fields;
    v3.fields.tag = kOptionsTagV3;
    return v3;
}

// ---- COptionsManager ----------------------------------------------------------------

COptionsManager::COptionsManager()
{
    // Must come first: it builds the workspace path that is created below.
    ResetToDefaults();
    char folder[kWorkSpaceSize];
    std::memcpy(folder, m.workSpace, sizeof folder);
    CreateFolder(folder); // a failure shows later, when the options are checked
}

COptionsManager::~COptionsManager() = default;

void COptionsManager::ResetToDefaults()
{
    // Built aside and assigned at the end, because the session values and figures still have to be
    // read from the old m.
    SOptionsFields fresh;
    // Run-time values that belong to the session, not to a user.
    fresh.totalMemory = m.totalMemory;
    fresh.usedMemory = m.usedMemory;
    fresh.freeMemory = m.freeMemory;
    fresh.freeDiskSpace = m.freeDiskSpace;
    fresh.autoRefreshEnabled = m.autoRefreshEnabled;
    char const* root = GetApplicationFolder(0);
    size_t len = std::strlen(root);
    // The strict comparison leaves room for the terminator: the suffix has 10 characters, so a
    // root of up to 245 fits in 256 bytes. A longer root leaves the workspace path empty.
    if (len + std::strlen("WorkSpace:") < sizeof fresh.workSpace) {
        std::memcpy(fresh.workSpace, root, len);
        // sizeof counts the terminator of the literal, so this copy also ends the string.
        std::memcpy(fresh.workSpace + len, "WorkSpace:", sizeof "WorkSpace:");
    }
    m = fresh;
}

void COptionsManager::SetWorkSpace(char const* path)
{
    CopyStringField(m.workSpace, path, kWorkSpaceSize);
}

bool COptionsManager::SetMonitorProfile(char const* name)
{
    // A null or overlong name is refused and the previous profile stays.
    if (name == nullptr || std::strlen(name) > 62)
        return false;
    CopyStringField(m.monitorProfile, name, kMonitorProfileSize);
    return true;
}

void COptionsManager::Init(CDataBase* db, CDiskGarbageCollectorBase* diskCache)
{
    // The links are set before Load, which reads through m_DataBase. The figures come last, since
    // free disk space is measured on the workspace that Load settled on, replacing any stored
    // value.
    m_DataBase = db;
    m_DiskCache = diskCache;
    Load();
    UpdateFigures();
}

bool COptionsManager::FieldsFromRecord(uint8_t const (&rec)[kOptionsRecordSize], SOptionsFields* out)
{
    return ReadLayout432(rec, out, [](auto& io, auto& f) { Fields432(io, f, true); }, kOptionsTagV5);
}

void COptionsManager::FieldsToRecord(SOptionsFields const& fields, uint8_t (&rec)[kOptionsRecordSize])
{
    // The database and disk-cache links (4 and 428) stay 0.
    StoreFields(rec, fields, [](auto& io, auto& r) { Fields432(io, r, true); });
}

void COptionsManager::ToRecord(uint8_t (&rec)[kOptionsRecordSize]) const
{
    // Works on a copy so that the record is tagged version 5 whatever m.tag holds, without
    // changing the object.
    SOptionsFields f = m;
    f.tag = kOptionsTagV5;
    FieldsToRecord(f, rec);
}

// A field that fails its test keeps the value already in m, which after Load's reset is the
// default. The memory figures and autoRefreshEnabled are not taken from the record, as they belong
// to the session.
void COptionsManager::Apply(SOptionsFields const& r)
{
    // The path needs a terminator, at least one character and a folder that exists now; a
    // workspace deleted or unmounted since the save falls back to the current one.
    if (r.workSpaceFits && r.workSpace[0] != 0) {
        char path[kWorkSpaceSize];
        std::memcpy(path, r.workSpace, sizeof path);
        if (FolderExists(path))
            std::memcpy(m.workSpace, r.workSpace, sizeof m.workSpace);
    }
    if (r.freeDiskSpace > 0)
        m.freeDiskSpace = r.freeDiskSpace;
    if (r.workDiskSpace > 0)
        m.workDiskSpace = r.workDiskSpace;
    if (IsPageUnit(r.pageUnits))
        m.pageUnits = r.pageUnits;
    if (IsLengthUnit(r.dotsUnits))
        m.dotsUnits = r.dotsUnits;
    if (IsLengthUnit(r.lineUnits))
        m.lineUnits = r.lineUnits;
    if (IsReadOutUnit(r.clDnUnits))
        m.clDnUnits = r.clDnUnits;
    if (r.refreshInterval >= 0)
        m.refreshInterval = r.refreshInterval;
    if (r.alertInterval >= 0)
        m.alertInterval = r.alertInterval;
    if (r.customFit >= 0)
        m.customFit = r.customFit;
    if (r.customFactor >= 0)
        m.customFactor = r.customFactor;
    if (r.defaultView >= 1 && r.defaultView <= 3)
        m.defaultView = r.defaultView;
    if (IsDownSampleMode(r.downSampleMode))
        m.downSampleMode = r.downSampleMode;
    if (r.renderIntent == 0 || r.renderIntent == 1)
        m.renderIntent = r.renderIntent;
    if (r.standardObserver == 0 || r.standardObserver == 1)
        m.standardObserver = r.standardObserver;
    if (r.colorMethod >= 0 && r.colorMethod <= 6)
        m.colorMethod = r.colorMethod;
    // Flags have no invalid value to test. Those an older layout lacks hold the defaults of
    // SOptionsFields, so copying them changes nothing after a reset.
    m.automaticRefresh = r.automaticRefresh;
    m.alertNewJobs = r.alertNewJobs;
    m.hideOutputJobs = r.hideOutputJobs;
    m.hideBackupJobs = r.hideBackupJobs;
    m.disableJobNotes = r.disableJobNotes;
    m.alertOldJobs = r.alertOldJobs;
    m.extendedViews = r.extendedViews;
    m.downSampleOnIdle = r.downSampleOnIdle;
    m.downSampleIdleAsView = r.downSampleIdleAsView;
    std::memcpy(m.monitorProfile, r.monitorProfile, sizeof m.monitorProfile);
}

bool COptionsManager::Load()
{
    ResetToDefaults();
    if (m_DataBase != nullptr) {
        uint8_t rec[kOptionsRecordSize];
        SOptionsFields read;
        // Versions 5 and 4 have the same size, so one read serves both attempts and the tag tells
        // them apart. A failed attempt fills only its own field set, never m.
        if (m_DataBase->ReadOptions(rec)) {
            if (FieldsFromRecord(rec, &read)) {
                Apply(read);
                return true;
            }
            COptionsManagerV4 v4;
            if (v4.FromRecord(rec)) {
                Apply(v4.fields); // version 4 to 5: HideBackupJobs keeps its default
                return true;
            }
        }
        uint8_t rec312[kOptionsV3RecordSize];
        COptionsManagerV3 v3;
        // A layout counts only when the record was read and its tag matches; otherwise the next
        // older source is tried with the same buffer.
        if (m_DataBase->ReadOptionsV3(rec312) && v3.FromRecord(rec312)) {
            Apply(v3.ToV4().fields);
            return true;
        }
        COptionsManagerV1_V2 v1;
        bool old = m_DataBase->ReadOptionsOldP2(rec312) && v1.FromRecord(rec312);
        // The P1 source is tried only when P2 gave no usable record.
        if (!old)
            old = m_DataBase->ReadOptionsOldP1(rec312) && v1.FromRecord(rec312);
        if (old) {
            Apply(v1.ToV3().ToV4().fields);
            return true;
        }
    }
    // Reached without a database or when no stored layout was usable. A missing or unreadable file
    // leaves the defaults, so the result is true either way.
    ReadOptionsFile();
    return true;
}

void COptionsManager::ReadOptionsFile()
{
    char path[kWorkSpaceSize];
    char const* root = GetApplicationFolder(0);
    // sizeof includes the terminator: the name takes 10 bytes, so a root of up to 246 characters
    // passes.
    if (std::strlen(root) + sizeof kOptionsIniFile > sizeof path)
        return;
    FormatString(path, sizeof path, "%s%s", root, kOptionsIniFile);
    if (!FileExists(path))
        return;
    char text[kOptionsFileMax + 1];
    CFileIO file;
    if (!file.Open(path, kFileRead))
        return;
    int n = file.Read(text, kOptionsFileMax);
    file.Close();
    if (n <= 0)
        return;
    // n is between 1 and 8191 here, so the terminator falls inside the buffer; the searches below
    // work on text as a string.
    text[n] = 0;

    // Each lookup starts again at the top of the text, so sections and keys may come in any order.
    // It fails when the section, the key or a readable integer is missing, and callers test that
    // before they use v.
    auto lookup = [&](char const* section, char const* key, int* value) {
        unsigned char* cursor = reinterpret_cast<unsigned char*>(text);
        if (!FindIniSection(&cursor, section) || !FindIniKey(&cursor, key))
            return false;
        char* c = reinterpret_cast<char*>(cursor);
        return ReadIntegerToken(&c, value);
    };
    int v;
    // The reserve is taken only when it is below the free space of the current workspace;
    // otherwise the value in m stays.
    if (lookup("workspace", "allocated", &v) && v < FreeMegabytes(m.workSpace))
        m.workDiskSpace = v;
    if (lookup("downsample", "option", &v)) {
        // The file numbers the modes differently: option 1 selects mode 4, 2 and 3 keep their
        // numbers, and 4 selects mode 1. Entry 0 only fills the index, as the range test excludes
        // it.
        static const int kModes[] = {0, DS_Mode4, DS_Mode2, DS_Mode3, DS_Mode1};
        if (v >= 1 && v <= 4)
            m.downSampleMode = kModes[v];
    }
    // The custom view, 3, cannot be chosen from the file.
    if (lookup("defaultview", "option", &v) && (v == 1 || v == 2))
        m.defaultView = v;
}

void COptionsManager::UpdateFigures()
{
    // Memory is kept in KB and clamped to the 32-bit fields: 17,179,869,184 bytes become
    // 16,777,216. Used memory is whatever the budget does not report as free.
    long long physical = GetPhysicalMemory();
    long long budgetFree = GetFreeMemoryBudget();
    m.totalMemory = ClampToInt(physical / 1024);
    m.freeMemory = ClampToInt(budgetFree / 1024);
    m.usedMemory = ClampToInt((physical - budgetFree) / 1024);
    m.freeDiskSpace = ClampToInt(FreeMegabytes(m.workSpace));
}

bool COptionsManager::Save()
{
    // Having no database counts as success, so ValidateOptions can still accept options that are
    // held only in memory.
    if (m_DataBase == nullptr)
        return true;
    uint8_t rec[kOptionsRecordSize];
    ToRecord(rec);
    return m_DataBase->WriteOptions(rec);
}

bool COptionsManager::DeleteOptionsFile()
{
    if (m_DataBase == nullptr)
        return true;
    return m_DataBase->DeleteOptionsFile();
}

bool COptionsManager::ValidateOptions(COptionsManager const* current)
{
    // The folder checks run from existence to permission to free space, since each later one needs
    // the folder to be there. The first failure shows its message and ends the check.
    char path[kWorkSpaceSize];
    std::memcpy(path, m.workSpace, sizeof path);
    if (!FolderExists(path)) {
        // The translated prefix can take up to kTranslationSize bytes.
        char text[kTranslationSize + kWorkSpaceSize];
        FormatString(text, sizeof text, "%s%s", TranslateMessage("WorkSpace Folder doesn't exist: "),
                     m.workSpace);
        CWarningDialog::DisplayWarning(text);
        return false;
    }
    if (m.workDiskSpace < 0)
        return Warn("Invalid reserve disk space allocation");
    if (IsSystemFolder(path))
        return Warn("Invalid WorkSpace Folder. Access to this System Folder is denied.");
    if (!IsFolderWritable(path))
        return Warn("Invalid WorkSpace Folder. Access to this Folder is denied.");
    if (m.workDiskSpace > FreeMegabytes(path))
        return Warn("There is not enough free disk space");
    // The unit and interval checks run before the cache is touched.
    if (!IsPageUnit(m.pageUnits))
        return Warn("Invalid Page units");
    if (!IsLengthUnit(m.dotsUnits))
        return Warn("Invalid Resolution units");
    if (!IsLengthUnit(m.lineUnits))
        return Warn("Invalid Screen Frequency units");
    if (!IsReadOutUnit(m.clDnUnits))
        return Warn("Invalid Color/Density units");
    if (m.refreshInterval < 0)
        return Warn("Invalid refresh scan interval");
    if (m.alertInterval < 0)
        return Warn("Invalid old job alert interval");

    // Megabytes to KB in 64 bits, because the product passes INT_MAX from 2,097,152 MB on. The
    // default 10000 gives 10,240,000.
    int limitKB = ClampToInt(static_cast<long long>(m.workDiskSpace) * 1024);
    CDiskGarbageCollectorBase* liveCache = current != nullptr ? current->m_DiskCache : nullptr;
    bool moved = current != nullptr && CompareStrings(m.workSpace, current->m.workSpace) != 0;
    // Points the cache back at the live object's folder and limit. Without a live object there is
    // nothing to return to, and the cache is left alone.
    auto putBack = [&]() {
        if (m_DiskCache != nullptr && current != nullptr)
            m_DiskCache->SetWorkSpace(current->m.workSpace,
                                      ClampToInt(static_cast<long long>(current->m.workDiskSpace) * 1024));
    };
    // The old workspace is emptied before the cache is moved: a copied options object shares the
    // cache pointer with the live one, so after SetWorkSpace the cache would refer to the new
    // folder. A failure here needs no putBack, as the cache has not been moved yet.
    if (moved && liveCache != nullptr && !liveCache->DeleteWorkSpace())
        return false;
    if (m_DiskCache != nullptr && !m_DiskCache->SetWorkSpace(m.workSpace, limitKB)) {
        putBack();
        return false;
    }
    // Saved only after the cache has accepted the new folder, so a refused folder is never written
    // to the record.
    if (!Save()) {
        putBack();
        return false;
    }
    return true;
}

bool COptionsManager::ClearDownSampledData()
{
    // Cancelling returns true: the user's refusal is not an error, and false is left for a
    // deletion that failed.
    if (!COKCancelDialog::DisplayOKCancel(
            TranslateMessage("All down sampled data will be deleted, do you wish to continue?")))
        return true;
    if (m_DiskCache == nullptr)
        return true;
    return m_DiskCache->DeleteWorkSpace();
}
