/*
 * Runs libtiff on a platform file through callbacks, so that this class decides what reaches the
 * disk and when. An update leaves the existing bytes alone: new data is appended, header writes
 * are held in memory, and Close syncs the appended data before writing the header, or cuts the
 * file back to its opening size. A created file is synced at Close. Refused or failed writes are
 * remembered until then, so Close reports them even if libtiff went on. Row reads and the raw
 * directory walk go to the file directly, past libtiff's decoding.
 */
#include "inputs/tiff/TIFFFile.h"

#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "inputs/tiff/TIFFTags.h"
#include "platform/FileCalls.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>

namespace {

// What libtiff may allocate at once for a file it reads: its tables hold at
// most a few bytes per byte of the file; codecs need working rows.
constexpr int64_t kLibraryAllocationBase = 16ll << 20;

// Writes "module: " and then the message, cut to the capacity. Module "TIFFOpen" takes 10
// characters, so the message starts at out + 10; a prefix that does not fit is overwritten by the
// message.
void KeepMessage(char* out, int capacity, char const* module, char const* format, va_list args)
{
    int n = 0;
    if (module != nullptr && module[0] != 0) {
        n = std::snprintf(out, size_t(capacity), "%s: ", module);
        if (n < 0 || n >= capacity)
            n = 0;
    }
    std::vsnprintf(out + n, size_t(capacity - n), format, args);
}

} // namespace

CTIFFFile::~CTIFFFile()
{
    if (m_TIFF != nullptr) {
        // An output destroyed without Close counts as given up: WriteProc then refuses what
        // libtiff flushes, and an update is rolled back.
        if (m_How != kTIFFRead)
            m_Abandoned = true;
        Close();
    }
}

CTIFFFile* CTIFFFile::OfHandle(TIFF* tif)
{
    // The read procedure identifies handles opened here; only for those is the client data known
    // to be a CTIFFFile.
    if (tif == nullptr || TIFFGetReadProc(tif) != &CTIFFFile::ReadProc)
        return nullptr;
    return static_cast<CTIFFFile*>(TIFFClientdata(tif));
}

bool CTIFFFile::Open(char const* path, TIFFOpen_Type how)
{
    if (m_TIFF != nullptr || path == nullptr || path[0] == 0)
        return false;
    InstallTIFFTagExtension();
    m_JobNameTag = uint32_t(GetTIFFJobNameTag());
    m_How = how;
    m_LastError[0] = 0;
    m_LastWarning[0] = 0;
    // The longest path taken is 1023 bytes, which leaves room for the terminator in the buffers
    // below.
    if (StringLength(path) >= 1024)
        return false;
    char given[1024];
    CopyStringField(given, path, sizeof given);
    if (how == kTIFFCreate && !FileExists(given) && !CreateEmptyFile(given))
        return false;
    if (OpenAt(given, how))
        return true;
    // A second try under the path's exact spelling, worthwhile only when it differs from the one
    // given.
    char exact[1024] = {};
    if (!GetExactPath(given, exact) || CompareStrings(exact, given) == 0)
        return false;
    return OpenAt(exact, how);
}

bool CTIFFFile::OpenAt(char const* path, TIFFOpen_Type how)
{
    int mode = how == kTIFFRead ? kFileRead : how == kTIFFCreate ? kFileReadWrite | kFileTruncate : kFileReadWrite;
    if (!m_File.Open(path, mode))
        return false;
    m_Position = 0;
    m_WriteFailed = false;
    m_Abandoned = false;
    m_HeaderLength = 0;
    // For an update this size is both the line below which WriteProc refuses to write past the
    // header and the length a rollback returns to.
    m_OpenSize = m_File.GetSize();
    if (m_OpenSize < 0) {
        m_File.Close();
        return false;
    }
    if (how == kTIFFUpdate) {
        // Keeps two copies of the header: the old one for comparison at commit, the other to take
        // libtiff's writes. A file shorter than the header buffer leaves zeros at its end; fewer
        // than 8 bytes cannot hold a TIFF header.
        std::memset(m_OldHeader, 0, sizeof m_OldHeader);
        m_File.SetPosition(0);
        int got = m_File.Read(m_OldHeader, kHeaderBytes);
        if (got < 8) {
            m_File.Close();
            return false;
        }
        std::memcpy(m_Header, m_OldHeader, sizeof m_Header);
    }

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) {
        m_File.Close();
        return false;
    }
    TIFFOpenOptionsSetErrorHandlerExtR(options, &CTIFFFile::ErrorProc, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &CTIFFFile::WarningProc, this);
    // The limit grows with the file: one of 10 MiB allows a single allocation of 16 + 20 = 36 MiB.
    // A new file has no size to measure by and gets no limit.
    if (how != kTIFFCreate)
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, tmsize_t(kLibraryAllocationBase + 2 * m_OpenSize));
    // c: strips as the file has them (no chopping of a single strip);
    // m: no mapping (the map procedure offers none anyway).
    char const* tiffMode = how == kTIFFRead ? "rcm" : how == kTIFFCreate ? "wm" : "r+cm";
    // libtiff keeps this pointer for every callback, so the object must stay at its address until
    // Close.
    m_TIFF = TIFFClientOpenExt(path, tiffMode, this, &CTIFFFile::ReadProc, &CTIFFFile::WriteProc,
                               &CTIFFFile::SeekProc, &CTIFFFile::CloseProc, &CTIFFFile::SizeProc,
                               &CTIFFFile::MapProc, &CTIFFFile::UnmapProc, options);
    TIFFOpenOptionsFree(options);
    if (m_TIFF == nullptr) {
        m_File.Close();
        return false;
    }
    return true;
}

bool CTIFFFile::Close()
{
    if (m_TIFF == nullptr)
        return false;
    // Refused writes end what libtiff would still flush of an abandoned output.
    TIFF* tif = m_TIFF;
    // TIFFClose still writes through WriteProc, so m_File has to stay open until the commit below
    // is done.
    TIFFClose(tif);
    m_TIFF = nullptr;
    bool ok = true;
    if (m_How == kTIFFCreate)
        // A file made whole is on disk before anyone is told so: a result
        // is renamed over its source on the strength of it.
        ok = !m_WriteFailed && !m_Abandoned && PlatformSync(m_File.GetRefNum()) == 0;
    else if (m_How == kTIFFUpdate)
        ok = CommitUpdate();
    // The file is closed whatever happened before; a failing close matters only for output, where
    // data may be lost.
    if (!m_File.Close() && m_How != kTIFFRead)
        ok = false;
    return ok;
}

bool CTIFFFile::CommitUpdate()
{
    // True only when libtiff wrote header bytes that differ from the old ones, as when the
    // directory offset moves from 1000 to 5000. An unchanged header needs neither the write nor
    // the syncs.
    bool changed = m_HeaderLength > 0 && std::memcmp(m_Header, m_OldHeader, size_t(m_HeaderLength)) != 0;
    bool failed = m_WriteFailed || m_Abandoned;
    // The new directory is on disk before the header points at it.
    if (!failed && changed && PlatformSync(m_File.GetRefNum()) != 0)
        failed = true;
    if (!failed && changed) {
        m_File.SetPosition(0);
        failed = m_File.Write(m_Header, unsigned(m_HeaderLength)) != m_HeaderLength;
    }
    if (failed) {
        // The old directory is still the file's: drop what was appended.
        if (m_File.GetSize() > m_OpenSize)
            m_File.SetSize(m_OpenSize);
        return false;
    }
    // From here the file is either version whole; false when the new one
    // may not have reached the disk.
    return !changed || PlatformSync(m_File.GetRefNum()) == 0;
}

void CTIFFFile::WillRead(int64_t offset, int64_t bytes)
{
    // Only a hint to the system to read ahead; its result is ignored because reading works without
    // it.
    if (m_File.FileIsOpen() && offset >= 0 && bytes > 0)
        posix_fadvise(m_File.GetRefNum(), off_t(offset), off_t(bytes), POSIX_FADV_WILLNEED);
}

// Reads rows that lie end to end in the file into memory rows stride bytes apart. The end of the
// file before the last row gives false, with the earlier rows possibly filled. preadv takes its
// own offset, so the file position is not moved.
bool CTIFFFile::ReadRows(int64_t offset, uint8_t* dest, int rows, int64_t rowBytes, int64_t stride)
{
    if (!m_File.FileIsOpen() || rows < 0 || rowBytes < 0 || offset < 0)
        return false;
    if (rows == 0 || rowBytes == 0)
        return true;
    constexpr int kBatch = 512; // below every system's IOV_MAX
    iovec pieces[kBatch];
    int row = 0;
    int64_t skip = 0; // bytes of row `row` already read
    while (row < rows) {
        int n = 0;
        for (int r = row; r < rows && n < kBatch; ++r, ++n) {
            // Only the first piece can be partly filled; it resumes behind the bytes it already
            // has.
            int64_t done = r == row ? skip : 0;
            pieces[n].iov_base = dest + int64_t(r) * stride + done;
            pieces[n].iov_len = size_t(rowBytes - done);
        }
        ssize_t got = preadv(m_File.GetRefNum(), pieces, n, off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        offset += got;
        // Moves past the rows this call filled, keeping a row it filled in part.
        int64_t left = got + skip;
        // With rows of 100 bytes and 250 read, rows 0 and 1 are complete and skip becomes 50. If
        // the next call reads 50, left is 50 + 50 = 100 and row 2 is complete too.
        skip = 0;
        while (row < rows && left >= rowBytes) {
            left -= rowBytes;
            ++row;
        }
        skip = left;
    }
    return true;
}

// Gathers tag and count of the current directory's entries as the file states them, rather than as
// libtiff took them over. A read that fails midway returns false with the entries gathered so far
// still in the list.
bool CTIFFFile::StoredEntries(std::vector<SStoredEntry>* entries)
{
    entries->clear();
    if (m_TIFF == nullptr)
        return false;
    bool big = TIFFIsBigTIFF(m_TIFF) != 0;
    bool swapped = TIFFIsByteSwapped(m_TIFF) != 0;
    // Puts a number together from file bytes, lowest first, or from the far end when the file is
    // swapped: bytes 01 00 give 1 unswapped and 256 swapped.
    auto value = [swapped](uint8_t const* p, int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v |= uint64_t(p[swapped ? bytes - 1 - i : i]) << (8 * i);
        return v;
    };
    // BigTIFF widens the entry count, the entries and their count fields; in both layouts the tag
    // starts at byte 0 of an entry and the count at byte 4.
    int countBytes = big ? 8 : 2, entryBytes = big ? 20 : 12, fieldBytes = big ? 8 : 4;
    uint64_t at = TIFFCurrentDirOffset(m_TIFF);
    uint8_t head[8];
    // Moving the file position does not disturb libtiff: ReadProc and WriteProc set it from
    // m_Position before each transfer.
    m_File.SetPosition(int64_t(at));
    if (m_File.Read(head, unsigned(countBytes)) != countBytes)
        return false;
    uint64_t n = value(head, countBytes);
    // Every entry must be in the file before any is kept.
    if (n > uint64_t(m_OpenSize) / uint64_t(entryBytes))
        return false;
    at += uint64_t(countBytes);
    constexpr int kChunk = 64;
    uint8_t chunk[kChunk * 20];
    for (uint64_t first = 0; first < n;) {
        // Entries are read in groups of up to 64, so 130 of them take reads of 64, 64 and 2.
        uint64_t k = n - first < kChunk ? n - first : kChunk;
        unsigned bytes = unsigned(k * uint64_t(entryBytes));
        m_File.SetPosition(int64_t(at + first * uint64_t(entryBytes)));
        if (m_File.Read(chunk, bytes) != int(bytes))
            return false;
        for (uint64_t i = 0; i < k; ++i) {
            uint8_t const* e = chunk + i * uint64_t(entryBytes);
            entries->push_back({uint16_t(value(e, 2)), value(e + 4, fieldBytes)});
        }
        first += k;
    }
    return true;
}

bool CTIFFFile::StoredEntryCount(uint16_t tag, uint64_t* count)
{
    std::vector<SStoredEntry> entries;
    if (!StoredEntries(&entries))
        return false;
    // The first entry with the tag decides; without one, count is left unchanged.
    for (SStoredEntry const& e : entries)
        if (e.tag == tag) {
            *count = e.count;
            return true;
        }
    return false;
}

// ---- libtiff's procedures --------------------------------------------------------------------------------

tmsize_t CTIFFFile::ReadProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* self = static_cast<CTIFFFile*>(h);
    if (n < 0 || self->m_Position < 0)
        return -1;
    tmsize_t total = 0;
    auto* at = static_cast<uint8_t*>(buffer);
    // Loops because one file read takes at most INT_MAX bytes. A short read is the end of the file
    // and ends the loop; an error after some bytes returns those bytes.
    while (total < n) {
        tmsize_t want = n - total;
        unsigned chunk = want > tmsize_t(INT_MAX) ? unsigned(INT_MAX) : unsigned(want);
        self->m_File.SetPosition(self->m_Position);
        int got = self->m_File.Read(at + total, chunk);
        if (got < 0)
            return total > 0 ? total : -1;
        // Lays the held header over what was read: 4 bytes read at position 4 are replaced by
        // m_Header bytes 4 to 7, as far as the header buffer reaches.
        if (self->m_How == kTIFFUpdate && self->m_Position < kHeaderBytes) {
            // Reads see the header libtiff wrote, not yet the one on disk.
            int64_t end = self->m_Position + got < kHeaderBytes ? self->m_Position + got : kHeaderBytes;
            std::memcpy(at + total, self->m_Header + self->m_Position, size_t(end - self->m_Position));
        }
        total += got;
        self->m_Position += got;
        if (unsigned(got) < chunk)
            break;
    }
    return total;
}

tmsize_t CTIFFFile::WriteProc(thandle_t h, void* buffer, tmsize_t n)
{
    auto* self = static_cast<CTIFFFile*>(h);
    if (self->m_How == kTIFFRead || self->m_Abandoned || n < 0 || self->m_Position < 0) {
        // Refusals after abandonment are intended and are not recorded as write failures; the
        // others are.
        self->m_WriteFailed = self->m_WriteFailed || !self->m_Abandoned;
        return -1;
    }
    if (self->m_How == kTIFFUpdate) {
        // A write wholly inside the header goes to memory only, and m_HeaderLength keeps the
        // furthest end reached: 4 bytes at position 4 make it 8. CommitUpdate later writes that
        // many bytes.
        if (self->m_Position + n <= kHeaderBytes) {
            std::memcpy(self->m_Header + self->m_Position, buffer, size_t(n));
            int end = int(self->m_Position + n);
            if (end > self->m_HeaderLength)
                self->m_HeaderLength = end;
            self->m_Position += n;
            return n;
        }
        // Bytes of the file stay as they are: only what follows them is new.
        if (self->m_Position < self->m_OpenSize) {
            self->m_WriteFailed = true;
            return -1;
        }
    }
    tmsize_t total = 0;
    auto* at = static_cast<uint8_t*>(buffer);
    while (total < n) {
        tmsize_t want = n - total;
        unsigned chunk = want > tmsize_t(INT_MAX) ? unsigned(INT_MAX) : unsigned(want);
        self->m_File.SetPosition(self->m_Position);
        int put = self->m_File.Write(at + total, chunk);
        // A write of zero bytes counts as failure too, or the loop would never end.
        if (put <= 0) {
            self->m_WriteFailed = true;
            return total > 0 ? total : -1;
        }
        total += put;
        self->m_Position += put;
    }
    return total;
}

toff_t CTIFFFile::SeekProc(thandle_t h, toff_t offset, int whence)
{
    auto* self = static_cast<CTIFFFile*>(h);
    int64_t base = 0;
    // The end is the current size, including what was appended, so output placed there by an
    // update lies past m_OpenSize.
    if (whence == SEEK_CUR)
        base = self->m_Position;
    else if (whence == SEEK_END)
        base = self->m_File.GetSize();
    if (base < 0)
        return toff_t(-1);
    // offset is unsigned: a backward move arrives as its two's complement.
    uint64_t target = uint64_t(base) + offset;
    if (target > uint64_t(INT64_MAX))
        return toff_t(-1);
    self->m_Position = int64_t(target);
    return target;
}

// Does nothing because Close still needs the file after TIFFClose, to sync it and to write the
// header.
int CTIFFFile::CloseProc(thandle_t) { return 0; }

toff_t CTIFFFile::SizeProc(thandle_t h)
{
    int64_t size = static_cast<CTIFFFile*>(h)->m_File.GetSize();
    return size < 0 ? 0 : toff_t(size);
}

// Zero tells libtiff that there is no mapping, so its reads go through ReadProc and see the held
// header.
int CTIFFFile::MapProc(thandle_t, void**, toff_t*) { return 0; }

void CTIFFFile::UnmapProc(thandle_t, void*, toff_t) {}

int CTIFFFile::ErrorProc(TIFF*, void* user, char const* module, char const* format, va_list args)
{
    auto* self = static_cast<CTIFFFile*>(user);
    KeepMessage(self->m_LastError, kMessageSize, module, format, args);
    // Non-zero marks the message as handled, which keeps libtiff from calling its global handler
    // as well.
    return 1;
}

int CTIFFFile::WarningProc(TIFF*, void* user, char const* module, char const* format, va_list args)
{
    auto* self = static_cast<CTIFFFile*>(user);
    KeepMessage(self->m_LastWarning, kMessageSize, module, format, args);
    return 1;
}

bool CTIFFFile::SameFileAs(CTIFFFile const& other) const
{
    struct stat mine {}, theirs {};
    // Compares device and inode instead of paths, so two names or links of one file match. False
    // when either file is closed or cannot be queried.
    return m_File.FileIsOpen() && other.m_File.FileIsOpen() && fstat(m_File.GetRefNum(), &mine) == 0 &&
           fstat(other.m_File.GetRefNum(), &theirs) == 0 && mine.st_dev == theirs.st_dev &&
           mine.st_ino == theirs.st_ino;
}
