// COptionsManager: the options of the user who is logged in, stored as one
// 432-byte QVOP record (ID 0) in the user's QVOptions.data, with the older
// layouts it converts from and the "Conqv.ini" options file as a fallback.
//
// Stored layout, version 5 (tag 0x4F4D0005 at offset 8), little-endian:
//   0 reserved; 4 database link (0); 8 tag; 12 total, 16 used, 20 free memory
//   (KB); 24 workspace path (256); 280 free disk MB; 284 reserve MB; 288 page,
//   292 resolution, 296 screen-frequency, 300 colour/density units; 304
//   automatic refresh (byte); 308 refresh interval; 312 auto-refresh switch,
//   313 alert new jobs, 314 hide output jobs, 315 hide backup jobs, 316
//   disable job notes, 317 alert old jobs (bytes); 320 alert interval; 324
//   default view; 328 extended views (byte); 332 custom fit; 336 down-sampling
//   mode; 340 reserved; 344 custom factor; 348 down-sample on idle, 349 idle
//   as view (bytes); 350 monitor profile (64); 416 rendering intent; 420
//   colour method; 424 standard observer; 428 disk-cache link (0).
#pragma once

#include "database/Records.h"
#include "foundation/Units.h"

#include <cstdint>

class CDataBase;
class CDiskGarbageCollectorBase;

// How a page opens: 1 the core's initial zoom, 2 fit the page, 3 CustomFit.
enum VW_Type : int32_t { VW_Initial = 1, VW_FitPage = 2, VW_Custom = 3 };
// Down-sampling modes 1, 2, 3, 4 and 6 (there is no 5).
enum DS_Type : int32_t { DS_Mode1 = 1, DS_Mode2 = 2, DS_Mode3 = 3, DS_Mode4 = 4, DS_Mode6 = 6 };
// Rendering intent 0 or 1.
enum RI_Type : int32_t { RI_Intent0 = 0, RI_Intent1 = 1 };
// Colour method 0 (none) to 6.
enum CM_Type : int32_t { CM_None = 0 };
// Standard observer: 0 CIE 1931 2-degree, 1 CIE 1964 10-degree.
enum SO_Type : int32_t { SO_1931 = 0, SO_1964 = 1 };

constexpr int kOptionsTagV5 = RecordTag('O', 'M', 5);
constexpr int kOptionsTagV4 = RecordTag('O', 'M', 4);
constexpr int kOptionsTagV3 = RecordTag('O', 'M', 3);
constexpr int kOptionsTagV1 = RecordTag('O', 'M', 1);
constexpr int kWorkSpaceSize = 256;
constexpr int kMonitorProfileSize = 64;

// The fields that every layout shares, as read from a stored record.
struct SOptionsFields {
    int32_t tag = kOptionsTagV5;
    int32_t totalMemory = 0, usedMemory = 0, freeMemory = 0;
    char workSpace[kWorkSpaceSize] = {};
    bool workSpaceFits = true; // the stored path was terminated in its field
    int32_t freeDiskSpace = 0;
    int32_t workDiskSpace = 10000;
    int32_t pageUnits = 0, dotsUnits = 0, lineUnits = 0, clDnUnits = 5;
    bool automaticRefresh = false;
    int32_t refreshInterval = 60;
    bool autoRefreshEnabled = false;
    bool alertNewJobs = false, hideOutputJobs = false, hideBackupJobs = false;
    bool disableJobNotes = true, alertOldJobs = false;
    int32_t alertInterval = 60;
    int32_t defaultView = 1;
    bool extendedViews = true;
    int32_t customFit = 0;
    int32_t downSampleMode = 3;
    int32_t customFactor = 0;
    bool downSampleOnIdle = true, downSampleIdleAsView = false;
    char monitorProfile[kMonitorProfileSize] = {};
    int32_t renderIntent = 0, colorMethod = 0, standardObserver = 0;
};

// Version 4: version 5 without HideBackupJobs (bytes 312-316: switch, alert
// new, hide output, disable notes, alert old).
class COptionsManagerV4 {
public:
    bool FromRecord(uint8_t const (&rec)[kOptionsRecordSize]); // true when tagged version 4
    SOptionsFields fields;
};

// Version 3, 312 bytes: 8 tag; 12/16/20 memory; 24 path; 280 free disk; 284
// reserve; 288 down-sampling mode; 292 default view; 296 automatic refresh;
// 300 refresh interval; 304 auto-refresh switch.
class COptionsManagerV3 {
public:
    bool FromRecord(uint8_t const (&rec)[kOptionsV3RecordSize]); // true when tagged version 3
    COptionsManagerV4 ToV4() const;
    SOptionsFields fields;
};

// Versions 1 and 2, 312 bytes in the system space: 0 tag; 4/8/12 memory; 16
// path; 272 free disk; 276 reserve; 280 down-sampling mode; 292 automatic
// refresh; 296 refresh interval; 300 auto-refresh switch.
class COptionsManagerV1_V2 {
public:
    bool FromRecord(uint8_t const (&rec)[kOptionsV1RecordSize]); // true when tagged version 1
    COptionsManagerV3 ToV3() const;
    SOptionsFields fields;
};

class COptionsManager {
public:
    // Defaults; the workspace is the data root's "WorkSpace:" folder, created
    // when missing.
    COptionsManager();
    ~COptionsManager();

    // Attaches the database and the disk cache, loads, updates the figures.
    void Init(CDataBase* db, CDiskGarbageCollectorBase* diskCache);
    void SetDataBase(CDataBase* db, CDiskGarbageCollectorBase* diskCache) { Init(db, diskCache); }
    // Starts from the defaults (so one user never inherits another's
    // workspace or monitor profile), then takes the newest stored layout that
    // reads, else the options file. Never fails.
    bool Load();
    void UpdateFigures();
    bool Save();
    bool DeleteOptionsFile();
    // Called on the edited copy with the live object. Every check runs before
    // the disk cache is emptied or moved, and the cache is put back when the
    // record cannot be saved.
    bool ValidateOptions(COptionsManager const* current);
    bool ClearDownSampledData();

    void ToRecord(uint8_t (&rec)[kOptionsRecordSize]) const;
    // Version-5 record's fields (true when tagged version 5), and back: every
    // field as it stands, the tag included.
    static bool FieldsFromRecord(uint8_t const (&rec)[kOptionsRecordSize], SOptionsFields* out);
    static void FieldsToRecord(SOptionsFields const& fields, uint8_t (&rec)[kOptionsRecordSize]);
    // Takes each field of a read layout that passes its test.
    void Apply(SOptionsFields const& read);
    // Applies the options file in the data root, when there is one.
    void ReadOptionsFile();
    void ResetToDefaults();

    int TotalMemory() const { return m.totalMemory; }
    int UsedMemory() const { return m.usedMemory; }
    int FreeMemory() const { return m.freeMemory; }
    char const* WorkSpace() const { return m.workSpace; }
    void SetWorkSpace(char const* path);
    int FreeDiskSpace() const { return m.freeDiskSpace; }
    int WorkDiskSpace() const { return m.workDiskSpace; }
    void SetWorkDiskSpace(int mb) { m.workDiskSpace = mb; }
    UM_Type PageUnits() const { return static_cast<UM_Type>(m.pageUnits); }
    void SetPageUnits(UM_Type u) { m.pageUnits = u; }
    UM_Type DotsUnits() const { return static_cast<UM_Type>(m.dotsUnits); }
    void SetDotsUnits(UM_Type u) { m.dotsUnits = u; }
    UM_Type LineUnits() const { return static_cast<UM_Type>(m.lineUnits); }
    void SetLineUnits(UM_Type u) { m.lineUnits = u; }
    UM_Type ClDnUnits() const { return static_cast<UM_Type>(m.clDnUnits); }
    void SetClDnUnits(UM_Type u) { m.clDnUnits = u; }
    bool AutomaticRefresh() const { return m.automaticRefresh; }
    void SetAutomaticRefresh(bool on) { m.automaticRefresh = on; }
    int RefreshInterval() const { return m.refreshInterval; }
    void SetRefreshInterval(int seconds) { m.refreshInterval = seconds; }
    bool AutoRefreshEnabled() const { return m.autoRefreshEnabled; }
    void SetAutoRefreshEnabled(bool on) { m.autoRefreshEnabled = on; }
    bool AlertNewJobs() const { return m.alertNewJobs; }
    void SetAlertNewJobs(bool on) { m.alertNewJobs = on; }
    bool HideOutputJobs() const { return m.hideOutputJobs; }
    void SetHideOutputJobs(bool on) { m.hideOutputJobs = on; }
    bool HideBackupJobs() const { return m.hideBackupJobs; }
    void SetHideBackupJobs(bool on) { m.hideBackupJobs = on; }
    bool DisableJobNotes() const { return m.disableJobNotes; }
    void SetDisableJobNotes(bool on) { m.disableJobNotes = on; }
    bool AlertOldJobs() const { return m.alertOldJobs; }
    void SetAlertOldJobs(bool on) { m.alertOldJobs = on; }
    int AlertInterval() const { return m.alertInterval; }
    void SetAlertInterval(int minutes) { m.alertInterval = minutes; }
    VW_Type DefaultView() const { return static_cast<VW_Type>(m.defaultView); }
    void SetDefaultView(VW_Type v) { m.defaultView = v; }
    bool ExtendedViews() const { return m.extendedViews; }
    void SetExtendedViews(bool on) { m.extendedViews = on; }
    int CustomFit() const { return m.customFit; }
    void SetCustomFit(int level) { m.customFit = level; }
    DS_Type DownSampleMode() const { return static_cast<DS_Type>(m.downSampleMode); }
    void SetDownSampleMode(DS_Type mode) { m.downSampleMode = mode; }
    int CustomFactor() const { return m.customFactor; }
    void SetCustomFactor(int index) { m.customFactor = index; }
    bool DownSampleOnIdle() const { return m.downSampleOnIdle; }
    void SetDownSampleOnIdle(bool on) { m.downSampleOnIdle = on; }
    bool DownSampleIdleAsView() const { return m.downSampleIdleAsView; }
    void SetDownSampleIdleAsView(bool on) { m.downSampleIdleAsView = on; }
    char const* MonitorProfile() const { return m.monitorProfile; }
    // Stored only when at most 62 characters long.
    bool SetMonitorProfile(char const* name);
    RI_Type RenderIntent() const { return static_cast<RI_Type>(m.renderIntent); }
    void SetRenderIntent(RI_Type v) { m.renderIntent = v; }
    CM_Type ColorMethod() const { return static_cast<CM_Type>(m.colorMethod); }
    void SetColorMethod(CM_Type v) { m.colorMethod = v; }
    SO_Type StandardObserver() const { return static_cast<SO_Type>(m.standardObserver); }
    void SetStandardObserver(SO_Type v) { m.standardObserver = v; }

    CDiskGarbageCollectorBase* DiskCache() const { return m_DiskCache; }

private:
    SOptionsFields m;
    CDataBase* m_DataBase = nullptr;
    CDiskGarbageCollectorBase* m_DiskCache = nullptr;
};

// The options file's name, in the data root.
constexpr char const kOptionsIniFile[] = "Conqv.ini";
