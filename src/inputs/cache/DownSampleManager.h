// CDownSampleManager: the reduction levels of one separation file (or of one
// colour-managed composite of several page buffers) in the workspace cache.
//
// A level is the source reduced by an integer factor (or to a resolution)
// to 8 bits per pixel, kept as a PGB file (see CachePaths.h and
// LevelFiles.h). The level table lists the factors a view may use (entry 0 is
// the source itself); its done flags say which can be shown now: factors up
// to 4 always (the view reduces the source itself), others once their file
// is complete and current.
//
// A build runs in slices. A start works out which levels are missing, as a
// tree of reductions: ladders of factors (2, 4, 8 ...; with extra ladders also
// 3, 6, 12 ...; 5, 10, 20 ...; 7, 14, 28 ...), each ending at the first level
// within 511 x 511, the first such level being the small level. Levels of 4
// and less are never written; unwanted steps fold into direct steps of 4, 6,
// 8, 16 or 32; a build of one chain starts from its deepest current level
// instead of the source. Then each DownSampleBands reduces source bands for
// about one tick: every top-level level reduces the same source band, and
// each deeper level is fed from its parent's finished bands. EndDownSample
// finishes the files.
//
// Levels are used only when complete and built from the current source:
//   - every level but the small one is written under a temporary name (in a
//     ".building" folder beside it) and renamed into place once finished;
//   - the small level is written in place so that the view can show it while
//     it is built (status 2 and 3), but its header stays unstamped and its
//     table marks the bands still to come until it is finished;
//   - a level is current only when its stamp (LevelFiles.h) matches the
//     source as it is now in every part (size, dates to the nanosecond,
//     inode and place), for every kind; a level that is not current is
//     deleted where it can be and rebuilt;
//   - the level file's name carries the source's place (CachePaths.h), so
//     two sources of one name never take turns at one file;
//   - a level whose patch or close fails, or whose source changed while it was
//     built, is deleted and not marked done; an aborted or destroyed build
//     deletes every file it made.
// A build makes each level file where nothing stands and holds a lock on it
// from that moment, so that no other instance deletes it under the build;
// it writes and reopens the file through its own descriptor only, never by
// name. Two instances making the same level each write a file of their own.
// Instances remove cache folders they find empty: a folder on the way to a
// level's file that goes before the file stands in it is made again and the
// file tried again (a few turns).
//
// Main thread only; a slice never yields. Within a slice the top-level
// levels (each with the levels below it and its files) reduce a source band
// side by side on threads of their own, which touch nothing else; a
// composite's bands are made on a thread of their own that the slices only
// look in on (see SetBandsOnThread). The view model, the idle
// down-sampling server and the per-kind subclasses (rip/RIPDownSampleManager.h
// and the other kinds) use it.
#pragma once

#include "database/Color.h"
#include "database/DotGain.h"
#include "inputs/cache/LevelFiles.h"
#include "raster/BitMap.h"
#include "reduction/DownSampleData.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDiskGarbageCollectorBase;
class CLevelWorkers;
struct SBandThread;
struct SFirstLevel;
class CPageBuffer;
class CPGBFile;
class CSpectralConvert;

// Statuses of a build.
enum {
    kDownSampleStarted = 1,  // started, waiting for its first slice
    kDownSampleRunning = 2,  // reducing; the small level's file is open
    kDownSampleSmallClosed = 3, // reducing; the small level's file was closed after the last slice
    kDownSampleBandsDone = 5, // every source band reduced: EndDownSample must follow
    kDownSampleIdle = 6,     // no build (finished, aborted, nothing missing)
    kDownSampleFailed = 7    // the last start or slice failed
};

// LevelStatus results.
enum { kLevelNoFile = 0, kLevelBuilding = 2, kLevelComplete = 5 };

// The geometry of a level (or of the source at the root of a build).
struct SLevelGeometry {
    int width = 0;
    int height = 0;
    int bandHeight = 0;
    int bytesInLine = 0;
    int64_t bytesInBand = 0;
    int dataWidth = 0;
    int bandCount = 0;
    int channels = 1;
    double xResolution = 0.0;
    double yResolution = 0.0;
};

// A level from its parent: by an integer step (qx, qy unused), or, with step
// 0, by the ratios qx and qy (sizes rounded to the nearest, halves away from
// zero). Bands hold at most 1 MiB but at least 8 lines. False when a size
// would not be positive or a band would not fit an int.
bool ComputeLevelGeometry(SLevelGeometry const& parent, int step, double qx, double qy, SLevelGeometry* level);

// One node of a build (see the file comment).
struct SReductionLevel {
    SReductionLevel();
    ~SReductionLevel();
    SReductionLevel(SReductionLevel const&) = delete;
    SReductionLevel& operator=(SReductionLevel const&) = delete;

    bool wanted = true;   // a file is to be built
    bool small = false;   // the small level
    bool dotGain = false; // its reducers apply dot gain
    bool fromSource = false;
    int factor = 1;       // relative to the source
    int step = 1;         // relative to the parent; 0 for a level made for a resolution
    int index = 0;        // position of the factor in the level table
    double xRatio = 0.0, yRatio = 0.0;
    SLevelGeometry geometry;
    int sourceBandsUsed = 0;
    int bandsWritten = 0;
    int headerVersion = 0;     // the source header's version the level's header was made from
    std::vector<SDownSampleBand> sourceLines;
    std::vector<SDownSampleBand> destinationLines;
    std::vector<std::unique_ptr<CDownSampleData>> reducers;
    uint8_t* bandBuffer = nullptr; // one band of all channels (counted memory)
    // Per channel, for the coverage: the sums of the last column and of the
    // last row written, and their corner (edge cells stand for fewer pixels).
    std::vector<int64_t> lastColumnSums, lastRowSums, cornerValues;
    // Per channel, the sum of the values written, where no reducer counted them.
    std::vector<int64_t> valueSums;
    int bandLines = 0;             // lines of the destination band being filled
    std::string fileName;          // where the level lives
    std::string writeName;         // where it is written (fileName for the small level)
    std::unique_ptr<CPGBFile> file;
    int keeper = -1;               // descriptor holding the builder's lock
    int writeError = 0;            // errno of its file's failed write, on whatever thread
    std::unique_ptr<SReductionLevel> firstChild;
    std::unique_ptr<SReductionLevel> nextSibling;
};

class CDownSampleManager {
public:
    // The disk cache may be null (nothing registered then).
    explicit CDownSampleManager(CDiskGarbageCollectorBase* diskCache);
    // Drops a running build with its files.
    virtual ~CDownSampleManager();
    CDownSampleManager(CDownSampleManager const&) = delete;
    CDownSampleManager& operator=(CDownSampleManager const&) = delete;

    // ---- The kind's slots ----
    // How the separation file's name becomes the level file's (see LevelFileLeaf).
    virtual bool ExtensionMakesUnique() { return false; }
    // A new, unopened page buffer of the input's kind.
    virtual CPageBuffer* NewPageBuffer() = 0;
    // The kind's folder name: "QVPGB", "QVTIFF", ...
    virtual char const* ConnectionName() = 0;
    // Whether a level must also have the source's modification date. Kept
    // for the kinds; the levels of every kind are now held to the source's
    // whole identity, which a rewritten page of the same size and an
    // unchanged date in seconds does not keep.
    virtual bool CheckCacheDate() = 0;

    // ---- Settings ----
    // When the flag changes, or stays on and the set differs: both stored and
    // every done flag cleared.
    void SetDotGain(bool on, CDotGainSet const* set);
    void SetViewPageBuffer(CPageBuffer* page) { m_ViewPageBuffer = page; }
    void SetNegative(bool negative) { m_Negative = negative; }
    void SetCompositeID(int id, int sequence)
    {
        m_CompositeID = id;
        m_SequenceNumber = sequence;
    }
    void SetPaperColor(CColor const* color);
    void SetSpectralConvert(CSpectralConvert* converter) { m_SpectralConvert = converter; }
    void SetSpectralDataID(int id) { m_SpectralDataID = id; }
    void SetMonitorProfile(char const* name) { m_MonitorProfile = name != nullptr ? name : ""; }
    void SetRenderIntent(int intent) { m_RenderIntent = intent; }
    void SetStandardObserver(int observer) { m_StandardObserver = observer; }
    void SetLightSourceID(int id) { m_LightSourceID = id; }

    // ---- Builds ----
    // folder (ending in ":") and file name of the separation; sourceDate is
    // kept for the callers (the levels are checked against the file itself).
    // Modes: 1 nothing, 2 levels narrower than maxWidth and lower than
    // maxHeight, 3 levels under 192 dpi, 4, 5 and 7 every level, 6 the level
    // at table index `level`. False and status 7 on failure; status 6 when
    // nothing is missing.
    virtual bool StartDownSample(char const* folder, char const* fileName, uint64_t sourceDate, int mode, int level,
                                 bool extraLadders, int maxWidth, int maxHeight, int connectionID, int jobNumber,
                                 char const* workspace);
    // The same for a composite of colour method 1 to 5 over page buffers the
    // caller keeps open; with composite id 0 only the arguments are stored.
    virtual bool StartCompositeDownSample(CPageBuffer** buffers, int count, int colorMethod, int mode, int level,
                                          bool extraLadders, int maxWidth, int maxHeight, int connectionID,
                                          int jobNumber, char const* workspace);
    virtual bool RestartDownSample();
    // Only the level at that table index.
    virtual bool DownSampleLevel(int index);
    // One extra level for a resolution, named by its pixel size.
    virtual bool DownSampleResolution(double xResolution, double yResolution);
    // One slice: source bands for about one tick (at least one). With
    // closeSmall the small level's file is closed after the slice, so that a
    // reader sees its tables (status 3); the next slice opens it again.
    virtual bool DownSampleBands(bool closeSmall);
    // Finishes every level file; true when all were finished.
    virtual bool EndDownSample();
    // Drops the build and deletes its files; status 6.
    virtual void AbortDownSample();

    // ---- The level a view needs first ----
    // The level at table index `index` made before everything else, from the
    // source at its own factor: along the steps the build in its mode takes
    // to it (so its pixels are the ladder's), its rows in pieces that threads
    // of their own reduce in the background, every core of the machine on
    // the pieces of every manager making one (see RunFirstLevels); the levels
    // on the way that the build in its mode writes are written as the pieces
    // come, so the source is read once for all of them. A running build is
    // dropped for it, and so is a level being made first for another index
    // (finished first where all its pieces are made): the level asked for
    // last goes ahead; once its files are finished (EndDownSample), the rest
    // follows at its next slice, in pieces too, the level nearest the one the
    // view asked for first, every file as the build in its mode makes it, the
    // files made first taken as they stand. Dot gain and pages of several
    // channels (a band series each, one after another in every band, or of 8
    // bits interleaved in their pixels) are made so. False, and nothing
    // changed, when the level cannot be: a composite, bits interleaved in
    // their pixels (older page buffers), a level of a resolution, a level of
    // 4 or less, or one already current; the caller builds it as before.
    bool StartFirstLevel(int index);
    bool FirstLevelRunning() const { return m_First != nullptr; }
    // The table index of the level being made first; -1 when none is.
    int FirstLevelIndex() const;
    // Waits for the first levels of the managers (none of the caller's time
    // goes into reducing them) until every one is made or has failed, or
    // `ticks` ticks have passed and some piece of them was made meanwhile
    // (with 0 ticks it only looks at how far they are). A
    // manager whose level is made gets status 5; one whose piece failed
    // starts its build in its mode again (status 1: its source is read
    // again the plain way, and what fails is told then). False when any failed.
    static bool RunFirstLevels(std::vector<CDownSampleManager*> const& managers, int ticks);
    // Pieces of about this many source lines (0: the default, 2048); for the tests.
    static void SetFirstLevelPieceLines(int lines);
    // No piece is taken while paused; for the tests, which change a source
    // under levels begun.
    static void PauseFirstLevels(bool paused);
    // The cores this process may run on.
    static int UsableCores();

    // ---- A composite's bands on a thread of its own ----
    // A composite's build (and a build of a level of a resolution) reduces
    // its bands on a thread of its own. A composite's thread is given, at the
    // first slice, page buffers of its own, opened on the composite buffers'
    // files and given their view settings (CompositeLevels.h), the paper,
    // the negative and the method, so that it shares nothing the caller
    // touches but the spectral converter, which the caller leaves to the
    // build while it runs; a separation's reads the build's own source.
    // Each slice then only looks in and says how far it is; once every band
    // is made the status is 5 and EndDownSample finishes the files on the
    // caller's thread. A slice that finds the composite buffers' view
    // settings (or the paper or the negative) changed sets the build aside
    // and begins it again with the new ones. Where a buffer cannot be had
    // again the slices reduce as before.
    // Off (false), every such build is reduced in the caller's slices; for
    // the tests and the measurements, which compare the two.
    static void SetBandsOnThread(bool on);
    // No band is taken while paused; for the tests.
    static void PauseBandThreads(bool paused);
    bool BandsOnThread() const { return m_BandThread != nullptr; }
    // Waits until the thread has made one more band or ended, or `ticks`
    // ticks have passed: for callers that drive the slices by hand and would
    // otherwise only spin.
    void WaitBandThread(int ticks);

    // A level file that could not be made or written (an errno value),
    // named: a full disk ("The Disk is full:") is said once until a level is
    // finished again (by any manager: the plates share the workspace); other
    // causes every time. The program's thread only.
    void TellLevelNotWritten(std::string const& hfsPath, int error);

    // ---- What the view model reads ----
    virtual int DownSampleStatus() const { return m_Status; }
    virtual int LevelCount() const { return int(m_LevelFactors.size()); }
    virtual int LevelFactor(int index) const;
    virtual bool LevelComplete(int index) const;
    virtual bool LevelCached(int index);
    virtual int LevelStatus(int index);
    bool CacheFileExists(double xResolution, double yResolution);
    bool SmallLevelPending() const { return m_SmallLevelPending; }
    virtual int ProgressLines() const { return m_ProgressLines; }
    virtual int ProgressTotal() const { return m_ProgressTotal; }
    // The in-use marks of the files of every table entry above factor 4 cleared.
    virtual void ReleaseCacheFiles();

    // ---- Paths (fileName null: the manager's) ----
    bool LevelFileName(int index, char const* fileName, std::string* out);
    bool CacheFileName(double xResolution, double yResolution, char const* fileName, std::string* out);
    bool FactorFileName(int factor, std::string* out, char const* fileName = nullptr);
    bool SizeFileName(int width, int height, std::string* out, char const* fileName = nullptr);
    // Whether the file of a factor (of a pixel size) exists and is current;
    // one that is not is deleted when it can be.
    bool LevelFileCurrent(int factor);
    bool CacheFileCurrent(int width, int height);

    // ---- For tests and diagnostics ----
    struct SPlannedLevel {
        int factor;
        int step;       // from its parent
        int parentFactor;
        bool wanted;    // a file is written
        bool small;
        int width, height, bandHeight;
    };
    // The running build's tree, parents before children.
    std::vector<SPlannedLevel> Plan() const;
    SSourceStamp SourceStamp();

private:
    bool BeginStart();
    // With start false the tree is only planned (no file opened, the source
    // released): m_Root holds it.
    bool BuildLevels(int mode, int level, bool start = true);
    // With everyChain the same pieces also make the ladder's other chains
    // from the same root (the rest of the ladder, in fewer reads).
    bool PlanFirstLevel(int mode, int level, int index, bool everyChain = false);
    // The rest's first chain started in pieces: 1; nothing left (status 6):
    // 0; -1 when the rest is not made so (nothing changed).
    int StartRestInPieces();
    bool OpenFirstReaders(int count);
    bool FinishFirstLevel();
    // Whether this build's mode is one the pieces make (FirstLevelPieces.cpp).
    bool PiecesTakeMode() const;
    void DropUnwantedLevels(SReductionLevel* node);
    bool ShapeFactor(int factor) const;
    bool OpenSource(int mode);
    void ReleaseSource();
    void PickDotGainColor();
    int AddLevelChain(SReductionLevel* parent, int const* factors, int n);
    void MarkCachedLevels();
    bool PruneLevels(SReductionLevel* node, int mode, int level);
    void SkipCachedLevels();
    void MergeLevelSteps(SReductionLevel* node);
    bool StartLevels();
    // The build's source (or the current level it starts from), opened to be read.
    bool OpenBuildSource(bool* dotGain, bool bands = true);
    bool OpenLevels(SReductionLevel* parent, bool dotGain);
    bool OpenLevel(SReductionLevel* parent, SReductionLevel* node, bool dotGain);
    bool CreateLevelFile(SReductionLevel* node);
    bool SetUpReducers(SReductionLevel* parent, SReductionLevel* node);
    bool ReadSourceBand(int bandHeight, int bands);
    // What a composite band is rendered from: the caller's buffers and the
    // manager's settings, or the thread's own copies of them.
    struct SCompositeView {
        std::vector<CPageBuffer*> const* buffers = nullptr;
        CColor const* paper = nullptr;
        bool negative = false;
        int method = 0;
        CSpectralConvert* convert = nullptr;
    };
    SCompositeView OwnCompositeView() const;
    bool RenderCompositeBand(int bandHeight, SCompositeView const& view);
    // One source band made and reduced by every top-level level.
    bool ReduceNextBand(int bandHeight, int bands, bool fromComposite, CPageBuffer* colourSource,
                        std::vector<SReductionLevel*> const& tops, SCompositeView const& view);
    // The build's bands handed to a thread (CompositeLevels.cpp): false
    // when they stay with the slices.
    bool StartBandThread(int bandHeight, int bands, bool fromComposite, CPageBuffer* colourSource);
    bool LookInBandThread();
    void StopBandThread();
    bool ReduceBand(SReductionLevel* level, int bands, CPageBuffer* colourSource);
    bool FinishLevel(SReductionLevel* node, SSourceStamp const& now);
    bool PatchLevelHeader(SReductionLevel* node);
    void NoteEdges(SReductionLevel* level, int lines);
    // The sum of a level's values weighted by the source pixels of each cell,
    // for the coverage; -1 for a level of a resolution.
    int64_t SourceWeightedSum(SReductionLevel const* node, int channel, int64_t sum) const;
    void DropLevelFile(SReductionLevel* node);
    // A full disk met by the build (a level's kept write error, else
    // `error`) said once; true when the build met one.
    bool TellBuildFailure(int error);
    // A slice that failed: said, the build dropped with its files, status 7.
    bool FailBuild();
    void FreeTree();
    bool Composite() const { return m_ColorMethod != 0; }
    bool BuildsFile(std::string const& path) const;
    bool FileCurrent(std::string const& path);
    std::string CachePath(std::string const& levelName);
    std::string FileLeaf(char const* fileName);
    SReductionLevel* ProgressLevel() const;
    CPageBuffer* FirstComposite() const { return m_CompositeBuffers.empty() ? nullptr : m_CompositeBuffers[0]; }

    // Composite settings and paths.
    int m_CompositeID = 0;
    int m_SequenceNumber = 0;
    bool m_Negative = false;
    CColor m_PaperColor;
    int m_ColorMethod = 0;
    std::string m_MonitorProfile;
    int m_RenderIntent = 0;
    int m_StandardObserver = 0;
    int m_JobNumber = -1;
    int m_ConnectionID = -1;
    int m_SpectralDataID = 0;
    int m_LightSourceID = 0;
    std::string m_WorkSpace;
    std::string m_FileName;
    std::string m_Folder;
    std::vector<CPageBuffer*> m_CompositeBuffers;
    uint64_t m_SourceDate = 0;

    // The source and its geometry (kept between builds).
    CPageBuffer* m_Source = nullptr;
    bool m_OwnsSource = false;
    CPageBuffer* m_ViewPageBuffer = nullptr;
    SLevelGeometry m_SourceGeometry;
    int m_SourceChannels = 0;
    std::string m_SourceColorName; // channel 0's colour, for the dot-gain part of paths
    bool m_GeometryKnown = false;

    bool m_DotGain = false;
    CDotGainSet m_DotGainSet;
    int m_MaxWidth = 0;
    int m_MaxHeight = 0;
    int m_Mode = 1;
    int m_Level = 0;
    bool m_ExtraLadders = false;
    bool m_SmallLevelPending = false;
    SReductionLevel* m_SmallLevel = nullptr;
    std::unique_ptr<SReductionLevel> m_Root; // the build's tree (null when none runs)

    // The page's own pixels of each channel (set bits, or byte sums), counted
    // over the source bands read in order, for the levels' coverage.
    std::vector<int64_t> m_SourceInk;
    int m_SourceInkBands = 0;
    bool m_SourceInkDotGain = false;

    // Source lines turned back to what the page stores (see SetUpReducers).
    bool m_RestoreStored = false;
    std::vector<uint8_t> m_RestoredLines;

    CBitMap m_SeparationsBitmap{true};
    CBitMap m_BandBitmap{false};
    CBitMap m_PlaneBitmap{true};

    std::vector<int> m_LevelFactors;
    std::vector<uint8_t> m_DoneFlags;
    int m_Status = kDownSampleStarted;
    int m_ProgressLines = 0;
    int m_ProgressTotal = 0;
    CDiskGarbageCollectorBase* m_DiskCache;
    CSpectralConvert* m_SpectralConvert = nullptr;

    // The source's stamp, taken once per build (and levels checked during it).
    SSourceStamp m_BuildStamp;
    bool m_InBuild = false;
    std::vector<std::pair<std::string, bool>> m_Checked;

    // Threads that reduce the top-level levels of a band side by side.
    std::unique_ptr<CLevelWorkers> m_Workers;

    // The composite's bands being made on a thread of their own, and what
    // the running build was begun as, to begin it again.
    std::unique_ptr<SBandThread> m_BandThread;
    int m_BuildMode = 0;
    int m_BuildLevel = 0;
    bool m_BuildForResolution = false;
    double m_BuildXResolution = 0.0, m_BuildYResolution = 0.0;

    // The level made first, while it is made (see StartFirstLevel).
    std::unique_ptr<SFirstLevel> m_First;
    // The factors of the levels made in pieces since the last start: the
    // builds take their files as they stand while they plan as if those were
    // still to be made, so the rest is made as the whole build makes it.
    std::vector<int> m_PieceMade;
    // The rest of the ladder starts at the next slice (after levels made first).
    bool m_RestPending = false;
    // The level the view asked for last (StartFirstLevel): the rest of the
    // ladder makes the chain nearest to it first.
    int m_ViewedIndex = -1;
};
