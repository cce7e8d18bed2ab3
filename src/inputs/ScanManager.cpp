#include "inputs/ScanManager.h"

#include "database/ColorLibrary.h"
#include "database/Filters.h"
#include "database/HeldAccess.h"
#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Folders.h"
#include "foundation/Format.h"
#include "foundation/Paths.h"
#include "foundation/ScriptText.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/JobNameMatcher.h"
#include "inputs/LibraryColors.h"
#include "inputs/SetupFolders.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecovery.h"
#include "platform/Threads.h"
#include "platform/Volumes.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <string_view>
#include <vector>
#include <utility>

namespace {

// Header only: the readers' own open for reading.
constexpr int kScanOpenMode = 17;

bool Warn(char const* text)
{
    return CWarningDialog::DisplayWarning(text);
}

// "text (status)", translated.
bool WarnWithStatus(char const* text, int status)
{
    char message[256];
    MakeNumberedName(message, sizeof message, TranslateMessage(text), status);
    return Warn(message);
}

bool WarnMemory()
{
    return Warn(TranslateMessage("Memory exhaustion error"));
}

// The last name of a folder path ("Disk:Jobs:Annual:" gives "Annual").
std::string LastFolderName(std::string const& folder)
{
    size_t end = folder.size();
    if (end > 0 && folder[end - 1] == ':')
        --end;
    size_t start = folder.rfind(':', end == 0 ? 0 : end - 1);
    start = start == std::string::npos ? 0 : start + 1;
    return start < end ? folder.substr(start, end - start) : std::string();
}

// The records a walk begins with, by file name: the first record of each
// name. A search per file through the whole list would make a rescan of a
// large folder quadratic; the names are copied into one block, so the index
// stays valid whatever happens to the records during the walk.
class CNameIndex {
public:
    // Also clears every record's present flag, in the same pass.
    void Build(CRIPRecordList<CRIPPGB> const& entries)
    {
        int const n = entries.Count();
        size_t bytes = 0;
        for (int i = 0; i < n; ++i) {
            CRIPPGB* entry = entries.At(i);
            entry->present = false;
            bytes += entry->fileName.size();
        }
        m_Names.clear();
        m_Names.reserve(bytes);
        m_Start.assign(size_t(n) + 1, 0);
        for (int i = 0; i < n; ++i) {
            m_Start[size_t(i)] = m_Names.size();
            m_Names += entries.At(i)->fileName;
        }
        m_Start[size_t(n)] = m_Names.size();
        size_t slots = 16;
        while (slots < size_t(n) * 2)
            slots *= 2;
        m_Slots.assign(n > 0 ? slots : 0, -1);
        for (int i = 0; i < n; ++i) {
            size_t at = Home(Name(i));
            while (m_Slots[at] >= 0 && Name(m_Slots[at]) != Name(i))
                at = (at + 1) & (m_Slots.size() - 1);
            if (m_Slots[at] < 0)
                m_Slots[at] = i; // a later record of the same name is never found, as with a search
        }
    }

    // The index the record had when the walk began, or -1.
    int Find(std::string_view name) const
    {
        if (m_Slots.empty())
            return -1;
        for (size_t at = Home(name);; at = (at + 1) & (m_Slots.size() - 1)) {
            int i = m_Slots[at];
            if (i < 0 || Name(i) == name)
                return i;
        }
    }

private:
    std::string_view Name(int i) const
    {
        return std::string_view(m_Names).substr(m_Start[size_t(i)], m_Start[size_t(i) + 1] - m_Start[size_t(i)]);
    }
    size_t Home(std::string_view name) const { return std::hash<std::string_view>()(name) & (m_Slots.size() - 1); }

    std::string m_Names;
    std::vector<size_t> m_Start;
    std::vector<int> m_Slots;
};

// Whether the file is the one the record was read from. The device number
// is left out: a network share mounted again, or a disk after a restart, may
// be given another, while its files keep inode, size and both times to the
// nanosecond, which no rewrite or rename over the path leaves as they were.
bool SameFileAsListed(SFileIdentity const& now, SFileIdentity const& listed)
{
    return now.Known() && listed.Known() && now.inode == listed.inode && now.size == listed.size &&
           now.modifiedNs == listed.modifiedNs && now.changedNs == listed.changedNs;
}

// What of a record the job list cannot hold, in words naming the text; empty
// when it all fits. Each text field of the list holds one byte less than its
// array (the list's setters refuse a longer text); the file name is the
// grouping's to judge (a job listed in part).
std::string TooLongForList(CRIPPGB const& entry)
{
    auto over = [](std::string const& text, size_t array) { return text.size() + 2 > array; };
    auto words = [](char const* what, size_t array, std::string const& text) {
        char limit[256];
        MakeNumberedName(limit, sizeof limit, TranslateMessage(what), static_cast<int>(array) - 2);
        return std::string(limit) + " '" + text + "'";
    };
    if (over(entry.jobName, sizeof(SRIPJobRecord::jobName)))
        return words("Job name longer than the list holds", sizeof(SRIPJobRecord::jobName), entry.jobName);
    if (over(entry.devName, sizeof(SRIPJobRecord::devName)))
        return words("Device name longer than the list holds", sizeof(SRIPJobRecord::devName), entry.devName);
    if (over(entry.pageSide, sizeof(SRIPPageRecord::pageSide)))
        return words("Page side longer than the list holds", sizeof(SRIPPageRecord::pageSide), entry.pageSide);
    int const channels = std::max(entry.channelCount, 0);
    for (int k = 0; k < channels && size_t(k) < entry.channelNames.size(); ++k)
        if (over(entry.channelNames[size_t(k)], sizeof(SRIPSepRecord::colorName)))
            return words("Colour name longer than the list holds", sizeof(SRIPSepRecord::colorName),
                         entry.channelNames[size_t(k)]);
    return std::string();
}

// What a filter finds is what the list can hold.
static_assert(kJobNameColorMax + 2 == sizeof(SRIPSepRecord::colorName));
static_assert(kJobNameJobMax + 2 == sizeof(SRIPJobRecord::jobName));
static_assert(kJobNameSideMax + 2 == sizeof(SRIPPageRecord::pageSide));

} // namespace

// What one walk keeps: where new records go, and the records it began with.
struct CScanManager::SWalk {
    std::string folder;
    bool* newFiles = nullptr;
    int insertAt = 0;
    int seen = 0; // records listed before the walk that it found
    CNameIndex listed;
    std::string name; // the file being considered, relative to the folder
    std::string path; // its full path
    SFolderID backup;
    SFolderID output;
};

CScanManager::CScanManager() = default;

CScanManager::~CScanManager()
{
    ClosePageBuffer();
}

bool CScanManager::StableFile(CConnection*, char const*, long long)
{
    return true;
}

bool CScanManager::SetPageSetup(int, char const*)
{
    return true;
}

void CScanManager::SetContext(CColorManager* colors, CFilterManager* filters, CAccessManager* access,
                              CConnection* connection)
{
    m_Colors = colors;
    m_Filters = filters;
    m_Access = access;
    m_Connection = connection;
}

CRIPPGB* CScanManager::GetEntry(int index)
{
    CRIPPGB* entry = m_Entries.At(index);
    return entry != nullptr ? entry : &m_Template;
}

int CScanManager::FindEntry(char const* fileName) const
{
    for (int i = 0; i < m_Entries.Count(); ++i)
        if (m_Entries.At(i)->fileName == fileName)
            return i;
    return -1;
}

bool CScanManager::InsertEntry(int index, CRIPPGB const& entry)
{
    return m_Entries.Insert(index, entry);
}

bool CScanManager::InsertEntry(int index, CRIPPGB&& entry)
{
    return m_Entries.Insert(index, std::move(entry));
}

void CScanManager::ReplaceEntry(int index, CRIPPGB const& entry)
{
    if (CRIPPGB* mine = m_Entries.At(index))
        *mine = entry;
}

bool CScanManager::RemoveEntry(int index)
{
    return m_Entries.Remove(index);
}

void CScanManager::ClosePageBuffer()
{
    delete m_PageBuffer;
    m_PageBuffer = nullptr;
}

// ---- The folder walk -----------------------------------------------------------------

bool CScanManager::ScanFolder(char const* folder, bool subFolders, bool* newFiles)
{
    SWalk walk;
    walk.folder = folder != nullptr ? folder : "";
    walk.newFiles = newFiles;
    bool ok = true;
    int const before = m_Entries.Count();
    try {
        walk.listed.Build(m_Entries);
        // The names of ours no record names are looked for with the listing
        // a refresh makes anyway (once for its several folders), never by
        // the decisions and page operations between refreshes.
        if (m_Connection != nullptr)
            CTransferRecovery::SweepWithScan(m_Connection->SharedFolders());
        if (FolderExists(walk.folder.data())) {
            if (m_Connection != nullptr) {
                if (!m_Connection->ScanDirectories())
                    subFolders = false;
                walk.backup = IdentifyFolder(m_Connection->BackupPath());
                walk.output = IdentifyFolder(m_Connection->OutputPath());
            }
            ok = WalkFolder(walk, walk.folder, subFolders ? "" : nullptr);
        }
    } catch (std::bad_alloc const&) {
        return WarnMemory();
    }
    if (!ok)
        return false;
    // Files that are gone (none when the walk met every record it began with).
    if (walk.seen == before)
        return true;
    for (int i = m_Entries.Count() - 1; i >= 0; --i)
        if (!m_Entries.At(i)->present && !RemoveEntry(i))
            return false;
    return true;
}

// Lists one folder: the top folder with prefix "" (sub-folders walked) or
// null (sub-folders left alone), a page-setup folder with its name and ":".
bool CScanManager::WalkFolder(SWalk& walk, std::string const& folder, char const* prefix)
{
    bool const top = prefix == nullptr || prefix[0] == 0;
    bool const withFolders = prefix != nullptr && prefix[0] == 0;
    bool rootFiles = true;
    if (top && m_Connection != nullptr && m_Connection->FolderInput() && m_Access != nullptr && !m_Access->RootBool())
        rootFiles = false;

    std::string path = folder;
    CFolderIterator items;
    int status = 0;
    if (!items.Open(path.data(), &status, withFolders))
        return WarnWithStatus("Directory scan initialisation error", status);
    for (;;) {
        char* name = nullptr;
        bool isFile = false;
        bool error = false;
        long long date = 0;
        long long size = 0;
        SFileIdentity identity;
        if (!items.NextItem(&name, &isFile, &date, &error, &status, &size, &identity)) {
            if (error)
                return WarnWithStatus("Directory scan error", status);
            return true;
        }
        if (isFile) {
            if (!rootFiles)
                continue;
            walk.name.assign(top ? "" : prefix);
            walk.name += name;
            if (!ConsiderFile(walk, date, size, identity))
                return false;
            continue;
        }
        // A page-setup folder, one level deep.
        if (IsReservedFolder(name))
            continue;
        if (m_Access != nullptr && !m_Access->AllBools() && !m_Access->HasAccess(name))
            continue;
        std::string sub = folder + name + ":";
        if (walk.backup.known || walk.output.known) {
            SFolderID id = IdentifyFolder(sub);
            if (SameFolder(id, walk.backup) || SameFolder(id, walk.output))
                continue;
        }
        std::string subPrefix = std::string(name) + ":";
        if (!WalkFolder(walk, sub, subPrefix.c_str()))
            return false;
    }
}

// The listing gives the date, the size (the file's logical size, as the
// catalog would give it for the path) and the file's identity.
bool CScanManager::ConsiderFile(SWalk& walk, long long date, long long size, SFileIdentity const& identity)
{
    std::string const& name = walk.name;
    int index = walk.listed.Find(name);
    if (index >= 0)
        index += walk.insertAt; // new records went in before it

    if (index < 0) {
        char const* extension = m_Connection != nullptr ? m_Connection->FileExtension() : nullptr;
        if (!AcceptFileName(name.c_str(), extension) || size <= 0)
            return true;
        walk.path.assign(walk.folder).append(name);
        if (!StableFile(m_Connection, walk.path.c_str(), date))
            return true;
        CRIPPGB entry;
        entry.fileDate = date;
        entry.fileSize = size;
        entry.identity = identity;
        entry.fileName = name;
        entry.present = true;
        entry.newOrChanged = true;
        if (!InsertEntry(walk.insertAt, std::move(entry)))
            return false;
        ++walk.insertAt;
        if (walk.newFiles != nullptr)
            *walk.newFiles = true;
        return true;
    }

    CRIPPGB* old = m_Entries.At(index);
    if (!old->present)
        ++walk.seen;
    // A date that did not move proves nothing: a copy may keep the old one,
    // and another file may have been renamed over this one.
    if (date != 0 && SameFileAsListed(identity, old->identity)) {
        old->present = true;
        return true;
    }
    // A record without an identity (one of a list stored before identities
    // were kept) is read again, from the file: what the list says of its
    // separations may be another file's. A file whose date and size agree
    // with the record is no news, though.
    bool const quiet = !old->identity.Known() && date != 0 && date <= old->fileDate && size == old->fileSize;
    // Rewritten or replaced: read again, with the user's marks kept.
    ReadAgain(index, date, size, identity);
    if (walk.newFiles != nullptr && !quiet)
        *walk.newFiles = true;
    return true;
}

void CScanManager::ReadAgain(int index, long long date, long long size, SFileIdentity const& identity)
{
    CRIPPGB* old = m_Entries.At(index);
    if (old == nullptr)
        return;
    std::string const name = old->fileName;
    CRIPPGB fresh;
    fresh.fileDate = date;
    fresh.fileSize = size;
    fresh.identity = identity;
    fresh.fileName = name;
    fresh.present = true;
    fresh.newOrChanged = true;
    fresh.backSide = old->backSide;
    fresh.JobSelect(old->JobSelected());
    fresh.PageSelect(old->PageSelected());
    fresh.PageExpand(old->PageExpanded());
    for (int channel = 0; channel < 32; ++channel) {
        fresh.SepSelect(channel, old->SepSelected(channel));
        fresh.SepOpaqueInk(channel, old->SepIsOpaqueInk(channel));
        fresh.SepDownSampled(channel, old->SepIsDownSampled(channel));
    }
    fresh.viewSettings = old->viewSettings;
    fresh.orientationFlag = old->orientationFlag;
    fresh.orientationKind = old->orientationKind;
    fresh.orientationAngle = old->orientationAngle;
    fresh.orientationSubFlag = old->orientationSubFlag;
    fresh.thumbnailID = old->thumbnailID;
    fresh.thumbnailSeps = old->thumbnailSeps;
    fresh.pageCacheID = old->pageCacheID;
    fresh.pageCacheSeps = old->pageCacheSeps;
    *old = std::move(fresh);
}

// ---- Reading the headers -------------------------------------------------------------

void SOpenFailures::Note(std::string const& name, char const* reason)
{
    if (count++ == 0) {
        firstName = name;
        firstReason = reason != nullptr ? reason : "";
    }
}

void SOpenFailures::Add(SOpenFailures const& other, std::string const& prefix)
{
    if (other.count == 0)
        return;
    if (count == 0) {
        firstName = prefix + other.firstName;
        firstReason = other.firstReason;
    }
    count += other.count;
}

bool SOpenFailures::Warn(char const* head, char const* more) const
{
    if (count == 0)
        return true;
    std::string text = TranslateMessage(head);
    text += " ";
    text += firstName;
    if (!firstReason.empty()) {
        text += ": ";
        text += firstReason;
    }
    if (count > 1) {
        char counted[256];
        MakeNumberedName(counted, sizeof counted, TranslateMessage(more), count);
        text += " ";
        text += counted;
    }
    return CWarningDialog::DisplayWarning(text.c_str());
}

bool WarnLeftOut(SOpenFailures const& leftOut)
{
    return leftOut.Warn("File left out of the Job list, a name too long for it.",
                        "Files left out of the Job list");
}

bool CScanManager::ReadEntries(char const* folder, char const* back, int encoding, CScanCounter progress)
{
    return ReadUnread(folder, back, encoding, progress, nullptr);
}

bool CScanManager::ReadEntriesThrough(transfer_records::CFolderLayer const& at, char const* folder, char const* back,
                                      int encoding)
{
    return ReadUnread(folder, back, encoding, nullptr, &at);
}

bool CScanManager::ReadUnread(char const* folder, char const* back, int encoding, CScanCounter progress,
                              transfer_records::CFolderLayer const* through)
{
    std::string const path = folder != nullptr ? folder : "";
    std::string const folderName = LastFolderName(path);
    bool libraryChanged = false;
    for (int i = 0; i < m_Entries.Count();) {
        // Between files the main thread gets its turn.
        CoreYieldTime();
        progress.Step();
        if (!m_Entries.At(i)->read) {
            int read = ReadEntry(i, path, back != nullptr ? back : "", encoding, folderName, through);
            if (read < 0) {
                ClosePageBuffer();
                return false;
            }
            if (read == 0)
                continue; // the next record took this index
        }
        // A name the list cannot hold leaves this file out, told, and no
        // other: before the library learns its colours, and after the
        // library has named them.
        std::string why = TooLongForList(*m_Entries.At(i));
        if (why.empty()) {
            // The library is shared with the main thread: it changes and is
            // saved in one turn.
            CBatonHold hold;
            ColorLibraryStep(m_Entries.At(i), &libraryChanged);
            why = TooLongForList(*m_Entries.At(i));
        }
        if (!why.empty()) {
            m_LeftOut.Note(m_Entries.At(i)->fileName, why.c_str());
            if (!RemoveEntry(i)) {
                ClosePageBuffer();
                return false;
            }
            continue;
        }
        ++i;
    }
    ClosePageBuffer();
    if (libraryChanged) {
        CBatonHold hold;
        m_Colors->Save();
    }
    return true;
}

int CScanManager::ReadEntry(int index, std::string const& folder, char const* back, int encoding,
                            std::string const& folderName, transfer_records::CFolderLayer const* through)
{
    CRIPPGB* entry = m_Entries.At(index);
    ClosePageBuffer();
    m_PageBuffer = NewPageBuffer();
    if (m_PageBuffer == nullptr)
        return -1;
    CPageBuffer* page = m_PageBuffer;
    std::string const path = folder + entry->fileName;
    auto drop = [&] {
        ClosePageBuffer();
        return RemoveEntry(index) ? 0 : -1;
    };
    bool opened = false;
    {
        // The reader's own message would come once per file: a folder being
        // tidied gives hundreds. A file that is gone by now is no news (the
        // next walk agrees with the folder); the others are told once, by
        // the refresh (see OpenFailures).
        CWarningCatch caught;
        if (through == nullptr) {
            opened = page->Open(m_Connection, path.c_str(), kScanOpenMode, true, false);
            if (!opened && FileExists(path.c_str()))
                m_OpenFailures.Note(entry->fileName, caught.First());
        } else {
            // The file the layer reaches at the name, and only a plain one:
            // a FIFO would hold the open, a link would read elsewhere.
            int const fd = through->OpenRegular(path, false);
            if (fd >= 0) {
                std::string const own = transfer_records::CFolderLayer::DescriptorPath(fd);
                opened = page->Open(m_Connection, own.c_str(), kScanOpenMode, true, false);
                close(fd);
            }
        }
    }
    if (!opened)
        return drop();

    bool const rip = m_Connection != nullptr && m_Connection->ConnectionType() == kConnectionRIP;
    if (rip) {
        char const* setup = page->PageSetup();
        bool const hasSetup = setup != nullptr && setup[0] != 0;
        size_t const colon = entry->fileName.find(':');
        if (colon == std::string::npos) {
            bool allowed = true;
            if (m_Access != nullptr)
                allowed = hasSetup ? (m_Access->AllBools() || m_Access->HasAccess(setup)) : m_Access->RootBool();
            if (!allowed)
                return drop();
        } else if (!hasSetup && through == nullptr) {
            // Written into the file the input's folders hold at the name (a
            // plain file, no link followed), never through the path. A job
            // read again under its lock is only read: its files change by
            // the act alone, under its record, and the refresh writes it.
            int const fd = transfer_records::CFolderLayer(m_Connection->SharedFolders()).OpenRegular(path, true);
            if (fd >= 0) {
                SetPageSetup(fd, entry->fileName.substr(0, colon).c_str());
                close(fd);
            }
        }
    }

    // The job-name filter of a folder input.
    SJobNameFields match;
    ClearJobNameFields(&match);
    int const filterID = m_Connection != nullptr ? m_Connection->FilterID() : kNoJobNameFilter;
    if (m_Filters != nullptr && (filterID >= 0 || filterID == kClientJobNameFilter)) {
        CFilter filter;
        if (m_Filters->FindFilter(filterID, &filter)) {
            char const* pattern = filter.String();
            std::string text = entry->fileName;
            if (pattern[0] == '.' && pattern[1] == '.') {
                pattern += 2;
                text = folderName + ":" + text;
            }
            CJobNameMatcher matcher;
            matcher.Match(&match, text.c_str(), pattern); // a failed match leaves it all zero
        }
    }
    uint32_t const found = match.FoundFields;

    try {
        auto text = [](char const* s) { return std::string(s != nullptr ? s : ""); };
        entry->devName = text(page->DevName());
        if (found & kFoundJobName)
            entry->jobName = match.JobName;
        else if (rip)
            entry->jobName = RIPJobName(page->JobName(), page->JobNameUTF8(), encoding);
        else
            entry->jobName = CleanJobName(page->JobName());
        entry->jobNumber = (found & kFoundJobNumber) ? match.JobNumber : page->JobNumber();
        entry->pageNumber = (found & kFoundPageNumber) ? match.PageNumber : page->PageNumber();
        entry->separationCount = page->SeparationCount();
        entry->pageSide = (found & kFoundPageSide) ? std::string(match.PageSide) : text(page->PageSide());
        if (CompareStrings(entry->pageSide.c_str(), back) == 0)
            entry->backSide = true;
        if (found & kFoundResolution) {
            entry->xResolution = match.Resolution;
            entry->yResolution = match.Resolution;
        } else {
            entry->xResolution = page->XResolution(true);
            entry->yResolution = page->YResolution(true);
        }
        entry->width = page->ImageWidth(true);
        entry->height = page->ImageHeight(true);
        entry->bandHeight = page->BandHeight();
        if (entry->orientationFlag && entry->orientationKind == 1 &&
            (entry->orientationAngle == 90 || entry->orientationAngle == 270))
            std::swap(entry->width, entry->height);
        entry->compression = page->CompType();
        entry->rasterDepth = page->RasterDepth();
        entry->interleaving = page->InterleavingStyle();
        entry->channelCount = page->ChannelCount();
        entry->copies = page->CtCopies();

        int const channels = entry->channelCount > 0 ? entry->channelCount : 0;
        entry->channelNames.assign(size_t(channels), std::string());
        entry->channelColors.assign(size_t(channels), std::array<uint8_t, 4>{});
        entry->channelCoverages.assign(size_t(channels), -1.0);
        for (int k = 0; k < channels; ++k) {
            char const* name = (found & kFoundColorName) ? match.ColorName : page->ColorName(k);
            entry->channelNames[size_t(k)] = TranslateMessage(name != nullptr ? name : "");
            // The colorant's own colour; the page model keeps three bytes, the spare one is 0.
            uint8_t const* rgb = page->ColorantRGB(k, false);
            entry->channelColors[size_t(k)] = {rgb[0], rgb[1], rgb[2], 0};
            // A spot plate whose file gives no ink colour must not pass for black.
            GiveUnknownSpotColor(m_Colors, entry->channelNames[size_t(k)].c_str(),
                                 entry->channelColors[size_t(k)].data());
            entry->channelCoverages[size_t(k)] = page->AreaCoverage(k);
        }
    } catch (std::bad_alloc const&) {
        ClosePageBuffer();
        WarnMemory();
        return -1;
    }
    entry->read = true;
    // Nothing of the file is needed any more: it is not kept open while
    // other threads run.
    ClosePageBuffer();
    return 1;
}

bool CScanManager::NameMayBeOfJob(char const* name, char const* folder, int jobNumber, std::string const& jobName)
{
    char const* extension = m_Connection != nullptr ? m_Connection->FileExtension() : nullptr;
    if (name == nullptr || !AcceptFileName(name, extension))
        return false;
    int const filterID = m_Connection != nullptr ? m_Connection->FilterID() : kNoJobNameFilter;
    if (m_Filters == nullptr || (filterID < 0 && filterID != kClientJobNameFilter))
        return true;
    CFilter filter;
    if (!m_Filters->FindFilter(filterID, &filter))
        return true;
    // As ReadEntry matches it, so that what the name says here is what the
    // header's record would say.
    char const* pattern = filter.String();
    std::string text = name;
    if (pattern[0] == '.' && pattern[1] == '.') {
        pattern += 2;
        text = LastFolderName(folder != nullptr ? folder : "") + ":" + text;
    }
    SJobNameFields match;
    ClearJobNameFields(&match);
    CJobNameMatcher matcher;
    matcher.Match(&match, text.c_str(), pattern);
    if ((match.FoundFields & kFoundJobNumber) && match.JobNumber != jobNumber)
        return false;
    if ((match.FoundFields & kFoundJobName) && jobName != match.JobName)
        return false;
    return true;
}

void CScanManager::ColorLibraryStep(CRIPPGB* entry, bool* libraryChanged)
{
    int const channels = static_cast<int>(entry->channelNames.size());
    for (int k = 0; k < channels && size_t(k) < entry->channelColors.size(); ++k) {
        std::string& name = entry->channelNames[size_t(k)];
        std::array<uint8_t, 4>& bytes = entry->channelColors[size_t(k)];
        SLibraryColorMatch const m = MatchLibraryColor(m_Colors, name.c_str(), bytes.data());
        if (m.added)
            *libraryChanged = true;
        if (!m.applies)
            continue;
        if (m.rgb[0] != bytes[0] || m.rgb[1] != bytes[1] || m.rgb[2] != bytes[2]) {
            bytes = {m.rgb[0], m.rgb[1], m.rgb[2], 0};
            // The page's cached pictures show the old colour.
            if (entry->thumbnailID > 0)
                entry->thumbnailID = -entry->thumbnailID;
            if (entry->pageCacheID > 0)
                entry->pageCacheID = 0;
        }
        name = m.name;
    }
}

// ---- Sorting, adding, names --------------------------------------------------------------

bool CScanManager::EntryBefore(CRIPPGB const& a, CRIPPGB const& b)
{
    if (a.jobNumber != b.jobNumber)
        return a.jobNumber < b.jobNumber;
    if (int c = CompareStrings(a.jobName.c_str(), b.jobName.c_str()); c != 0)
        return c < 0;
    if (a.pageNumber != b.pageNumber)
        return a.pageNumber < b.pageNumber;
    if (int c = CompareStrings(a.pageSide.c_str(), b.pageSide.c_str()); c != 0)
        return c < 0;
    if (a.orientationFlag != b.orientationFlag)
        return !a.orientationFlag;
    if (a.orientationFlag) {
        if (a.orientationAngle != b.orientationAngle)
            return a.orientationAngle < b.orientationAngle;
        if (a.orientationSubFlag != b.orientationSubFlag)
            return !a.orientationSubFlag;
    }
    return CompareStrings(a.fileName.c_str(), b.fileName.c_str()) < 0;
}

void CScanManager::SortEntries()
{
    m_Entries.StableSort(&CScanManager::EntryBefore);
}

bool CScanManager::AddFile(char const* folder, char const* fileName, bool select)
{
    std::string path = folder != nullptr ? folder : "";
    if (m_Entries.Count() == 0 && !FolderExists(path.data()))
        return false;
    char const* extension = m_Connection != nullptr ? m_Connection->FileExtension() : nullptr;
    if (fileName == nullptr || !AcceptFileName(fileName, extension))
        return true;
    try {
        path += fileName;
        CRIPPGB entry;
        entry.fileDate = static_cast<int64_t>(GetModificationDate(path.data()));
        entry.fileSize = GetFileSize(path.data(), false);
        entry.identity = FileIdentity(path.c_str());
        entry.fileName = fileName;
        entry.present = true;
        if (select) {
            for (int channel = 0; channel < 32; ++channel)
                entry.SepSelect(channel, true);
            entry.PageExpand(true);
            entry.JobSelect(true);
        }
        return InsertEntry(m_Entries.Count(), std::move(entry));
    } catch (std::bad_alloc const&) {
        return WarnMemory();
    }
}

std::string CScanManager::CleanJobName(char const* text)
{
    std::string const whole = text != nullptr ? text : "";
    std::string rest = whole;
    // A leading number: "12. "
    size_t const stop = rest.find(". ");
    if (stop != std::string::npos) {
        bool digits = true;
        for (size_t i = 0; i < stop && digits; ++i)
            digits = rest[i] >= '0' && rest[i] <= '9';
        if (digits)
            rest.erase(0, stop + 2);
    }
    // A trailing bracketed suffix: " (3)"
    if (!rest.empty() && rest.back() == ')') {
        size_t const open = rest.rfind('(', rest.size() - 1);
        if (open != std::string::npos) {
            size_t cut = open;
            if (cut > 0 && rest[cut - 1] == ' ')
                --cut;
            if (cut > 0)
                rest.erase(cut);
        }
    }
    return rest.empty() ? whole : rest;
}

std::string RIPJobName(char const* jobName, char const* jobNameUTF8, int encoding)
{
    std::string const cleaned = CScanManager::CleanJobName(jobName);
    if (encoding <= 0)
        return cleaned;
    std::string converted;
    if (IsEscapedUnicodeName(cleaned.c_str()) && EscapedNameToText(cleaned.c_str(), encoding, &converted))
        return converted;
    if (jobNameUTF8 != nullptr && jobNameUTF8[0] != 0 &&
        UTF8ToText(CScanManager::CleanJobName(jobNameUTF8).c_str(), encoding, &converted))
        return converted;
    // The plain name in the script's own character set.
    if (ScriptTextToUTF8(cleaned.c_str(), encoding, &converted))
        return converted;
    return cleaned;
}
