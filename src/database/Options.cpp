#include "database/Options.h"

#include "database/DataBase.h"
#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"

#include <climits>
#include <cstring>

namespace {

constexpr int kOptionsFileMax = 8191;

// A stored path: taken only when its field holds a terminator.
void GetPath(CRecordReader const& r, int offset, SOptionsFields* f)
{
    f->workSpaceFits = false;
    for (int i = 0; i < kWorkSpaceSize; ++i) {
        if (r.GetU8(offset + i) == 0) {
            f->workSpaceFits = true;
            break;
        }
    }
    r.GetText(offset, kWorkSpaceSize, f->workSpace, kWorkSpaceSize);
}

// The fields at the same place in versions 4 and 5.
void GetCommonV4V5(CRecordReader const& r, SOptionsFields* f)
{
    f->tag = r.GetI32(8);
    f->totalMemory = r.GetI32(12);
    f->usedMemory = r.GetI32(16);
    f->freeMemory = r.GetI32(20);
    GetPath(r, 24, f);
    f->freeDiskSpace = r.GetI32(280);
    f->workDiskSpace = r.GetI32(284);
    f->pageUnits = r.GetI32(288);
    f->dotsUnits = r.GetI32(292);
    f->lineUnits = r.GetI32(296);
    f->clDnUnits = r.GetI32(300);
    f->automaticRefresh = r.GetBool(304);
    f->refreshInterval = r.GetI32(308);
    f->autoRefreshEnabled = r.GetBool(312);
    f->alertInterval = r.GetI32(320);
    f->defaultView = r.GetI32(324);
    f->extendedViews = r.GetBool(328);
    f->customFit = r.GetI32(332);
    f->downSampleMode = r.GetI32(336);
    f->customFactor = r.GetI32(344);
    f->downSampleOnIdle = r.GetBool(348);
    f->downSampleIdleAsView = r.GetBool(349);
    r.GetText(350, kMonitorProfileSize, f->monitorProfile, kMonitorProfileSize);
    f->renderIntent = r.GetI32(416);
    f->colorMethod = r.GetI32(420);
    f->standardObserver = r.GetI32(424);
}

bool IsPageUnit(int32_t v) { return v >= 0 && v <= 4; }
bool IsLengthUnit(int32_t v) { return v == 0 || v == 1 || v == 3; }
bool IsReadOutUnit(int32_t v) { return v == 5 || v == 6; }
bool IsDownSampleMode(int32_t v) { return (v >= 1 && v <= 4) || v == 6; }

long long FreeMegabytes(char const* path)
{
    return static_cast<long long>(GetVolumeFreeSpace(path) / 1048576ULL);
}

int ClampToInt(long long v)
{
    if (v > INT_MAX)
        return INT_MAX;
    if (v < INT_MIN)
        return INT_MIN;
    return static_cast<int>(v);
}

bool Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
    return false;
}

} // namespace

// ---- Older layouts ---------------------------------------------------------------

bool COptionsManagerV4::FromRecord(uint8_t const (&rec)[kOptionsRecordSize])
{
    CRecordReader r(rec, kOptionsRecordSize);
    fields = SOptionsFields();
    GetCommonV4V5(r, &fields);
    fields.alertNewJobs = r.GetBool(313);
    fields.hideOutputJobs = r.GetBool(314);
    fields.disableJobNotes = r.GetBool(315);
    fields.alertOldJobs = r.GetBool(316);
    return fields.tag == kOptionsTagV4;
}

bool COptionsManagerV3::FromRecord(uint8_t const (&rec)[kOptionsV3RecordSize])
{
    CRecordReader r(rec, kOptionsV3RecordSize);
    fields = SOptionsFields();
    fields.tag = r.GetI32(8);
    fields.totalMemory = r.GetI32(12);
    fields.usedMemory = r.GetI32(16);
    fields.freeMemory = r.GetI32(20);
    GetPath(r, 24, &fields);
    fields.freeDiskSpace = r.GetI32(280);
    fields.workDiskSpace = r.GetI32(284);
    fields.downSampleMode = r.GetI32(288);
    fields.defaultView = r.GetI32(292);
    fields.automaticRefresh = r.GetBool(296);
    fields.refreshInterval = r.GetI32(300);
    fields.autoRefreshEnabled = r.GetBool(304);
    return fields.tag == kOptionsTagV3;
}

COptionsManagerV4 COptionsManagerV3::ToV4() const
{
    // Version 3 holds only the fields read above; the rest keep the defaults
    // of a new object.
    COptionsManagerV4 v4;
    v4.fields = fields;
    v4.fields.tag = kOptionsTagV4;
    return v4;
}

bool COptionsManagerV1_V2::FromRecord(uint8_t const (&rec)[kOptionsV1RecordSize])
{
    CRecordReader r(rec, kOptionsV1RecordSize);
    fields = SOptionsFields();
    fields.tag = r.GetI32(0);
    fields.totalMemory = r.GetI32(4);
    fields.usedMemory = r.GetI32(8);
    fields.freeMemory = r.GetI32(12);
    GetPath(r, 16, &fields);
    fields.freeDiskSpace = r.GetI32(272);
    fields.workDiskSpace = r.GetI32(276);
    fields.downSampleMode = r.GetI32(280);
    fields.automaticRefresh = r.GetBool(292);
    fields.refreshInterval = r.GetI32(296);
    fields.autoRefreshEnabled = r.GetBool(300);
    return fields.tag == kOptionsTagV1;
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
    ResetToDefaults();
    char folder[kWorkSpaceSize];
    std::memcpy(folder, m.workSpace, sizeof folder);
    CreateFolder(folder); // a failure shows later, when the options are checked
}

COptionsManager::~COptionsManager() = default;

void COptionsManager::ResetToDefaults()
{
    SOptionsFields fresh;
    // Run-time values that belong to the session, not to a user.
    fresh.totalMemory = m.totalMemory;
    fresh.usedMemory = m.usedMemory;
    fresh.freeMemory = m.freeMemory;
    fresh.freeDiskSpace = m.freeDiskSpace;
    fresh.autoRefreshEnabled = m.autoRefreshEnabled;
    char const* root = GetApplicationFolder(0);
    size_t len = std::strlen(root);
    if (len + std::strlen("WorkSpace:") < sizeof fresh.workSpace) {
        std::memcpy(fresh.workSpace, root, len);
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
    if (name == nullptr || std::strlen(name) > 62)
        return false;
    CopyStringField(m.monitorProfile, name, kMonitorProfileSize);
    return true;
}

void COptionsManager::Init(CDataBase* db, CDiskGarbageCollectorBase* diskCache)
{
    m_DataBase = db;
    m_DiskCache = diskCache;
    Load();
    UpdateFigures();
}

bool COptionsManager::FieldsFromRecord(uint8_t const (&rec)[kOptionsRecordSize], SOptionsFields* out)
{
    CRecordReader r(rec, kOptionsRecordSize);
    *out = SOptionsFields();
    GetCommonV4V5(r, out);
    out->alertNewJobs = r.GetBool(313);
    out->hideOutputJobs = r.GetBool(314);
    out->hideBackupJobs = r.GetBool(315);
    out->disableJobNotes = r.GetBool(316);
    out->alertOldJobs = r.GetBool(317);
    return out->tag == kOptionsTagV5;
}

void COptionsManager::ToRecord(uint8_t (&rec)[kOptionsRecordSize]) const
{
    CRecordWriter w(rec, kOptionsRecordSize);
    w.PutPointerSlot(4);
    w.PutI32(8, kOptionsTagV5);
    w.PutI32(12, m.totalMemory);
    w.PutI32(16, m.usedMemory);
    w.PutI32(20, m.freeMemory);
    w.PutText(24, kWorkSpaceSize, m.workSpace);
    w.PutI32(280, m.freeDiskSpace);
    w.PutI32(284, m.workDiskSpace);
    w.PutI32(288, m.pageUnits);
    w.PutI32(292, m.dotsUnits);
    w.PutI32(296, m.lineUnits);
    w.PutI32(300, m.clDnUnits);
    w.PutBool(304, m.automaticRefresh);
    w.PutI32(308, m.refreshInterval);
    w.PutBool(312, m.autoRefreshEnabled);
    w.PutBool(313, m.alertNewJobs);
    w.PutBool(314, m.hideOutputJobs);
    w.PutBool(315, m.hideBackupJobs);
    w.PutBool(316, m.disableJobNotes);
    w.PutBool(317, m.alertOldJobs);
    w.PutI32(320, m.alertInterval);
    w.PutI32(324, m.defaultView);
    w.PutBool(328, m.extendedViews);
    w.PutI32(332, m.customFit);
    w.PutI32(336, m.downSampleMode);
    w.PutI32(344, m.customFactor);
    w.PutBool(348, m.downSampleOnIdle);
    w.PutBool(349, m.downSampleIdleAsView);
    w.PutText(350, kMonitorProfileSize, m.monitorProfile);
    w.PutI32(416, m.renderIntent);
    w.PutI32(420, m.colorMethod);
    w.PutI32(424, m.standardObserver);
    w.PutPointerSlot(428);
}

void COptionsManager::Apply(SOptionsFields const& r)
{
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
        if (m_DataBase->ReadOptionsV3(rec312) && v3.FromRecord(rec312)) {
            Apply(v3.ToV4().fields);
            return true;
        }
        COptionsManagerV1_V2 v1;
        bool old = m_DataBase->ReadOptionsOldP2(rec312) && v1.FromRecord(rec312);
        if (!old)
            old = m_DataBase->ReadOptionsOldP1(rec312) && v1.FromRecord(rec312);
        if (old) {
            Apply(v1.ToV3().ToV4().fields);
            return true;
        }
    }
    ReadOptionsFile();
    return true;
}

void COptionsManager::ReadOptionsFile()
{
    char path[512];
    char const* root = GetApplicationFolder(0);
    if (std::strlen(root) + sizeof kOptionsIniFile > 256)
        return;
    std::strcpy(path, root);
    std::strcat(path, kOptionsIniFile);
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
    text[n] = 0;

    auto lookup = [&](char const* section, char const* key, int* value) {
        unsigned char* cursor = reinterpret_cast<unsigned char*>(text);
        if (!FindIniSection(&cursor, section) || !FindIniKey(&cursor, key))
            return false;
        char* c = reinterpret_cast<char*>(cursor);
        return ReadIntegerToken(&c, value);
    };
    int v;
    if (lookup("workspace", "allocated", &v) && v < FreeMegabytes(m.workSpace))
        m.workDiskSpace = v;
    if (lookup("downsample", "option", &v)) {
        static const int kModes[] = {0, DS_Mode4, DS_Mode2, DS_Mode3, DS_Mode1};
        if (v >= 1 && v <= 4)
            m.downSampleMode = kModes[v];
    }
    if (lookup("defaultview", "option", &v) && (v == 1 || v == 2))
        m.defaultView = v;
}

void COptionsManager::UpdateFigures()
{
    long long physical = GetPhysicalMemory();
    long long budgetFree = GetFreeMemoryBudget();
    m.totalMemory = ClampToInt(physical / 1024);
    m.freeMemory = ClampToInt(budgetFree / 1024);
    m.usedMemory = ClampToInt((physical - budgetFree) / 1024);
    m.freeDiskSpace = ClampToInt(FreeMegabytes(m.workSpace));
}

bool COptionsManager::Save()
{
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
    char path[kWorkSpaceSize];
    std::memcpy(path, m.workSpace, sizeof path);
    if (!FolderExists(path)) {
        char text[512];
        std::strcpy(text, TranslateMessage("WorkSpace Folder doesn't exist: "));
        AppendStringN(text, m.workSpace, 255);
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

    int limitKB = ClampToInt(static_cast<long long>(m.workDiskSpace) * 1024);
    CDiskGarbageCollectorBase* liveCache = current != nullptr ? current->m_DiskCache : nullptr;
    bool moved = current != nullptr && CompareStrings(m.workSpace, current->m.workSpace) != 0;
    auto putBack = [&]() {
        if (m_DiskCache != nullptr && current != nullptr)
            m_DiskCache->SetWorkSpace(current->m.workSpace,
                                      ClampToInt(static_cast<long long>(current->m.workDiskSpace) * 1024));
    };
    if (moved && liveCache != nullptr && !liveCache->DeleteWorkSpace())
        return false;
    if (m_DiskCache != nullptr && !m_DiskCache->SetWorkSpace(m.workSpace, limitKB)) {
        putBack();
        return false;
    }
    if (!Save()) {
        putBack();
        return false;
    }
    return true;
}

bool COptionsManager::ClearDownSampledData()
{
    if (!COKCancelDialog::DisplayOKCancel(
            TranslateMessage("All down sampled data will be deleted, do you wish to continue?")))
        return true;
    if (m_DiskCache == nullptr)
        return true;
    return m_DiskCache->DeleteWorkSpace();
}
