/*
 * Builds, stores and serves the small preview picture of each page of a connection. LoadThumbnails
 * lists the picture files by ID without reading them; GetThumbnail then answers from memory, from
 * the file or by drawing the page anew. Drawing goes from BuildThumbnail through BuildPass, which
 * renders the separations one over another into an accumulator, to ReduceToThumbnail, which scales
 * that to the thumbnail's size. Stamps of the separation files are kept with a picture and
 * compared on each request, so a changed source leads to a new drawing. LoadThumbnails or
 * DeleteThumbnails must come first, since they set the connection that the thumbnail paths are
 * built from.
 */
#include "inputs/cache/Thumbnails.h"

#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/InputPaths.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "inputs/ThumbnailFolder.h"
#include "inputs/cache/CachePaths.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "raster/Orientation.h"
#include "raster/PageBuffer.h"
#include "reduction/DownSampleData.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kPlaceholderRed = 0x00FF0000u;
// The colour name of a separation that has no colorant of its own.
constexpr char const kMissingColorant[] = "(missing colorant)";

// Words go in and out by memcpy in the machine's own byte order, so the place in the byte buffer
// need not be aligned for a 32-bit access.
void PutWord(uint8_t* at, uint32_t value) { std::memcpy(at, &value, 4); }

// What follows the pixels: the tag, the count and five 8-byte values per source.
constexpr uint32_t kSourcesTag = 0x51565353; // 'QVSS'
// The values are size, date, nanos, inode, place and changed, 48 bytes a source. WriteThumbnail's
// list and ReadThumbnail's SSourceStamp initialiser must keep this same order and number, or
// stored stamps stop matching.
constexpr int kSourceValues = 6;
// Bounds the memory a damaged count can ask for: 4096 sources of 48 bytes are 196608 bytes.
constexpr int kSourcesMax = 4096;
uint32_t GetWord(uint8_t const* at)
{
    uint32_t value;
    std::memcpy(&value, at, 4);
    return value;
}

} // namespace

// ---- CThumbnail ---------------------------------------------------------------------------

CThumbnail& CThumbnail::operator=(CThumbnail const& other)
{
    if (this != &other) {
        m_Tag = other.m_Tag;
        m_ID = other.m_ID;
        m_Mark = other.m_Mark;
        m_Loaded = other.m_Loaded;
        m_BitMap = other.m_BitMap;
        m_Sources = other.m_Sources;
    }
    return *this;
}

// ---- Records --------------------------------------------------------------------------------

CThumbnailManager::CThumbnailManager() = default;

CThumbnailManager::~CThumbnailManager() = default;

// Null is accepted for each manager: without the database there is no thumbnail folder, and
// without the others a page is drawn with no paper colour looked up, no dot gain or no tone
// curves.
void CThumbnailManager::SetManagers(CDataBaseBase* db, CColorManager* colors, CDotGainManager* dotGains,
                                    CToneCurveManager* toneCurves)
{
    m_DataBase = db;
    m_Colors = colors;
    m_DotGainManager = dotGains;
    m_ToneCurveManager = toneCurves;
}

void CThumbnailManager::SetWorkSpace(char const* folder) { m_WorkSpace = folder != nullptr ? folder : ""; }

// Forgets the records only; the files stay on disk. Bitmap pointers handed out earlier by
// GetThumbnail point into these records and are dead afterwards.
void CThumbnailManager::DropAll()
{
    m_Thumbnails.clear();
    m_NextID = 1;
}

CThumbnail* CThumbnailManager::Thumbnail(int index) const
{
    return index >= 0 && index < ThumbnailCount() ? m_Thumbnails[size_t(index)].get() : nullptr;
}

int CThumbnailManager::FindThumbnail(int id) const
{
    for (int i = 0; i < ThumbnailCount(); ++i)
        if (m_Thumbnails[size_t(i)]->ID() == id)
            return i;
    return -1;
}

// Stores a copy of the record at position, where a position equal to the count appends. An ID of
// zero or less is replaced by a new one; a given ID is kept without looking for a duplicate, so
// callers check with FindThumbnail first where that matters.
bool CThumbnailManager::InsertThumbnail(int position, CThumbnail const& thumbnail)
{
    if (position < 0 || position > ThumbnailCount())
        return false;
    std::unique_ptr<CThumbnail> copy(new (std::nothrow) CThumbnail);
    if (copy == nullptr)
        return false;
    *copy = thumbnail;
    // A copy that has bytes in the source but no pixels here ran out of memory; it is refused
    // rather than listed as an empty picture.
    if (thumbnail.BitMap().ByteCount() != 0 && copy->BitMap().Pixels() == nullptr)
        return false;
    if (copy->ID() <= 0)
        copy->SetID(NewThumbnailID());
    else if (copy->ID() >= m_NextID)
        m_NextID = copy->ID() + 1;
    // Keeps m_NextID above the IDs listed here: inserting ID 7 while m_NextID is 3 has moved it to
    // 8 by now. If the vector cannot grow, the copy is freed and the list stays as it was.
    try {
        m_Thumbnails.insert(m_Thumbnails.begin() + position, std::move(copy));
    } catch (std::bad_alloc const&) {
        return false;
    }
    return true;
}

bool CThumbnailManager::RemoveThumbnail(int position)
{
    if (position < 0 || position >= ThumbnailCount())
        return false;
    m_Thumbnails.erase(m_Thumbnails.begin() + position);
    return true;
}

// ---- Paths ------------------------------------------------------------------------------------

bool CThumbnailManager::ThumbnailFolder(std::string* folder)
{
    // Fails until a connection has been set, which keeps the callers from building a path out of
    // an empty kind or a negative ID.
    if (m_DataBase == nullptr || m_ConnectionID < 0 || m_KindName.empty())
        return false;
    *folder = UserThumbnailFolder(m_DataBase->GetUsrSpace(), m_KindName.c_str(), m_ConnectionID);
    return true;
}

bool CThumbnailManager::ThumbnailFilePath(int id, std::string* path)
{
    if (!ThumbnailFolder(path))
        return false;
    *path += "TID" + HexID5(id) + ".TMB";
    return true;
}

// Picks the power of two that brings both sides to at most 512 pixels, and never less than 2. A
// page of 5000 by 7000 starts at 2500 by 3500 and is halved to 1250 by 1750, 625 by 875 and 313 by
// 438, so n is 4 and the factor 16. Pages of up to 2048 pixels a side get 2 or 4, which BuildPass
// reads from the separation files themselves; larger ones need a cached level.
int CThumbnailManager::ThumbnailFactor(CRIPPage const* page)
{
    // In 64 bits: a page of nearly 2^31 pixels a side must not overflow.
    int64_t i = (int64_t(page->Width()) + 1) / 2, j = (int64_t(page->Height()) + 1) / 2;
    int n = 1;
    while ((i > 512 || j > 512) && n < 30) {
        i = (i + 1) / 2;
        j = (j + 1) / 2;
        ++n;
    }
    return 1 << n;
}

// Dot gain applies to 1-bit data only. The job's own set goes before the manager's current one,
// and it counts even when dot gain is switched off in the manager.
CDotGainSet const* CThumbnailManager::DotGainFor(CRIPJob const* job, int depth)
{
    if (m_DotGainManager == nullptr || depth != 1)
        return nullptr;
    SJobViewSettings const settings = job->ViewSettings();
    if (!m_DotGain && settings.ownDotGainSet == 0)
        return nullptr;
    int const index = settings.ownDotGainSet != 0 ? m_DotGainManager->DotGainIndex(settings.dotGainSet) : m_DotGainIndex;
    return m_DotGainManager->GetDotGain(index);
}

bool CThumbnailManager::JobFolder(CRIPJob const* job, std::string* folder)
{
    if (job == nullptr)
        return false;
    int const location = job->Location();
    if (location < kScanPathPageBuffers || location > kScanPathBackup || location == kScanPathNone)
        return false;
    // Jobs at the output location live under the connection's output path, all other accepted
    // locations under its image path.
    std::string const& base = location == kScanPathOutput ? m_OutputPath : m_ImagePath;
    if (base.empty())
        return false;
    BuildScanPath(location, base, folder);
    return true;
}

// Gives one stamp per separation in page order, so two lists are equal only when number, order and
// files agree. When the job's folder is not known, default stamps fill the list to keep its
// length. Without a job manager the folder comes from JobFolder.
std::vector<SSourceStamp> CThumbnailManager::SourceStamps(CJobManager* jobs, CRIPJob const* job, CRIPPage const* page)
{
    std::vector<SSourceStamp> stamps;
    std::string folder;
    bool const known = jobs != nullptr ? jobs->GetJobFolder(job, &folder) : JobFolder(job, &folder);
    for (int k = 0; page != nullptr && k < page->GetSepCount(); ++k)
        stamps.push_back(known ? FileStamp((folder + page->GetSep(k)->FileName()).c_str()) : SSourceStamp());
    return stamps;
}

// Names the file in which the reduced level of a separation would lie; whether it exists or is up
// to date is for the caller to check. The parts of the path must be chosen as they were when the
// level was written, otherwise the level is not found and the page counts as incomplete.
bool CThumbnailManager::CachedLevelPath(CRIPJob const* job, CRIPPage const* page, CRIPSep const* sep, int factor,
                                        std::string* path, bool keepExtension)
{
    if (job == nullptr || page == nullptr || sep == nullptr || m_WorkSpace.empty() || m_KindName.empty())
        return false;
    std::string folder;
    if (!JobFolder(job, &folder))
        return false;
    SCachePathSettings settings;
    settings.workspace = m_WorkSpace;
    settings.kind = m_KindName;
    settings.connectionID = m_ConnectionID;
    settings.jobNumber = job->JobNumber();
    // The page's own depth decides here, not that of the level: a 1-bit page with a dot gain set
    // in force has its levels in a place that depends on the set and, through the colour name, on
    // the separation.
    if (CDotGainSet const* set = DotGainFor(job, page->RasterDepth()))
        settings.dotGainPart = DotGainPathPart(*set, page->ChannelsPerFile() == 1, sep->ColorName());
    *path = CacheFolderPath(settings, FactorLevelName(factor))
            + LevelFileLeaf(sep->FileName(), false, keepExtension, SourcePlace(folder + sep->FileName()));
    return true;
}

// ---- The input served -------------------------------------------------------------------------

bool CThumbnailManager::LoadThumbnails(CConnection* connection)
{
    // The old records go first, because IDs are only meaningful within one connection's folder.
    DropAll();
    m_ConnectionID = connection != nullptr ? connection->ID() : -1;
    if (m_ConnectionID < 0)
        return true;
    char const* kind = connection->ConnectionName();
    m_KindName = kind != nullptr ? kind : "";
    m_ImagePath = connection->ImagePath();
    m_OutputPath = connection->OutputPath();
    std::string folder;
    // A folder that does not exist yet simply means no thumbnails, not a failure.
    if (!ThumbnailFolder(&folder) || !FolderExists(folder.data()))
        return true;
    CFolderIterator items;
    int result = 0;
    if (!items.Open(folder.data(), &result, false))
        return false;
    char* name = nullptr;
    bool isFile = false, error = false;
    while (items.NextItem(&name, &isFile, nullptr, &error, &result)) {
        int id = 0;
        if (!isFile || !ParseThumbnailFileName(name, &id))
            continue;
        // The record gets its ID but no picture; GetThumbnail reads the file when the page is
        // first asked for. Inserting also lifts m_NextID past the IDs found on disk, so a new
        // picture cannot take the file of a listed one.
        if (!InsertThumbnail(ThumbnailCount(), CThumbnail(id)))
            return false;
    }
    return !error;
}

// Removes the pictures no page refers to, by marking those in use and deleting the rest with their
// files. A page whose ID is zero or negative marks nothing, and with no job manager nothing is
// marked at all, so every listed thumbnail goes.
bool CThumbnailManager::PurgeThumbnails(CConnection* connection, CJobManager* jobs)
{
    (void)connection;
    if (m_ConnectionID < 0)
        return true;
    for (auto& t : m_Thumbnails)
        t->SetMarked(false);
    for (int j = 0; jobs != nullptr && j < jobs->GetJobCount(); ++j) {
        CRIPJob const* job = jobs->GetJob(j);
        for (int p = 0; p < job->GetPageCount(); ++p) {
            int const id = job->GetPage(p)->ThumbnailID();
            if (id <= 0)
                continue;
            int const at = FindThumbnail(id);
            if (at >= 0)
                m_Thumbnails[size_t(at)]->SetMarked(true);
        }
    }
    int highest = 0;
    // Runs from the end so that erasing a record does not shift those still to be visited.
    for (int i = ThumbnailCount() - 1; i >= 0; --i) {
        CThumbnail const* t = m_Thumbnails[size_t(i)].get();
        if (t->Marked()) {
            highest = std::max(highest, t->ID());
            continue;
        }
        DeleteThumbnailFile(t->ID());
        RemoveThumbnail(i);
    }
    // Numbers above the highest one still in use are given out again: with 3 and 9 left the next
    // is 10, with none left it is 1.
    m_NextID = highest + 1;
    return true;
}

bool CThumbnailManager::DeleteThumbnails(CConnection* connection)
{
    DropAll();
    m_ConnectionID = connection != nullptr ? connection->ID() : -1;
    if (m_ConnectionID < 0)
        return true;
    char const* kind = connection->ConnectionName();
    m_KindName = kind != nullptr ? kind : "";
    std::string folder;
    if (!ThumbnailFolder(&folder) || !FolderExists(folder.data()))
        return true;
    bool leftover = false;
    if (!DeleteThumbnailFiles(folder.c_str(), &leftover))
        return CWarningDialog::DisplayWarning(TranslateMessage("Error in deleting Thumbnails"));
    // The folder itself goes only when DeleteThumbnailFiles reports nothing left over in it.
    if (!leftover && !DeleteFolder(folder.data()))
        return CWarningDialog::DisplayWarning(TranslateMessage("Error in deleting Thumbnails folder"));
    return true;
}

bool CThumbnailManager::DeleteThumbnailFolder(char const* folder) { return ::DeleteThumbnailFolder(folder); }

void CThumbnailManager::DeleteThumbnailFile(int id)
{
    std::string path;
    if (ThumbnailFilePath(id, &path))
        DeletePath(path.c_str());
}

// ---- Files ------------------------------------------------------------------------------------

bool CThumbnailManager::WriteThumbnail(int id, CBitMap const& bitmap, std::vector<SSourceStamp> const* sources)
{
    std::string path;
    if (!ThumbnailFilePath(id, &path) || bitmap.IsPlanar() || bitmap.Depth() != 4 || bitmap.Width() < 1
        || bitmap.Height() < 1 || bitmap.Width() > kThumbnailSide || bitmap.Height() > kThumbnailSide)
        return false;
    // A file replaced by a smaller picture must not keep the old one's tail.
    if (!CreateEmptyFile(path.data()))
        return false;
    CFileIO file;
    if (!file.Open(path.c_str(), kFileWrite | kFileTruncate))
        return false;
    uint8_t record[kThumbnailRecordSize];
    PutWord(record + 0, bitmap.Tag());
    // This word and the one at 28 are written as zero; ReadThumbnail refuses a file in which this
    // one is not.
    PutWord(record + 4, 0);
    PutWord(record + 8, uint32_t(bitmap.OriginX()));
    PutWord(record + 12, uint32_t(bitmap.OriginY()));
    PutWord(record + 16, uint32_t(bitmap.Width()));
    PutWord(record + 20, uint32_t(bitmap.Height()));
    PutWord(record + 24, uint32_t(bitmap.Depth()));
    PutWord(record + 28, 0);
    unsigned const pixels = unsigned(bitmap.ByteCount());
    bool ok = file.Write(record, kThumbnailRecordSize) == kThumbnailRecordSize
              && file.Write(bitmap.Pixels(), pixels) == int(pixels);
    // A longer list is left out and the picture still written. It then reads back without stamps,
    // so GetThumbnail does not take it for a page that has sources.
    if (ok && sources != nullptr && int(sources->size()) <= kSourcesMax) {
        // The tag and the count take 8 bytes, so three sources make a tail of 8 + 3 * 48 = 152
        // bytes.
        std::vector<uint8_t> tail(8 + sources->size() * kSourceValues * 8);
        PutWord(tail.data(), kSourcesTag);
        PutWord(tail.data() + 4, uint32_t(sources->size()));
        uint8_t* at = tail.data() + 8;
        for (SSourceStamp const& stamp : *sources)
            for (int64_t v : {stamp.size, stamp.date, stamp.nanos, stamp.inode, stamp.place, stamp.changed}) {
                std::memcpy(at, &v, 8);
                at += 8;
            }
        ok = file.Write(tail.data(), unsigned(tail.size())) == int(tail.size());
    }
    // Close stands first so that the file is closed after a failed write too, and a failure in
    // closing counts as a failed write.
    ok = file.Close() && ok;
    // A partly written file must not stay behind to be listed by the next LoadThumbnails.
    if (!ok)
        DeletePath(path.c_str());
    return ok;
}

// Returns true once the header and all pixels are read; sources comes back empty when the file
// holds no usable list. A file too short for its header or pixels is deleted, while one with an
// unexpected header is refused but left in place.
bool CThumbnailManager::ReadThumbnail(int id, CBitMap* bitmap, std::vector<SSourceStamp>* sources)
{
    if (sources != nullptr)
        sources->clear();
    std::string path;
    if (!ThumbnailFilePath(id, &path))
        return false;
    CFileIO file;
    if (!file.Open(path.c_str(), kFileRead))
        return false;
    uint8_t record[kThumbnailRecordSize];
    if (file.Read(record, kThumbnailRecordSize) != kThumbnailRecordSize) {
        file.Close();
        DeletePath(path.c_str());
        return false;
    }
    // The stored values are trusted for nothing: the sizes are checked before
    // any memory is asked for, and the stored pixel block is never used.
    int32_t const width = int32_t(GetWord(record + 16)), height = int32_t(GetWord(record + 20));
    int32_t const depth = int32_t(GetWord(record + 24));
    // Allocate stands last in the chain, so it runs only with sides between 1 and kThumbnailSide;
    // a negative stored size fails the test against 1.
    if (GetWord(record) != CBitMap::kTag || GetWord(record + 4) != 0 || depth != 4 || width < 1
        || width > kThumbnailSide || height < 1 || height > kThumbnailSide || !bitmap->Allocate(width, height, 4)) {
        file.Close();
        return false;
    }
    bitmap->SetOrigin(int(int32_t(GetWord(record + 8))), int(int32_t(GetWord(record + 12))));
    unsigned const pixels = unsigned(bitmap->ByteCount());
    bool const whole = file.Read(bitmap->Pixels(), pixels) == int(pixels);
    // The identities are optional: a file without them (or with a damaged
    // list) reads as a picture of unknown sources.
    uint8_t head[8];
    if (whole && sources != nullptr && file.Read(head, 8) == 8 && GetWord(head) == kSourcesTag
        && GetWord(head + 4) <= uint32_t(kSourcesMax)) {
        std::vector<uint8_t> list(size_t(GetWord(head + 4)) * kSourceValues * 8);
        // A count of zero is a valid empty list and needs no read. A list cut short adds no
        // stamps, rather than some of them.
        if (list.empty() || file.Read(list.data(), unsigned(list.size())) == int(list.size())) {
            for (size_t i = 0; i < list.size(); i += kSourceValues * 8) {
                int64_t v[kSourceValues];
                std::memcpy(v, list.data() + i, sizeof v);
                sources->push_back(SSourceStamp{v[0], v[1], v[2], v[3], v[4], v[5]});
            }
        }
    }
    file.Close();
    if (!whole) {
        DeletePath(path.c_str());
        // Empties the bitmap so that the caller is not left with half a picture.
        bitmap->Allocate(0, 0, 4);
        return false;
    }
    return true;
}

// One red picture, made on first use and shared by all pages that need it. It belongs to the
// manager, so callers must not swap or change it.
CBitMap* CThumbnailManager::Placeholder()
{
    if (m_Placeholder.Pixels() == nullptr) {
        if (!m_Placeholder.Allocate(kThumbnailSide, kThumbnailSide, 4))
            return nullptr;
        FillPixels(m_Placeholder.Words(), int(m_Placeholder.PixelCount()), kPlaceholderRed);
    }
    return &m_Placeholder;
}

// ---- Pictures ---------------------------------------------------------------------------------

CBitMap* CThumbnailManager::GetThumbnail(CJobManager* jobs, CRIPJob* job, CRIPPage* page)
{
    if (jobs == nullptr || job == nullptr || page == nullptr)
        return nullptr;
    int id = page->ThumbnailID();
    // A picture serves only the files it was drawn from.
    std::vector<SSourceStamp> const sources = SourceStamps(jobs, job, page);
    if (id < 0) {
        id = -id;
        int const at = FindThumbnail(id);
        if (at >= 0)
            RemoveThumbnail(at);
        DeleteThumbnailFile(id);
    } else if (id > 0) {
        int const at = FindThumbnail(id);
        if (at >= 0) {
            CThumbnail* t = m_Thumbnails[size_t(at)].get();
            // Both conditions are needed: a loaded picture whose stamps differ falls through to a
            // new drawing, and its file is not read, as the test below skips loaded records.
            if (t->Loaded() && t->Sources() == sources)
                return &t->BitMap();
            CBitMap read(false);
            std::vector<SSourceStamp> drawnFrom;
            // Read into a local bitmap and swapped in only when the stamps agree, so a stale or
            // damaged file never reaches the record.
            if (!t->Loaded() && ReadThumbnail(id, &read, &drawnFrom) && drawnFrom == sources) {
                t->BitMap().Swap(read);
                t->SetSources(std::move(drawnFrom));
                t->SetLoaded(true);
                return &t->BitMap();
            }
            // Drawn from files that have changed since: drawn again.
            t->SetLoaded(false);
        }
    }

    CBitMap built(false);
    bool complete = true;
    CBitMap* result = BuildThumbnail(jobs, job, page, &built, &complete);
    // Either null, for a failed build, or the shared placeholder. Both are passed on without a
    // file, a record or a change of the page's ID, so the next call tries again.
    if (result != &built)
        return result;
    if (!complete) {
        // Shown, not kept: the page is built again once every file is there.
        if (id > 0)
            page->SetThumbnailID(-id);
        // One bitmap serves all incomplete pages, so the picture returned here is replaced by the
        // next incomplete one. The negative ID set above makes the next call drop the stored
        // picture and build again.
        m_Unstored.Swap(built);
        return &m_Unstored;
    }
    if (id == 0)
        id = NewThumbnailID();
    // The result is not looked at: if the file cannot be written, the picture is still served from
    // memory for as long as the record lives.
    WriteThumbnail(id, built, &sources);
    // A listed record whose file could not be read takes the new picture.
    int at = FindThumbnail(id);
    // The record is missing for a new ID and also after a negative one, whose record was removed
    // above; it is appended, so the old count is its index.
    if (at < 0) {
        at = ThumbnailCount();
        if (!InsertThumbnail(at, CThumbnail(id)))
            return nullptr;
    }
    page->SetThumbnailID(id);
    CThumbnail* t = m_Thumbnails[size_t(at)].get();
    t->BitMap().Swap(built);
    // These stamps were taken before the drawing began. A file that changed meanwhile will not
    // match at the next call, and the page is drawn again.
    t->SetSources(sources);
    t->SetLoaded(true);
    return &t->BitMap();
}

// Draws all separations of the page into the accumulator in one polarity. A separation whose file
// or current level is missing is skipped and clears *complete; one that is there but cannot be
// opened or rendered fails the pass. *rendered tells whether at least one was drawn.
bool CThumbnailManager::BuildPass(CJobManager* jobs, CRIPJob* job, CRIPPage* page, int factor, int negativeClass,
                                  CBitMap* accumulator, bool* rendered, bool* complete, double* xResolution,
                                  double* yResolution)
{
    // The job's setting 2 forces negative. With 0 the page's class decides, heavy coverage giving
    // negative, and the manager's default m_Negative is used only when the class is unknown. Other
    // settings give positive.
    SJobViewSettings const settings = job->ViewSettings();
    bool const negative = settings.negative == 2 || (settings.negative == 0 && negativeClass == kCoverageHeavy)
                          || (settings.negative == 0 && negativeClass == kCoverageUnknown && m_Negative);
    CColor paper;
    if (settings.paperColor >= 0 && m_Colors != nullptr)
        if (CColor* found = m_Colors->FindColor(settings.paperColor))
            paper = *found;
    CToneCurveSet const* toneCurves = nullptr;
    // Tone curves are for 8-bit pages only, the counterpart of the 1-bit rule in DotGainFor, and
    // again the job's own set goes before the manager's.
    if (m_ToneCurveManager != nullptr && page->RasterDepth() == 8 && (m_ToneCurves || settings.ownToneCurveSet != 0))
        toneCurves = m_ToneCurveManager->GetToneCurve(
            settings.ownToneCurveSet != 0 ? m_ToneCurveManager->ToneCurveIndex(settings.toneCurveSet) : m_ToneCurveIndex);
    std::string folder;
    // The folder is needed here only when the separation files themselves are read; left empty, it
    // makes every separation count as missing.
    if (factor <= 4 && !jobs->GetJobFolder(job, &folder))
        folder.clear();

    SPaperTint tint;
    bool first = true;
    // The last page buffer rendered turns the accumulator into pixels.
    std::unique_ptr<CPageBuffer> last;
    for (int k = 0; k < page->GetSepCount(); ++k) {
        CRIPSep* sep = page->GetSep(k);
        std::string path;
        if (factor > 4) {
            // A level counts only when it was made from the separation file as it is now.
            std::string source;
            // An outdated level is treated like a missing one: clearing the path leaves the
            // separation out and marks the picture incomplete, so it is shown but not stored.
            if (!CachedLevelPath(job, page, sep, factor, &path, jobs->ExtensionMakesUnique())
                || !jobs->GetJobFolder(job, &source)
                || !LevelFileMatches(ReadLevelFileState(path.c_str()), FileStamp((source + sep->FileName()).c_str())))
                path.clear();
        } else if (!folder.empty()) {
            path = folder + sep->FileName();
        }
        if (path.empty() || !FileExists(path.c_str())) {
            *complete = false;
            continue;
        }
        std::unique_ptr<CPageBuffer> buffer(factor > 4 ? new (std::nothrow) CRIPPageBuffer : jobs->NewPageBuffer());
        if (buffer == nullptr || !buffer->Open(jobs->Connection(), path.c_str(), kModeRefuseBlank, true, true))
            return false;
        *xResolution = buffer->XResolution(true);
        *yResolution = buffer->YResolution(true);
        // Such a separation is not drawn, yet it does not make the page incomplete. A page made up
        // of nothing else ends with *rendered still false, and BuildThumbnail returns null.
        if (std::strcmp(sep->ColorName(), kMissingColorant) == 0)
            continue;
        int const channel = sep->Channel();
        if (channel < 0 || channel >= buffer->ChannelCount())
            return false;
        double const coverage = buffer->AreaCoverage(channel);
        // A negative value means the coverage is not known. Storing a new one can change the
        // page's class, which BuildThumbnail tests after the pass.
        if (coverage >= 0 && coverage != sep->AreaCoverage())
            sep->SetAreaCoverage(coverage);
        // Levels are already reduced, so only separation files get a scale. The resolutions are
        // read again afterwards because the scale may change them.
        if (factor <= 4)
            buffer->SetReductionScale(factor);
        *xResolution = buffer->XResolution(true);
        *yResolution = buffer->YResolution(true);
        buffer->SetViewNegative(negative);
        buffer->ShowSeparation(channel);
        buffer->SetColorantRGB(channel, sep->Color(), false);
        if (!buffer->SetColorName(channel, sep->ColorName()))
            return false;
        buffer->SetOpaqueInk(channel, sep->OpaqueInk());
        buffer->SetInkOrder(channel, k);
        if (toneCurves != nullptr)
            buffer->SetToneCurves(true, toneCurves);
        // The depth asked for is that of the opened buffer, not the page's, so the curve is
        // applied here only if the file read is itself 1 bit.
        if (CDotGainSet const* set = DotGainFor(job, buffer->RasterDepth()))
            buffer->SetDotGain(true, set);
        int const width = buffer->ImageWidth(true), height = buffer->ImageHeight(true);
        // The accumulator has its size from the first separation rendered; a later one of another
        // size cannot be laid over it.
        if (!first && (width != accumulator->Width() || height != accumulator->Height()))
            return false; // separations of one page differ in size
        if (!buffer->RenderArea(accumulator, nullptr, 0, 0, width - 1, height - 1, &tint, first, &paper, k, nullptr,
                                0, nullptr, nullptr, 0, nullptr))
            return false;
        first = false;
        *rendered = true;
        // Keeps the buffer alive past its turn in the loop, since EndRender below needs one. The
        // tint is shared by all separations and is used up there.
        last = std::move(buffer);
    }
    if (last != nullptr)
        last->EndRender(accumulator, &tint);
    return true;
}

// Scales the accumulator to fit a square of kThumbnailSide, keeping the page's physical
// proportions. The accumulator is turned planar in place, so it cannot be used as a packed picture
// afterwards.
bool CThumbnailManager::ReduceToThumbnail(CBitMap* accumulator, double xResolution, double yResolution,
                                          CBitMap* result)
{
    int const W = accumulator->Width(), H = accumulator->Height();
    if (W < 1 || H < 1 || !accumulator->PackedToPlanar())
        return false;
    int width, height;
    // Lengths are compared, not pixel counts, as the two resolutions may differ. 400 by 300 pixels
    // at 200 by 100 measure 2 by 3, so the height takes the full side and the width two thirds of
    // it.
    if (W / xResolution > H / yResolution) {
        width = kThumbnailSide;
        height = int(0.5 + (H / yResolution) * kThumbnailSide / W * xResolution);
    } else {
        height = kThumbnailSide;
        width = int(0.5 + (W / xResolution) * kThumbnailSide / H * yResolution);
    }
    // A sliver of a page still shows as one row or column.
    width = std::clamp(width, 1, kThumbnailSide);
    height = std::clamp(height, 1, kThumbnailSide);
    CBitMap planes(true);
    if (!planes.Allocate(width, height, 4))
        return false;
    // The colour planes are reduced one at a time as 8-bit images, each with a fresh reducer so
    // that no state passes from one to the next.
    for (int k = 0; k < 3; ++k) {
        CDownSampleData reducer;
        if (!reducer.SetParameters(0, W, H, 8, width, height, 8))
            return false;
        reducer.CompleteSetup();
        reducer.ResetSrcData();
        reducer.ResetDstData();
        SDownSampleBand src{W, H, H, 8, W, accumulator->Plane(k)};
        SDownSampleBand dst{width, height, height, 8, width, planes.Plane(k)};
        if (!reducer.DownSample(&src, &dst, nullptr))
            return false;
    }
    if (!planes.PlanarToPacked() || !result->Allocate(width, height, 4))
        return false;
    // Both bitmaps are packed now and have the same size and depth, so the bytes can be copied as
    // one block.
    std::memcpy(result->Pixels(), planes.Pixels(), result->ByteCount());
    return true;
}

// Returns result when the page was drawn, the shared placeholder when its resolution is unusable,
// and null on failure; callers tell these apart by comparing pointers. *complete is also set when
// no separation could be drawn.
CBitMap* CThumbnailManager::BuildThumbnail(CJobManager* jobs, CRIPJob* job, CRIPPage* page, CBitMap* result,
                                           bool* complete)
{
    bool whole = true;
    if (complete != nullptr)
        *complete = true;
    if (jobs == nullptr || job == nullptr || page == nullptr || result == nullptr)
        return nullptr;
    int const factor = ThumbnailFactor(page);
    double xResolution = 1.0, yResolution = 1.0;
    bool const ownSetting = job->ViewSettings().negative != 0;
    CBitMap accumulator(false);
    int negativeClass = kCoverageUnknown;
    // A pass may learn the separations' coverages from their files; when that
    // changes the page's class, the page is drawn again in its right polarity.
    for (int pass = 0; pass < 2; ++pass) {
        // With a setting of the job's own the class stays unknown and is not used, and one pass is
        // enough.
        if (!ownSetting)
            negativeClass = CRIPJob::ClassifyPageCoverage(page);
        bool rendered = false;
        whole = true;
        // Allocating zero by zero empties the accumulator, so a second pass does not draw over the
        // first.
        if (!accumulator.Allocate(0, 0, 4)
            || !BuildPass(jobs, job, page, factor, negativeClass, &accumulator, &rendered, &whole, &xResolution,
                          &yResolution)
            || !rendered) {
            if (complete != nullptr)
                *complete = whole;
            return nullptr;
        }
        if (ownSetting || CRIPJob::ClassifyPageCoverage(page) == negativeClass)
            break;
    }
    if (complete != nullptr)
        *complete = whole;
    // Written as a negated test so that a NaN is caught as well as zero and negative values;
    // ReduceToThumbnail divides by both.
    if (!(xResolution > 0) || !(yResolution > 0))
        return Placeholder();
    // The class is written into the settings of the whole job, not of the page. When it is not
    // zero, later calls for this job find ownSetting true and draw in a single pass without
    // classifying.
    if (!ownSetting) {
        SJobViewSettings settings = job->ViewSettings();
        settings.negative = negativeClass;
        job->SetViewSettings(settings);
    }
    if (!ReduceToThumbnail(&accumulator, xResolution, yResolution, result))
        return nullptr;
    // Turned last, because the sizes above were worked out with the resolutions along the raster's
    // own axes. Cases 2, 3, 6 and 7 exchange width and height, which still fit since both sides
    // have the same limit.
    switch (job->ViewSettings().orientation) {
    case 1: result->FlipHorizontal(); break;
    case 2: result->Rotate90Clockwise(); break;
    case 3: result->Transverse(); break;
    case 4: result->Rotate180(); break;
    case 5: result->FlipVertical(); break;
    case 6: result->Rotate90CounterClockwise(); break;
    case 7: result->Transpose(); break;
    default: break;
    }
    return result;
}
