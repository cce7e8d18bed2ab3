// The job list of an input: jobs (CRIPJob) made of pages (CRIPPage) made of
// separations (CRIPSep). Plain data with value semantics: every container owns
// its children, copies are deep, and a getter given an index out of range
// returns the container's template record, never null.
//
// The records keep their fields in the stored forms of the job cache
// (database/JobRecords.h); ToRecord and FromRecord convert, and the database
// does the byte layout. Text fields hold one character less than their stored
// width could: a setter refuses (false, nothing changed) a longer text.
#pragma once

#include "database/JobRecords.h"
#include "foundation/BKWArray.h"
#include "foundation/FileIdentity.h"

#include <cstdint>
#include <utility>

// An owning list of records. Copies are deep (a copy that runs out of memory
// throws std::bad_alloc); inserting and removing report a failed allocation
// with the "Memory exhaustion error" warning and leave the list as it was.
template <class T>
class CRIPRecordList {
public:
    CRIPRecordList() = default;
    CRIPRecordList(CRIPRecordList const& other);
    CRIPRecordList& operator=(CRIPRecordList const& other);
    ~CRIPRecordList() = default;

    int Count() const { return m_Items.GetCount(); }
    // Null outside 0..count-1.
    T* At(int i) const;
    // A copy of item at 0..count; false for another index.
    bool Insert(int i, T const& item);
    // The same, taking the item's contents.
    bool Insert(int i, T&& item);
    // Deletes item i (0..count-1); false for another index.
    bool Remove(int i);
    // Orders the items by less(a, b); equal items keep their order.
    template <class Less>
    void StableSort(Less less);

private:
    class CList : public CBKWList<T*> {
    public:
        void SwapWith(CList& other)
        {
            std::swap(this->fArray, other.fArray);
            std::swap(this->fCount, other.fCount);
        }
    };
    CList m_Items;
};

// A separation: one channel of one page-buffer file.
class CRIPSep {
public:
    CRIPSep() = default;

    SRIPSepRecord const& ToRecord() const { return m_Fields; }
    void FromRecord(SRIPSepRecord const& rec) { m_Fields = rec; }

    int RecordNumber() const { return m_Fields.number; }
    void SetRecordNumber(int n) { m_Fields.number = n; }
    // Modification date of the file, UTC seconds.
    int64_t FileDate() const { return m_Fields.fileDate; }
    void SetFileDate(int64_t date) { m_Fields.fileDate = date; }
    int64_t FileSize() const { return m_Fields.fileSize; }
    void SetFileSize(int64_t size) { m_Fields.fileSize = size; }
    // The file as the last scan saw it; kept in the job cache beside the
    // separation records (a cache written without it gives none back).
    SFileIdentity const& Identity() const { return m_Fields.identity; }
    void SetIdentity(SFileIdentity const& identity) { m_Fields.identity = identity; }
    // The file's path relative to the job's folder ("name" or "folder:name");
    // at most 126 bytes.
    char const* FileName() const { return m_Fields.fileName; }
    bool SetFileName(char const* name);
    int Compression() const { return m_Fields.compression; }
    void SetCompression(int type) { m_Fields.compression = type; }
    // This separation's channel in its file; the file is handled through channel 0.
    int Channel() const { return m_Fields.channel; }
    void SetChannel(int channel) { m_Fields.channel = channel; }
    int Copies() const { return m_Fields.copies; }
    void SetCopies(int copies) { m_Fields.copies = copies; }
    bool OpaqueInk() const { return m_Fields.opaqueInk; }
    void SetOpaqueInk(bool on) { m_Fields.opaqueInk = on; }
    // At most 62 bytes.
    char const* ColorName() const { return m_Fields.colorName; }
    bool SetColorName(char const* name);
    // Display colour: red, green, blue and a spare byte.
    uint8_t const* Color() const { return m_Fields.color; }
    void SetColor(uint8_t red, uint8_t green, uint8_t blue);
    bool ColorChanged() const { return m_Fields.colorChanged; }
    void SetColorChanged(bool on) { m_Fields.colorChanged = on; }
    bool Marked() const { return m_Fields.marked; }
    void SetMarked(bool on) { m_Fields.marked = on; }
    // Percent; -1 = unknown.
    double AreaCoverage() const { return m_Fields.areaCoverage; }
    void SetAreaCoverage(double percent) { m_Fields.areaCoverage = percent; }
    void Select() { m_Fields.selected = true; }
    void Deselect() { m_Fields.selected = false; }
    bool Selected() const { return m_Fields.selected; }
    bool DownSampled() const { return m_Fields.downSampled; }
    void SetDownSampled(bool on) { m_Fields.downSampled = on; }
    bool Viewing() const { return m_Fields.viewing; }
    // Write access to the viewing flag.
    bool& View() { return m_Fields.viewing; }

private:
    SRIPSepRecord m_Fields;
};

// The 116-byte page layout of older job caches: the page's fields up to its
// separation list, then the selected and expanded flags; no orientation kind.
class CRIPPageV1 {
public:
    CRIPPageV1() = default;

    void FromRecord(uint8_t const (&rec)[kRIPPageV1RecordSize]);
    SRIPPageRecord const& Fields() const { return m_Fields; }

    int GetSepCount() const { return m_Seps.Count(); }
    // Null outside the list: the old layout has no template separation.
    CRIPSep* GetSep(int index) const { return m_Seps.At(index); }
    bool InsertSep(int index, CRIPSep const& sep) { return m_Seps.Insert(index, sep); }
    CRIPRecordList<CRIPSep> const& Seps() const { return m_Seps; }

private:
    SRIPPageRecord m_Fields;
    CRIPRecordList<CRIPSep> m_Seps;
};

// A page of a job.
class CRIPPage {
public:
    CRIPPage() = default;
    CRIPPage(CRIPPage const&) = default;
    CRIPPage& operator=(CRIPPage const&) = default;
    // Takes every field the old layout has, its separations, and its two flags;
    // the orientation kind and the reserved word keep their values.
    CRIPPage& operator=(CRIPPageV1 const& old);

    // The stored form; its separation count is the list's length.
    SRIPPageRecord ToRecord() const;
    // Every field but the separations.
    void FromRecord(SRIPPageRecord const& rec);

    int GetSepCount() const { return m_Seps.Count(); }
    // Separation index, or the template separation outside the list.
    CRIPSep* GetSep(int index);
    CRIPSep const* GetSep(int index) const;
    bool InsertSep(int index, CRIPSep const& sep) { return m_Seps.Insert(index, sep); }
    bool RemoveSep(int index) { return m_Seps.Remove(index); }

    int RecordNumber() const { return m_Fields.number; }
    void SetRecordNumber(int n) { m_Fields.number = n; }
    // 0 none; positive a valid thumbnail; negative a stale one to rebuild.
    int ThumbnailID() const { return m_Fields.thumbnailID; }
    void SetThumbnailID(int id) { m_Fields.thumbnailID = id; }
    int ThumbnailSeps() const { return m_Fields.thumbnailSeps; }
    void SetThumbnailSeps(int n) { m_Fields.thumbnailSeps = n; }
    int PageCacheID() const { return m_Fields.pageCacheID; }
    void SetPageCacheID(int id) { m_Fields.pageCacheID = id; }
    int PageCacheSeps() const { return m_Fields.pageCacheSeps; }
    void SetPageCacheSeps(int n) { m_Fields.pageCacheSeps = n; }
    // Negates a positive thumbnail ID and drops a positive page cache ID.
    void Invalidate();
    int Copies() const { return m_Fields.copies; }
    void SetCopies(int copies) { m_Fields.copies = copies; }
    int PageNumber() const { return m_Fields.pageNumber; }
    void SetPageNumber(int n) { m_Fields.pageNumber = n; }
    // At most 14 bytes.
    char const* PageSide() const { return m_Fields.pageSide; }
    bool SetPageSide(char const* side);
    bool BackSide() const { return m_Fields.backSide; }
    void SetBackSide(bool on) { m_Fields.backSide = on; }
    double XResolution() const { return m_Fields.xResolution; }
    void SetXResolution(double dpi) { m_Fields.xResolution = dpi; }
    double YResolution() const { return m_Fields.yResolution; }
    void SetYResolution(double dpi) { m_Fields.yResolution = dpi; }
    int Width() const { return m_Fields.width; }
    void SetWidth(int pixels) { m_Fields.width = pixels; }
    int Height() const { return m_Fields.height; }
    void SetHeight(int lines) { m_Fields.height = lines; }
    int BandHeight() const { return m_Fields.bandHeight; }
    void SetBandHeight(int lines) { m_Fields.bandHeight = lines; }
    // The orientation group of a page made by the rotate or crop operation.
    bool OrientationFlag() const { return m_Fields.orientationFlag; }
    void SetOrientationFlag(bool on) { m_Fields.orientationFlag = on; }
    int OrientationKind() const { return m_Fields.orientationKind; }
    void SetOrientationKind(int kind) { m_Fields.orientationKind = kind; }
    int OrientationAngle() const { return m_Fields.orientationAngle; }
    void SetOrientationAngle(int degrees) { m_Fields.orientationAngle = degrees; }
    bool OrientationSubFlag() const { return m_Fields.orientationSubFlag; }
    void SetOrientationSubFlag(bool on) { m_Fields.orientationSubFlag = on; }
    int RasterDepth() const { return m_Fields.rasterDepth; }
    void SetRasterDepth(int bits) { m_Fields.rasterDepth = bits; }
    int Interleaving() const { return m_Fields.interleaving; }
    void SetInterleaving(int style) { m_Fields.interleaving = style; }
    int ChannelsPerFile() const { return m_Fields.channelsPerFile; }
    void SetChannelsPerFile(int n) { m_Fields.channelsPerFile = n; }
    int SeparationCount() const { return m_Fields.separationCount; }
    void SetSeparationCount(int n) { m_Fields.separationCount = n; }
    void Select() { m_Fields.selected = true; }
    void Deselect() { m_Fields.selected = false; }
    bool Selected() const { return m_Fields.selected; }
    void Expand() { m_Fields.expanded = true; }
    void Collapse() { m_Fields.expanded = false; }
    bool Expanded() const { return m_Fields.expanded; }

private:
    SRIPPageRecord m_Fields;
    CRIPRecordList<CRIPSep> m_Seps;
    CRIPSep m_TemplateSep;
};

// The ten view settings of a job: its own choices of dot-gain set, tone-curve
// set, spectral data set, light source, paper colour, negative setting and
// orientation. They travel between a job and its page information records.
struct SJobViewSettings {
    int32_t ownDotGainSet = 0;
    int32_t dotGainSet = -1;
    int32_t ownToneCurveSet = 0;
    int32_t toneCurveSet = -1;
    int32_t spectralSetting = 0; // 99: no spectral data set of its own
    int32_t spectralDataSet = -1;
    int32_t lightSource = -1;
    int32_t paperColor = -1;
    int32_t negative = 0; // 0 not set, 1 positive, 2 negative
    int32_t orientation = -1; // orientation code 0..7, -1 not set

    bool operator==(SJobViewSettings const&) const = default;
};

// Coverage classes of a page (ClassifyPageCoverage).
enum PageCoverage_Type { kCoverageUnknown = 0, kCoverageLight = 1, kCoverageHeavy = 2 };

// A job.
class CRIPJob {
public:
    CRIPJob() = default;

    // The stored form; its page count is the list's length.
    SRIPJobRecord ToRecord() const;
    // Every field but the pages.
    void FromRecord(SRIPJobRecord const& rec);
    // The job with its pages and their separations, as the job cache holds them.
    SJobCacheJob ToCache() const;
    // Replaces the job's fields and pages; false (with the memory warning)
    // when the pages cannot be made, leaving the job as it was.
    bool FromCache(SJobCacheJob const& cached);

    int GetPageCount() const { return m_Pages.Count(); }
    // Page index, or the template page outside the list.
    CRIPPage* GetPage(int index);
    CRIPPage const* GetPage(int index) const;
    bool InsertPage(int index, CRIPPage const& page) { return m_Pages.Insert(index, page); }
    bool RemovePage(int index) { return m_Pages.Remove(index); }

    // 0 when a separation's coverage is unknown, 2 when every separation
    // covers more than 50 % (a page without separations too), else 1.
    static int ClassifyPageCoverage(CRIPPage const* page);

    int RecordNumber() const { return m_Fields.number; }
    void SetRecordNumber(int n) { m_Fields.number = n; }
    // Scan path type of the job's folder (ScanPaths.h); 4 = none.
    int Location() const { return m_Fields.location; }
    void SetLocation(int type) { m_Fields.location = type; }
    int Copies() const { return m_Fields.copies; }
    void SetCopies(int copies) { m_Fields.copies = copies; }
    SJobViewSettings ViewSettings() const;
    void SetViewSettings(SJobViewSettings const& settings);
    bool NewJob() const { return m_Fields.newJob; }
    void SetNewJob(bool on) { m_Fields.newJob = on; }
    uint8_t ReservedFlag() const { return m_Fields.reservedFlag; }
    void SetReservedFlag(uint8_t value) { m_Fields.reservedFlag = value; }
    // At most 126 bytes each.
    char const* DevName() const { return m_Fields.devName; }
    bool SetDevName(char const* name);
    char const* JobName() const { return m_Fields.jobName; }
    bool SetJobName(char const* name);
    int JobNumber() const { return m_Fields.jobNumber; }
    void SetJobNumber(int n) { m_Fields.jobNumber = n; }
    void Select() { m_Fields.selected = true; }
    void Deselect() { m_Fields.selected = false; }
    bool Selected() const { return m_Fields.selected; }
    // The job a refresh stopped in (a file name too long for the list): its
    // last page may lack files, and pages after it are not listed at all.
    // Held in memory only; the stored record has no room for it.
    bool ListedInPart() const { return m_ListedInPart; }
    void SetListedInPart(bool on) { m_ListedInPart = on; }
    // A record of a transfer or page operation of the job that was cut short
    // waits (CJobManager::JobWaits): the job is held, and the list shows it
    // so. Held in memory only, as the list was last marked.
    bool Waiting() const { return m_Waiting; }
    void SetWaiting(bool on) { m_Waiting = on; }

private:
    SRIPJobRecord m_Fields;
    bool m_ListedInPart = false;
    bool m_Waiting = false;
    CRIPRecordList<CRIPPage> m_Pages;
    CRIPPage m_TemplatePage;
};

#include "inputs/RIPRecordList.inl"
