// Stored forms of the job cache records: one RIPJ record per job (344 bytes),
// one RIPP record per page (124 bytes; older caches 116), one RIPS record per
// separation (244 bytes) and a PGID record, in the user's job cache of one
// connection ("QVUsers:<user>:<kind>:QVConnections:<connection>.data").
//
// The job, page and separation classes of the inputs subsystem keep their
// fields in these records' order; these structures are their stored forms,
// laid out field by field in the little-endian 32-bit layout. Numbering in a
// cache: jobs 1, 2, 3 ... in list order; pages and separations on running
// 1-based counters across the whole list.
//
// Which file each separation was read from (SFileIdentity) does not fit the
// 244-byte separation record; it is kept beside the list, in one RIPF record
// (ID 0) holding a 40-byte entry per separation in separation-number order:
// size, modification and change time in nanoseconds, inode, device, each a
// little-endian 64-bit word; an unknown identity has size -1. A cache written
// before it, or by a program that does not know it, has no RIPF record and
// its separations come back with unknown identities; one record rather than
// one per separation keeps the number of records a cache can hold as it was.
#pragma once

#include "database/DataBase.h"
#include "database/Records.h"
#include "foundation/FileIdentity.h"

#include <cstdint>
#include <vector>

class CDataBaseBase;

struct SRIPSepRecord {
    int32_t number = -1;
    int64_t fileDate = 0;
    int64_t fileSize = -1;
    char fileName[128] = {};
    int32_t compression = 0;
    int32_t channel = -1;
    int32_t copies = 3;
    bool opaqueInk = false;
    char colorName[64] = {};
    uint8_t color[4] = {0, 0, 0, 0};
    bool colorChanged = false;
    bool marked = false;
    double areaCoverage = -1.0;
    bool selected = false;
    bool downSampled = false;
    bool viewing = false;
    // Not in the 244 bytes: stored in the cache's RIPF record (above).
    SFileIdentity identity;

    void ToRecord(uint8_t (&rec)[kRIPSepRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kRIPSepRecordSize]);
};

// One separation's entry of the RIPF record.
void FileIdentityToEntry(SFileIdentity const& identity, uint8_t (&entry)[kRIPFileEntrySize]);
SFileIdentity FileIdentityFromEntry(uint8_t const (&entry)[kRIPFileEntrySize]);

struct SRIPPageRecord {
    int32_t number = -1;
    int32_t thumbnailID = 0;
    int32_t thumbnailSeps = 0;
    int32_t pageCacheID = 0;
    int32_t pageCacheSeps = 0;
    int32_t copies = 3;
    int32_t pageNumber = -1;
    char pageSide[16] = {};
    bool backSide = false;
    double xResolution = 0.0;
    double yResolution = 0.0;
    int32_t width = 0, height = 0, bandHeight = 0;
    bool orientationFlag = false;
    int32_t orientationAngle = 0;
    bool orientationSubFlag = false;
    int32_t rasterDepth = 0;
    int32_t interleaving = 0;
    int32_t channelsPerFile = 0;
    int32_t separationCount = 0;
    int32_t sepCount = 0;          // length of the separation list (offset 104)
    int32_t orientationKind = 0;   // 1 rotated, 2 cropped (not in the 116-byte layout)
    int32_t reserved = 0;          // offset 116, carried as it is
    bool selected = false;
    bool expanded = false;

    void ToRecord(uint8_t (&rec)[kRIPPageRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kRIPPageRecordSize]);
    // The older layout: selected and expanded at 112 and 113; the orientation
    // kind keeps its value.
    void FromRecordV1(uint8_t const (&rec)[kRIPPageV1RecordSize]);
};

struct SRIPJobRecord {
    int32_t number = -1;
    int32_t location = 4;
    int32_t copies = 3;
    int32_t ownDotGainSet = 0;
    int32_t dotGainSet = -1;
    int32_t ownToneCurveSet = 0;
    int32_t toneCurveSet = -1;
    int32_t spectralSetting = 0;
    int32_t spectralDataSet = -1;
    int32_t lightSource = -1;
    int32_t paperColor = -1;
    int32_t negative = 0;
    int32_t orientation = -1;
    bool newJob = false;
    uint8_t reservedFlag = 0;
    uint8_t reserved54 = 0;
    int32_t reserved56 = 0;
    uint8_t reserved60 = 0;
    int32_t reserved64 = 0;
    int32_t reserved68 = 0;
    char devName[128] = {};
    char jobName[128] = {};
    int32_t jobNumber = -1;
    int32_t pageCount = 0;         // offset 332
    bool selected = false;

    void ToRecord(uint8_t (&rec)[kRIPJobRecordSize]) const;
    void FromRecord(uint8_t const (&rec)[kRIPJobRecordSize]);
};

// A whole job list in memory, for writing and reading a job cache.
struct SJobCachePage {
    SRIPPageRecord page;
    std::vector<SRIPSepRecord> seps;
};
struct SJobCacheJob {
    SRIPJobRecord job;
    std::vector<SJobCachePage> pages;
};

// Writes PGID, then every job, page and separation with the cache numbering
// (each record's number is set to its ID, its child count to its list's
// length). The old cache is replaced only when every record was written; on
// any failure it stays as it was and the result is false. With the generation
// LoadJobCache gave, the cache is not written when another instance wrote it
// since (LastError says kDataChangedElsewhere; the caller loads it again),
// and a save that succeeds stores the new generation.
bool SaveJobCache(CDataBaseBase* db, char const* kind, int connectionID, int pgid,
                  std::vector<SJobCacheJob>& jobs, SDataGeneration* generation = nullptr);

// Reads a job cache back: PGID (kept when missing), then job 1 with its
// pages and their separations, job 2 and so on until a job does not read. A
// 124-byte page that does not read is tried as a 116-byte page. A page or
// separation that fails inside a job makes the cache unusable: it is deleted
// and the result is false (the jobs read so far stay in the list).
// generation (when given) receives the state of the cache file that was read.
bool LoadJobCache(CDataBaseBase* db, char const* kind, int connectionID, int* pgid,
                  std::vector<SJobCacheJob>* jobs, SDataGeneration* generation = nullptr);
