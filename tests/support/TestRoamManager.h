// A roam manager for the view model's tests: its page buffers are in-memory
// pages (qvtest::CTestPageBuffer) looked up by file name, whose pixels
// encode their page coordinates, and its down-sample managers are scripted.
//
//     qvtest::CTestRoamManager roam;
//     roam.AddPage("Cyan.pgb", 16, 16);            // 8-bit, 300 dpi, pixels RoamPixel(x, y, 0)
//     roam.script = [](qvtest::CScriptedDownSampleManager& m) { m.factors = {1, 2, 4, 8}; };
//     roam.Initialize(&jobs, "In:", 1, 0, false, 0, 0, "", 0, 800, 600, 0, 1, "Work:");
//     roam.SyncViewedSeparations();
//     roam.Manager(0)->log                          // "StartDownSample Cyan.pgb", ...
//
// A scripted manager answers its statuses, level table and per-level
// questions from its fields, logs every build call, and takes the status
// after each DownSampleBands from a queue. Real reductions come from the
// per-kind roam managers (viewmodel/RoamManagers.h) instead.
//
// Header-only, without GoogleTest, so that benchmarks can use it too (they
// also compile support/TestPageBuffer.cpp).
#pragma once

#include "inputs/cache/DownSampleManager.h"
#include "support/TestPageBuffer.h"
#include "viewmodel/RoamManager.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace qvtest {

// The pixel of a test page at (x, y) of channel c: unique within 16 x 16.
inline uint8_t RoamPixel(int x, int y, int c) { return uint8_t((y * 16 + x + c * 97) & 0xFF); }

class CScriptedDownSampleManager : public CDownSampleManager {
public:
    explicit CScriptedDownSampleManager(CDiskGarbageCollectorBase* cache = nullptr) : CDownSampleManager(cache) {}

    // ---- The script ----
    std::vector<int> factors{1, 2, 4, 8, 16};
    int status = kDownSampleIdle;
    // The status every start (StartDownSample, the composite start,
    // RestartDownSample, DownSampleLevel) leaves: kDownSampleIdle when
    // nothing is missing.
    int startStatus = kDownSampleStarted;
    // The status after each DownSampleBands, in turn; when empty, BandsDone.
    std::deque<int> bandStatuses;
    // Progress after each DownSampleBands: lines done grow by bandLines up to total.
    int bandLines = 10;
    int progressTotal = 100;
    bool failStart = false, failRestart = false, failLevel = false, failBands = false, failEnd = false;
    // Called by EndDownSample (e.g. to mark the levels built as cached).
    std::function<void(CScriptedDownSampleManager&)> onEnd;
    // Called by DownSampleLevel with its index.
    std::function<void(CScriptedDownSampleManager&, int)> onLevel;

    // Per level index: LevelCached, LevelComplete and LevelStatus answers.
    void SetLevel(int index, bool cached, bool complete, int levelStatus)
    {
        Grow(index);
        m_Cached[size_t(index)] = cached;
        m_Complete[size_t(index)] = complete;
        m_LevelStatus[size_t(index)] = levelStatus;
    }

    // ---- What happened ----
    std::vector<std::string> log;
    int Count(std::string const& call) const
    {
        return int(std::count_if(log.begin(), log.end(),
                                 [&](std::string const& l) { return l.compare(0, call.size(), call) == 0; }));
    }
    std::string startedFolder, startedFile;
    uint64_t startedDate = 0;
    int startedMode = 0, startedLevel = 0, startedMaxWidth = 0, startedMaxHeight = 0, startedConnection = 0,
        startedJob = 0, startedColorMethod = 0, startedBufferCount = 0;
    bool startedExtended = false;
    int progressLines = 0;

    // ---- The calls ----
    CPageBuffer* NewPageBuffer() override { return nullptr; }
    char const* ConnectionName() override { return "QVTEST"; }
    bool CheckCacheDate() override { return false; }

    bool StartDownSample(char const* folder, char const* fileName, uint64_t sourceDate, int mode, int level,
                         bool extraLadders, int maxWidth, int maxHeight, int connectionID, int jobNumber,
                         char const* workspace) override
    {
        log.push_back(std::string("StartDownSample ") + (fileName != nullptr ? fileName : ""));
        startedFolder = folder != nullptr ? folder : "";
        startedFile = fileName != nullptr ? fileName : "";
        startedDate = sourceDate;
        Record(mode, level, extraLadders, maxWidth, maxHeight, connectionID, jobNumber);
        KeepPaths(mode, level, extraLadders, maxWidth, maxHeight, connectionID, jobNumber, workspace);
        return Started(failStart);
    }
    bool StartCompositeDownSample(CPageBuffer** buffers, int count, int colorMethod, int mode, int level,
                                  bool extraLadders, int maxWidth, int maxHeight, int connectionID, int jobNumber,
                                  char const* workspace) override
    {
        (void)buffers;
        log.push_back("StartCompositeDownSample " + std::to_string(count));
        startedColorMethod = colorMethod;
        startedBufferCount = count;
        Record(mode, level, extraLadders, maxWidth, maxHeight, connectionID, jobNumber);
        KeepPaths(mode, level, extraLadders, maxWidth, maxHeight, connectionID, jobNumber, workspace);
        return Started(failStart);
    }
    bool RestartDownSample() override
    {
        log.push_back("RestartDownSample");
        return Started(failRestart);
    }
    bool DownSampleLevel(int index) override
    {
        log.push_back("DownSampleLevel " + std::to_string(index));
        if (onLevel)
            onLevel(*this, index);
        return Started(failLevel);
    }
    bool DownSampleResolution(double xResolution, double yResolution) override
    {
        log.push_back("DownSampleResolution " + std::to_string(xResolution) + " " + std::to_string(yResolution));
        return Started(failLevel);
    }
    bool DownSampleBands(bool closeSmall) override
    {
        log.push_back(std::string("DownSampleBands ") + (closeSmall ? "close" : "keep"));
        if (failBands) {
            status = kDownSampleFailed;
            return false;
        }
        progressLines = std::min(progressLines + bandLines, progressTotal);
        if (bandStatuses.empty()) {
            status = kDownSampleBandsDone;
        } else {
            status = bandStatuses.front();
            bandStatuses.pop_front();
        }
        return true;
    }
    bool EndDownSample() override
    {
        log.push_back("EndDownSample");
        status = kDownSampleIdle;
        if (onEnd)
            onEnd(*this);
        return !failEnd;
    }
    void AbortDownSample() override
    {
        log.push_back("AbortDownSample");
        status = kDownSampleIdle;
    }
    int DownSampleStatus() const override { return status; }
    int LevelCount() const override { return int(factors.size()); }
    int LevelFactor(int index) const override
    {
        return index >= 0 && index < int(factors.size()) ? factors[size_t(index)] : 0;
    }
    bool LevelComplete(int index) const override { return At(m_Complete, index) != 0; }
    bool LevelCached(int index) override { return At(m_Cached, index) != 0; }
    int LevelStatus(int index) override { return At(m_LevelStatus, index); }
    int ProgressLines() const override { return progressLines; }
    int ProgressTotal() const override { return progressTotal; }
    void ReleaseCacheFiles() override { log.push_back("ReleaseCacheFiles"); }

private:
    void Grow(int index)
    {
        if (index >= int(m_Cached.size())) {
            m_Cached.resize(size_t(index) + 1, 0);
            m_Complete.resize(size_t(index) + 1, 0);
            m_LevelStatus.resize(size_t(index) + 1, 0);
        }
    }
    static int At(std::vector<int> const& v, int index)
    {
        return index >= 0 && index < int(v.size()) ? v[size_t(index)] : 0;
    }
    bool Started(bool fail)
    {
        if (fail) {
            status = kDownSampleFailed;
            return false;
        }
        status = startStatus;
        progressLines = 0;
        return true;
    }
    void Record(int mode, int level, bool extended, int maxWidth, int maxHeight, int connectionID, int jobNumber)
    {
        startedMode = mode;
        startedLevel = level;
        startedExtended = extended;
        startedMaxWidth = maxWidth;
        startedMaxHeight = maxHeight;
        startedConnection = connectionID;
        startedJob = jobNumber;
    }
    // Lets the base class name the level files (FactorFileName): a composite
    // start of no colour method stores the context and touches no file.
    void KeepPaths(int mode, int level, bool extended, int maxWidth, int maxHeight, int connectionID, int jobNumber,
                   char const* workspace)
    {
        CDownSampleManager::StartCompositeDownSample(nullptr, 0, 0, mode, level, extended, maxWidth, maxHeight,
                                                     connectionID, jobNumber, workspace);
    }

    std::vector<int> m_Cached, m_Complete, m_LevelStatus;
};

// One page of the test roam manager.
struct SRoamTestPage {
    int width = 16;
    int height = 16;
    int channels = 1;
    int xResolution = 300;
    int yResolution = 300;
    int bandHeight = 8;
    std::vector<std::string> colorNames;
    std::function<uint8_t(int x, int y, int c)> pixel = RoamPixel;
    // Where set, channel c's samples, width x height row by row, in place of
    // pixel: a large page is copied a row at a time instead of asked for
    // pixel by pixel at every open.
    std::vector<std::shared_ptr<std::vector<uint8_t> const>> planes;
};

// The header and band blocks of a page: 8 bits, rows padded to 4 bytes,
// bands of one channel after another for several channels.
inline void FillRoamTestPage(CTestPageBuffer& buffer, SRoamTestPage const& page)
{
    STestPageHeader& h = buffer.Header();
    h.width = page.width;
    h.height = page.height;
    h.depth = 8;
    h.channels = page.channels;
    h.style = page.channels > 1 ? 4 : 1;
    h.bandHeight = page.bandHeight;
    h.packing = 4;
    h.xResolution = page.xResolution;
    h.yResolution = page.yResolution;
    h.colorNames = page.colorNames;
    int const rowBytes = (page.width + 3) / 4 * 4;
    int const bands = (page.height + page.bandHeight - 1) / page.bandHeight;
    for (int c = 0; c < page.channels; ++c) {
        for (int b = 0; b < bands; ++b) {
            int const y0 = b * page.bandHeight, lines = std::min(page.bandHeight, page.height - y0);
            std::vector<uint8_t> rows(size_t(rowBytes) * size_t(lines), 0);
            std::vector<uint8_t> const* plane = size_t(c) < page.planes.size() ? page.planes[size_t(c)].get() : nullptr;
            if (plane != nullptr && plane->size() == size_t(page.width) * size_t(page.height)) {
                for (int y = 0; y < lines; ++y)
                    std::copy_n(plane->data() + size_t(y0 + y) * size_t(page.width), size_t(page.width),
                                rows.data() + size_t(y) * size_t(rowBytes));
            } else {
                for (int y = 0; y < lines; ++y)
                    for (int x = 0; x < page.width; ++x)
                        rows[size_t(y) * size_t(rowBytes) + size_t(x)] = page.pixel(x, y0 + y, c);
            }
            buffer.SetRawBand(b + c * bands, rows);
        }
    }
}

class CTestRoamManager;

// A test page buffer that takes its page from the roam manager's table when
// it is opened: the page whose name ends the path (after a ":"), else the
// level page for level files; an unknown path does not open.
class CRoamTestPageBuffer : public CTestPageBuffer {
public:
    CRoamTestPageBuffer(CTestRoamManager* owner, bool level) : m_Owner(owner), m_Level(level) {}
    bool OpenFile(CConnection* connection, char const* path) override;

private:
    CTestRoamManager* m_Owner;
    bool m_Level;
};

class CTestRoamManager : public CRoamManager {
public:
    explicit CTestRoamManager(CDiskGarbageCollectorBase* cache = nullptr) : CRoamManager(cache) {}

    // The pages the separation files hold, by file name.
    std::map<std::string, SRoamTestPage> pages;
    void AddPage(std::string const& name, int width, int height, int xResolution = 300, int yResolution = 300)
    {
        SRoamTestPage p;
        p.width = width;
        p.height = height;
        p.xResolution = xResolution;
        p.yResolution = yResolution;
        pages[name] = p;
    }
    // What every level file holds.
    SRoamTestPage levelPage;
    // Applied to every down-sample manager made (slots and composite).
    std::function<void(CScriptedDownSampleManager&)> script;
    bool failNewPageBuffer = false;
    bool failNewDownSampleManager = false;

    // Every path a page buffer of this manager opened, in order.
    std::vector<std::string> opened;
    int pageBuffersMade = 0;
    std::vector<CScriptedDownSampleManager*> managersMade; // owned by the roam manager

    CScriptedDownSampleManager* Manager(int slot) const
    {
        return static_cast<CScriptedDownSampleManager*>(SlotManager(slot));
    }
    CScriptedDownSampleManager* Composite() const
    {
        return static_cast<CScriptedDownSampleManager*>(CompositeManager());
    }

    CPageBuffer* NewPageBuffer() override
    {
        ++pageBuffersMade;
        return failNewPageBuffer ? nullptr : new (std::nothrow) CRoamTestPageBuffer(this, false);
    }
    CDownSampleManager* NewDownSampleManager(CDiskGarbageCollectorBase* cache) override
    {
        if (failNewDownSampleManager)
            return nullptr;
        auto* m = new (std::nothrow) CScriptedDownSampleManager(cache);
        if (m != nullptr && script)
            script(*m);
        if (m != nullptr)
            managersMade.push_back(m);
        return m;
    }
    CPageBuffer* NewLevelPageBuffer() override { return new (std::nothrow) CRoamTestPageBuffer(this, true); }

    // The page for a path; null when none.
    SRoamTestPage const* PageOfPath(std::string const& path, bool level) const
    {
        for (auto const& [name, page] : pages) {
            if (path == name
                || (path.size() > name.size() && path.compare(path.size() - name.size(), name.size(), name) == 0
                    && path[path.size() - name.size() - 1] == ':'))
                return level ? &levelPage : &page;
        }
        return level ? &levelPage : nullptr;
    }
};

inline bool CRoamTestPageBuffer::OpenFile(CConnection* connection, char const* path)
{
    std::string const p = path != nullptr ? path : "";
    m_Owner->opened.push_back(p);
    SRoamTestPage const* page = m_Owner->PageOfPath(p, m_Level);
    if (page == nullptr)
        failOpenFile = true;
    else
        FillRoamTestPage(*this, *page);
    return CTestPageBuffer::OpenFile(connection, path);
}

} // namespace qvtest
