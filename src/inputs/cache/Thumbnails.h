// Page thumbnails: small RGB pictures of a page with every separation drawn
// in its ink colour, at most 64 pixels on the longer physical side.
//
// The thumbnail manager serves one input at a time. A page record keeps the
// ID of its thumbnail: 0 before the first one is built, positive while it is
// valid, negative once the idle down-sampling server has reduced a
// separation of the page (rebuilt under the same ID on the next request).
// Pictures come from memory, else from the thumbnail file, else they are
// built: pages up to 4 times 512 pixels a side from the separation files at a
// reduction scale, larger ones from the level files of the down-sample cache
// (CachePaths.h).
//
// Thumbnail files lie in the user's folder of the input,
//
//     <user space><kind>:QVThumbnails:CID<hex5>:TID<hex5>.TMB
//
// (ThumbnailFolder.h empties and deletes it), and hold a 32-byte bitmap record
// in the writing machine's byte order, then width x height pixels 0x00RRGGBB:
//
//     0 tag 0x424D0001   4 layout 0   8 origin x 0   12 origin y 0
//     16 width 1..64     20 height 1..64   24 bytes per pixel 4
//     28 pixel block (ignored)   32 pixels, rows from the top
//
// After the pixels come the identities of the separation files the picture
// was drawn from (SSourceStamp, LevelFiles.h), in the same byte order:
//
//     tag 0x51565353 ('QVSS'), count n, then per separation in page order
//     size, date (seconds since 1904), nanos, inode, place, changed: 8 bytes each
//
// A thumbnail serves only while every separation file still has the
// identity it was drawn from: a page rewritten with the same job and ink
// count keeps its ID across a rescan, but not its picture. A file without
// the identities (or whose identities cannot be read) is drawn again once.
// Readers of the bitmap record alone never see the difference.
//
// A file that cannot be read whole is deleted and rebuilt; one of another
// size stays and is replaced when the page is built anew.
//
// A picture built while a separation's file (or level file) is not there yet
// is shown but neither stored nor given to the page, so that the page is
// built again once its files exist rather than keeping inks missing. A level
// file counts as there only when it is complete and was built from the
// separation file as it is now (LevelFiles.h).
//
// Main thread only.
#pragma once

#include "inputs/ScanPaths.h"
#include "inputs/cache/LevelFiles.h"
#include "raster/BitMap.h"
#include "raster/RGBColorMix.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CColorManager;
class CConnection;
class CDataBaseBase;
class CDotGainManager;
class CDotGainSet;
class CJobManager;
class CRIPJob;
class CRIPPage;
class CRIPSep;
class CToneCurveManager;

// The longest side of a thumbnail, and the size of its stored record.
constexpr int kThumbnailSide = 64;
constexpr int kThumbnailRecordSize = 32;

class CThumbnail {
public:
    static constexpr uint32_t kTag = 0x544E0001; // 'T', 'N', version 1

    CThumbnail() = default;
    explicit CThumbnail(int id) : m_ID(id) {}
    CThumbnail(CThumbnail const&) = delete;
    // Copies the tag, ID, both flags and the pixels (the bitmap stays empty
    // when its pixels cannot be had).
    CThumbnail& operator=(CThumbnail const& other);

    uint32_t Tag() const { return m_Tag; }
    int ID() const { return m_ID; }
    void SetID(int id) { m_ID = id; }
    bool Marked() const { return m_Mark; }
    void SetMarked(bool on) { m_Mark = on; }
    bool Loaded() const { return m_Loaded; }
    void SetLoaded(bool on) { m_Loaded = on; }
    CBitMap& BitMap() { return m_BitMap; }
    CBitMap const& BitMap() const { return m_BitMap; }
    // The separation files the picture was drawn from (empty: not known).
    std::vector<SSourceStamp> const& Sources() const { return m_Sources; }
    void SetSources(std::vector<SSourceStamp> sources) { m_Sources = std::move(sources); }

private:
    std::vector<SSourceStamp> m_Sources;
    uint32_t m_Tag = kTag;
    int m_ID = 0;
    bool m_Mark = false;
    bool m_Loaded = false;
    CBitMap m_BitMap{false};
};

class CThumbnailManager : public CScanPaths, public CRGBColorMix {
public:
    CThumbnailManager();
    // Drops every record and the placeholder; the files stay on disk.
    virtual ~CThumbnailManager();
    CThumbnailManager(CThumbnailManager const&) = delete;
    CThumbnailManager& operator=(CThumbnailManager const&) = delete;

    // ---- Settings (none owned) ----
    void SetManagers(CDataBaseBase* db, CColorManager* colors, CDotGainManager* dotGains, CToneCurveManager* toneCurves);
    void SetNegative(bool on) { m_Negative = on; }
    void SetDotGainEnabled(bool on) { m_DotGain = on; }
    void SetDotGainIndex(int index) { m_DotGainIndex = index; }
    void SetToneCurveEnabled(bool on) { m_ToneCurves = on; }
    void SetToneCurveIndex(int index) { m_ToneCurveIndex = index; }
    // The down-sample cache's workspace (ends with ":").
    void SetWorkSpace(char const* folder);

    // ---- The input served ----
    // Drops every record and lists the input's thumbnail files (names of
    // "TID", five hexadecimal digits, ".TMB"); false when the folder cannot
    // be read to its end or a record cannot be added.
    bool LoadThumbnails(CConnection* connection);
    // Deletes the files and records of IDs no page of the job manager holds;
    // the next new ID follows the largest one left.
    bool PurgeThumbnails(CConnection* connection, CJobManager* jobs);
    // Drops every record, then deletes the input's thumbnail files, and the
    // folder when nothing else is in it; a failure is shown as a warning and
    // gives false.
    bool DeleteThumbnails(CConnection* connection);
    // Deletes a folder's thumbnail files, then the folder.
    bool DeleteThumbnailFolder(char const* folder);

    // ---- Pictures ----
    // The page's thumbnail (owned by the manager, valid until the next call
    // that changes the records), the red placeholder for a page whose
    // resolution is unusable, or null when it cannot be had.
    CBitMap* GetThumbnail(CJobManager* jobs, CRIPJob* job, CRIPPage* page);
    // Renders the page into *result (see the file comment): result, the
    // placeholder, or null. *complete (when given) tells whether every
    // separation's file was there.
    CBitMap* BuildThumbnail(CJobManager* jobs, CRIPJob* job, CRIPPage* page, CBitMap* result,
                            bool* complete = nullptr);
    // With sources, their identities follow the pixels.
    bool WriteThumbnail(int id, CBitMap const& bitmap, std::vector<SSourceStamp> const* sources = nullptr);
    // Reads the file of an ID into *bitmap; a file cut short is deleted, one of
    // another size or kind stays. False either way. *sources (when given)
    // gets the identities stored after the pixels, empty when there are none.
    bool ReadThumbnail(int id, CBitMap* bitmap, std::vector<SSourceStamp>* sources = nullptr);
    // The identities of the page's separation files as they are now, in page order.
    std::vector<SSourceStamp> SourceStamps(CJobManager* jobs, CRIPJob const* job, CRIPPage const* page);
    // The 64 x 64 red picture, made on first use (null without memory).
    CBitMap* Placeholder();

    // ---- Records ----
    int NewThumbnailID() { return m_NextID++; }
    int NextThumbnailID() const { return m_NextID; }
    int ThumbnailCount() const { return int(m_Thumbnails.size()); }
    CThumbnail* Thumbnail(int index) const;
    // Position of the first record of an ID, -1 when none.
    int FindThumbnail(int id) const;
    // A copy of the record at 0..count; an ID of 0 or less gets a new one, a
    // higher one raises the next ID past it.
    bool InsertThumbnail(int position, CThumbnail const& thumbnail);
    bool RemoveThumbnail(int position);

    // ---- Paths ----
    int ConnectionID() const { return m_ConnectionID; }
    // The input's thumbnail folder (ends with ":"); false without an input or database.
    bool ThumbnailFolder(std::string* folder);
    bool ThumbnailFilePath(int id, std::string* path);
    // The smallest power of two, from 2, that brings both halved sides of the
    // page to 512 or less.
    static int ThumbnailFactor(CRIPPage const* page);
    // The level file of a separation at a factor in the down-sample cache
    // (named after the separation file's place in the job's folder).
    bool CachedLevelPath(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep, int factor,
                         std::string* path, bool keepExtension);

private:
    void DropAll();
    // The folder of a job's files (the input's, or its output folder).
    bool JobFolder(CRIPJob const* job, std::string* folder);
    // The set a job uses (its own, else the default), or null for none.
    CDotGainSet const* DotGainFor(CRIPJob const* job, int depth);
    // One rendering of every separation into the packed accumulator.
    bool BuildPass(CJobManager* jobs, CRIPJob* job, CRIPPage* page, int factor, int negativeClass,
                   CBitMap* accumulator, bool* rendered, bool* complete, double* xResolution, double* yResolution);
    // The accumulator's picture at 64 pixels on the longer physical side.
    bool ReduceToThumbnail(CBitMap* accumulator, double xResolution, double yResolution, CBitMap* result);
    void DeleteThumbnailFile(int id);

    CDataBaseBase* m_DataBase = nullptr;
    int m_ConnectionID = -1;
    std::string m_KindName;
    std::string m_WorkSpace;
    std::string m_ImagePath;
    std::string m_OutputPath;
    int m_NextID = 1;
    std::vector<std::unique_ptr<CThumbnail>> m_Thumbnails;
    bool m_Negative = false;
    bool m_DotGain = false;
    int m_DotGainIndex = 0;
    bool m_ToneCurves = false;
    int m_ToneCurveIndex = 0;
    CColorManager* m_Colors = nullptr;
    CDotGainManager* m_DotGainManager = nullptr;
    CToneCurveManager* m_ToneCurveManager = nullptr;
    CBitMap m_Placeholder{false};
    // The picture of a page built while some of its files were missing.
    CBitMap m_Unstored{false};
};
