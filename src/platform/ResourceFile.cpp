#include "platform/ResourceFile.h"

#include "platform/FileCalls.h"
#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr long kHeaderSize = 16;
constexpr long kDataStart = 256;        // header plus the two reserved areas
constexpr long kMapHeaderSize = 28;     // header copy, handle, ref, attributes, offsets
constexpr long kTypeEntrySize = 8;
constexpr long kRefEntrySize = 12;
constexpr long kMaxMapOffset = 32767;   // map offsets are signed 16-bit
constexpr long kMaxDataOffset = 0xFFFFFF; // data offsets are 24-bit
// Anything larger than the layout can describe is not one of our files.
constexpr long long kMaxFileSize = kDataStart + kMaxDataOffset + 4 + kMaxDataOffset + 0x20000;

thread_local int tLastError = kResNoErr;

struct SResource {
    uint32_t type;
    int16_t id;
    uint8_t attributes = 0;
    bool hasName = false;
    std::string name;
    std::vector<uint8_t> data;
};

struct SType {
    uint32_t type;
    std::vector<uint32_t> members; // indexes into the resource table, in map order
};

struct SFile {
    std::string path;
    std::vector<SResource> resources;
    std::vector<SType> types;
    std::unordered_map<uint64_t, uint32_t> index;
    uint16_t forkAttributes = 0;
    long dataBytes = 0; // data section: 4 + length per resource
    long nameBytes = 0; // name list
    bool dirty = false;
};

std::mutex gLock;
std::unordered_map<short, std::unique_ptr<SFile>> gFiles;
short gCurrent = -1;
short gNextRef = 1;

uint64_t Key(uint32_t type, int16_t id)
{
    return (static_cast<uint64_t>(type) << 16) | static_cast<uint16_t>(id);
}

int Fail(int err)
{
    tLastError = err;
    return err;
}

uint32_t Get32(uint8_t const* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}
uint32_t Get24(uint8_t const* p) { return (static_cast<uint32_t>(p[0]) << 16) | (p[1] << 8) | p[2]; }
uint16_t Get16(uint8_t const* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
void Put32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 24);
    p[1] = static_cast<uint8_t>(v >> 16);
    p[2] = static_cast<uint8_t>(v >> 8);
    p[3] = static_cast<uint8_t>(v);
}
void Put24(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v >> 16);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v);
}
void Put16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}

// The name list offset (the end of the reference lists) for a map of this
// many types and resources.
long NameListOffset(long types, long resources)
{
    return kMapHeaderSize + 2 + types * kTypeEntrySize + resources * kRefEntrySize;
}

// True when the file laid out with these totals fits the layout's offsets.
bool Fits(long types, long resources, long dataBytes, long nameBytes)
{
    if (types > 65536 || NameListOffset(types, resources) > kMaxMapOffset)
        return false;
    if (nameBytes > kMaxMapOffset + 256)
        return false;
    // The last resource starts at most at the 24-bit limit; be strict and keep
    // the whole section addressable.
    return dataBytes <= kMaxDataOffset;
}

// A path that names the same file however it was spelt: the real path of the
// parent folder and the last name.
std::string Canonical(const std::string& path)
{
    std::string dir, name;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        dir = ".";
        name = path;
    } else {
        dir = slash == 0 ? "/" : path.substr(0, slash);
        name = path.substr(slash + 1);
    }
    char buf[PATH_MAX];
    if (realpath(dir.c_str(), buf) == nullptr)
        return path;
    std::string out = buf;
    if (out.empty() || out.back() != '/')
        out += '/';
    return out + name;
}

// Makes room for one more element; throws std::bad_alloc before any change.
template <typename T>
void Grow(std::vector<T>& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.capacity() * 2 + 16);
}

short FindOpen(const std::string& canonical)
{
    for (auto& [ref, file] : gFiles) {
        if (file->path == canonical)
            return ref;
    }
    return -1;
}

SFile* Lookup(short ref)
{
    auto it = gFiles.find(ref);
    return it == gFiles.end() ? nullptr : it->second.get();
}

// The resource (type, id) of an open file, with the error set when there is
// none. Called with the lock held.
SResource* FindResource(short ref, uint32_t type, int16_t id)
{
    tLastError = kResNoErr;
    SFile* file = Lookup(ref);
    if (file == nullptr)
        return Fail(kResFileRefErr), nullptr;
    auto it = file->index.find(Key(type, id));
    if (it == file->index.end())
        return Fail(kResNotFound), nullptr;
    return &file->resources[it->second];
}

short Register(std::unique_ptr<SFile> file)
{
    for (int tries = 0; tries < 32767; ++tries) {
        short ref = gNextRef;
        gNextRef = static_cast<short>(gNextRef == 32767 ? 1 : gNextRef + 1);
        if (gFiles.find(ref) == gFiles.end()) {
            gFiles.emplace(ref, std::move(file));
            return ref;
        }
    }
    Fail(kResParamErr);
    return -1;
}

std::unique_ptr<SFile> NewFile(std::string const& canonical)
{
    try {
        auto file = std::make_unique<SFile>();
        file->path = canonical;
        return file;
    } catch (std::bad_alloc const&) {
        Fail(kResMemFullErr);
        return nullptr;
    }
}

// Enters a newly opened file in the table and makes it current.
short RegisterCurrent(std::unique_ptr<SFile> file)
{
    short ref = Register(std::move(file));
    if (ref > 0)
        gCurrent = ref;
    return ref;
}

int ErrnoToResult(int err)
{
    switch (err) {
    case ENOENT:
        return kResFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kResDiskFullErr;
    case ENOMEM:
        return kResMemFullErr;
    default:
        return kResIOErr;
    }
}

// Reads the whole file; kResNoErr or a result code.
int ReadWhole(const std::string& path, std::vector<uint8_t>* bytes)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoToResult(errno);
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kResIOErr;
    }
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        return kResMapReadErr;
    }
    try {
        bytes->resize(static_cast<size_t>(st.st_size));
    } catch (std::bad_alloc const&) {
        ::close(fd);
        return kResMemFullErr;
    }
    size_t done = 0;
    while (done < bytes->size()) {
        ssize_t n = ::read(fd, bytes->data() + done, bytes->size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return n == 0 ? kResMapReadErr : ErrnoToResult(errno);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return kResNoErr;
}

// Parses a resource file image; every offset is checked against the image.
int Parse(std::vector<uint8_t> const& img, SFile* file)
{
    long size = static_cast<long>(img.size());
    if (size < kHeaderSize)
        return kResMapReadErr;
    uint8_t const* p = img.data();
    long dataOff = Get32(p), mapOff = Get32(p + 4), dataLen = Get32(p + 8), mapLen = Get32(p + 12);
    if (dataOff > size || dataLen > size - dataOff || mapOff > size || mapLen > size - mapOff ||
        mapLen < kMapHeaderSize + 2 || dataOff < kHeaderSize || mapOff < kHeaderSize)
        return kResMapReadErr;
    uint8_t const* map = p + mapOff;
    uint8_t const* data = p + dataOff;
    file->forkAttributes = Get16(map + 22);
    long typeListOff = Get16(map + 24);
    long nameListOff = Get16(map + 26);
    if (typeListOff + 2 > mapLen || nameListOff > mapLen)
        return kResMapReadErr;
    uint8_t const* typeList = map + typeListOff;
    long typeCount = (Get16(typeList) + 1) & 0xFFFF;
    if (typeListOff + 2 + typeCount * kTypeEntrySize > mapLen)
        return kResMapReadErr;
    try {
        for (long t = 0; t < typeCount; ++t) {
            uint8_t const* te = typeList + 2 + t * kTypeEntrySize;
            uint32_t type = Get32(te);
            long count = static_cast<long>(Get16(te + 4)) + 1;
            long refOff = Get16(te + 6);
            if (typeListOff + refOff + count * kRefEntrySize > mapLen)
                return kResMapReadErr;
            SType* st = nullptr;
            for (SType& existing : file->types)
                if (existing.type == type)
                    st = &existing;
            if (st == nullptr) {
                file->types.push_back(SType{type, {}});
                st = &file->types.back();
            }
            for (long r = 0; r < count; ++r) {
                uint8_t const* re = typeList + refOff + r * kRefEntrySize;
                SResource res;
                res.type = type;
                res.id = static_cast<int16_t>(Get16(re));
                uint16_t nameOff = Get16(re + 2);
                res.attributes = re[4];
                long off = Get24(re + 5);
                if (off + 4 > dataLen)
                    return kResMapReadErr;
                long len = Get32(data + off);
                if (len > dataLen - off - 4)
                    return kResMapReadErr;
                if (nameOff != 0xFFFF) {
                    long at = nameListOff + nameOff;
                    if (at >= mapLen || at + 1 + map[at] > mapLen)
                        return kResMapReadErr;
                    res.hasName = true;
                    res.name.assign(reinterpret_cast<char const*>(map + at + 1), map[at]);
                }
                uint64_t key = Key(type, res.id);
                if (file->index.count(key) != 0)
                    continue; // a duplicate: the first one wins, as in a lookup
                res.data.assign(data + off + 4, data + off + 4 + len);
                file->dataBytes += 4 + len;
                if (res.hasName)
                    file->nameBytes += 1 + static_cast<long>(res.name.size());
                file->index.emplace(key, static_cast<uint32_t>(file->resources.size()));
                st->members.push_back(static_cast<uint32_t>(file->resources.size()));
                file->resources.push_back(std::move(res));
            }
        }
    } catch (std::bad_alloc const&) {
        return kResMemFullErr;
    }
    return kResNoErr;
}

// Lays the whole file out in memory.
bool Build(SFile const& file, std::vector<uint8_t>* out)
{
    long types = 0, resources = 0;
    for (SType const& t : file.types) {
        if (!t.members.empty()) {
            ++types;
            resources += static_cast<long>(t.members.size());
        }
    }
    if (!Fits(types, resources, file.dataBytes, file.nameBytes))
        return Fail(kResAddFailed), false;
    long nameListOff = NameListOffset(types, resources);
    long mapLen = nameListOff + file.nameBytes;
    long total = kDataStart + file.dataBytes + mapLen;
    try {
        out->assign(static_cast<size_t>(total), 0);
    } catch (std::bad_alloc const&) {
        return Fail(kResMemFullErr), false;
    }
    uint8_t* p = out->data();
    uint8_t* data = p + kDataStart;
    uint8_t* map = data + file.dataBytes;
    uint8_t* typeList = map + kMapHeaderSize;
    Put32(p, kDataStart);
    Put32(p + 4, static_cast<uint32_t>(kDataStart + file.dataBytes));
    Put32(p + 8, static_cast<uint32_t>(file.dataBytes));
    Put32(p + 12, static_cast<uint32_t>(mapLen));
    std::memcpy(map, p, kHeaderSize);
    Put16(map + 22, file.forkAttributes);
    Put16(map + 24, static_cast<uint16_t>(kMapHeaderSize));
    Put16(map + 26, static_cast<uint16_t>(nameListOff));
    Put16(typeList, static_cast<uint16_t>(types - 1));
    long dataAt = 0, nameAt = 0;
    long refOff = 2 + types * kTypeEntrySize;
    long t = 0;
    for (SType const& st : file.types) {
        if (st.members.empty())
            continue;
        uint8_t* te = typeList + 2 + t * kTypeEntrySize;
        Put32(te, st.type);
        Put16(te + 4, static_cast<uint16_t>(st.members.size() - 1));
        Put16(te + 6, static_cast<uint16_t>(refOff));
        for (uint32_t m : st.members) {
            SResource const& res = file.resources[m];
            uint8_t* re = typeList + refOff;
            Put16(re, static_cast<uint16_t>(res.id));
            if (res.hasName) {
                Put16(re + 2, static_cast<uint16_t>(nameAt));
                uint8_t* n = map + nameListOff + nameAt;
                n[0] = static_cast<uint8_t>(res.name.size());
                std::memcpy(n + 1, res.name.data(), res.name.size());
                nameAt += 1 + static_cast<long>(res.name.size());
            } else {
                Put16(re + 2, 0xFFFF);
            }
            re[4] = res.attributes;
            Put24(re + 5, static_cast<uint32_t>(dataAt));
            Put32(data + dataAt, static_cast<uint32_t>(res.data.size()));
            if (!res.data.empty())
                std::memcpy(data + dataAt + 4, res.data.data(), res.data.size());
            dataAt += 4 + static_cast<long>(res.data.size());
            refOff += kRefEntrySize;
        }
        ++t;
    }
    return true;
}

bool WriteAll(int fd, uint8_t const* p, size_t n)
{
    while (n > 0) {
        ssize_t w = PlatformWrite(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            if (w == 0)
                errno = EIO;
            return false;
        }
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Writes bytes to a new file beside path, syncs it and renames it over path.
// The old file stays as it was on any failure.
bool ReplaceFile(const std::string& path, std::vector<uint8_t> const& bytes)
{
    size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string tmp = dir + "/." + name + ".XXXXXX";
    int fd = PlatformMakeTemporary(tmp.data(), O_CLOEXEC);
    if (fd < 0)
        return Fail(ErrnoToResult(errno)), false;
    struct stat st;
    mode_t mode;
    if (::stat(path.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    (void)fchmod(fd, mode); // the old file's mode, or what a new file would get
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && PlatformSync(fd) == 0;
    int err = errno;
    if (PlatformClose(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && PlatformRename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        PlatformUnlink(tmp.c_str());
        return Fail(ErrnoToResult(err)), false;
    }
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        PlatformSync(dfd);
        ::close(dfd);
    }
    PlatformShareWithGroup(path, false);
    return true;
}

bool Flush(SFile const& file)
{
    std::vector<uint8_t> bytes;
    if (!Build(file, &bytes))
        return false;
    return ReplaceFile(file.path, bytes);
}

} // namespace

short ResFileOpen(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    std::string canonical = Canonical(path);
    short existing = FindOpen(canonical);
    if (existing >= 0)
        return existing;
    std::vector<uint8_t> img;
    if (int err = ReadWhole(canonical, &img); err != kResNoErr)
        return Fail(err), -1;
    std::unique_ptr<SFile> file = NewFile(canonical);
    if (file == nullptr)
        return -1;
    if (int err = Parse(img, file.get()); err != kResNoErr)
        return Fail(err), -1;
    return RegisterCurrent(std::move(file));
}

short ResFileOpenFresh(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    std::string canonical = Canonical(path);
    if (FindOpen(canonical) >= 0)
        return Fail(kResParamErr), -1;
    std::unique_ptr<SFile> file = NewFile(canonical);
    if (file == nullptr)
        return -1;
    file->dirty = true; // even an empty image replaces the old file
    return RegisterCurrent(std::move(file));
}

bool ResFileCreate(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    std::string canonical = Canonical(path);
    struct stat st;
    if (::stat(canonical.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_size != 0)
            return Fail(kResDupFileErr), false;
    } else if (errno != ENOENT) {
        return Fail(ErrnoToResult(errno)), false;
    }
    SFile empty;
    empty.path = canonical;
    return Flush(empty);
}

static bool CloseFile(short ref, bool write)
{
    std::unique_ptr<SFile> file;
    {
        std::lock_guard<std::mutex> lock(gLock);
        tLastError = kResNoErr;
        auto it = gFiles.find(ref);
        if (it == gFiles.end())
            return Fail(kResFileRefErr), false;
        file = std::move(it->second);
        gFiles.erase(it);
        if (gCurrent == ref)
            gCurrent = -1;
    }
    // The file is out of the table; writing it needs no lock.
    if (write && file->dirty)
        return Flush(*file);
    return true;
}

bool ResFileClose(short ref) { return CloseFile(ref, true); }
bool ResFileDiscard(short ref) { return CloseFile(ref, false); }

short ResFileCurrent()
{
    std::lock_guard<std::mutex> lock(gLock);
    return gCurrent;
}

bool ResFileUse(short ref)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    if (ref != -1 && Lookup(ref) == nullptr)
        return Fail(kResFileRefErr), false;
    gCurrent = ref;
    return true;
}

int ResFileError() { return tLastError; }

long ResFileGetSize(short ref, uint32_t type, int16_t id)
{
    std::lock_guard<std::mutex> lock(gLock);
    SResource* res = FindResource(ref, type, id);
    return res == nullptr ? -1 : static_cast<long>(res->data.size());
}

bool ResFileGet(short ref, uint32_t type, int16_t id, void* buffer, long size)
{
    std::lock_guard<std::mutex> lock(gLock);
    SResource* res = FindResource(ref, type, id);
    if (res == nullptr)
        return false;
    if (size < 0 || static_cast<size_t>(size) != res->data.size())
        return Fail(kResParamErr), false;
    if (size > 0)
        std::memcpy(buffer, res->data.data(), res->data.size());
    return true;
}

bool ResFilePut(short ref, uint32_t type, int16_t id, void const* bytes, long size)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    SFile* file = Lookup(ref);
    if (file == nullptr)
        return Fail(kResFileRefErr), false;
    if (size < 0 || (size > 0 && bytes == nullptr))
        return Fail(kResParamErr), false;
    if (size > kMaxDataOffset)
        return Fail(kResAddFailed), false;
    uint64_t key = Key(type, id);
    auto it = file->index.find(key);
    try {
        if (it != file->index.end()) {
            SResource& res = file->resources[it->second];
            long dataBytes = file->dataBytes - static_cast<long>(res.data.size()) + size;
            long types = 0;
            for (SType const& t : file->types)
                types += t.members.empty() ? 0 : 1;
            if (!Fits(types, static_cast<long>(file->index.size()), dataBytes, file->nameBytes))
                return Fail(kResAddFailed), false;
            uint8_t const* b = static_cast<uint8_t const*>(bytes);
            std::vector<uint8_t> copy(b, b + size);
            res.data.swap(copy);
            file->dataBytes = dataBytes;
        } else {
            SType* st = nullptr;
            long types = 0;
            for (SType& t : file->types) {
                if (t.type == type)
                    st = &t;
                types += t.members.empty() ? 0 : 1;
            }
            long newTypes = types + ((st == nullptr || st->members.empty()) ? 1 : 0);
            if ((st != nullptr && st->members.size() >= 65536) ||
                !Fits(newTypes, static_cast<long>(file->index.size()) + 1, file->dataBytes + 4 + size,
                      file->nameBytes))
                return Fail(kResAddFailed), false;
            SResource res;
            res.type = type;
            res.id = id;
            uint8_t const* b = static_cast<uint8_t const*>(bytes);
            res.data.assign(b, b + size);
            // Room first (growing geometrically), so that nothing below can
            // fail half-way and leave the tables out of step.
            Grow(file->resources);
            if (st == nullptr) {
                Grow(file->types);
                file->types.push_back(SType{type, {}});
                st = &file->types.back();
            }
            Grow(st->members);
            uint32_t at = static_cast<uint32_t>(file->resources.size());
            file->index.emplace(key, at);
            file->resources.push_back(std::move(res));
            st->members.push_back(at);
            file->dataBytes += 4 + size;
        }
    } catch (std::bad_alloc const&) {
        return Fail(kResMemFullErr), false;
    }
    file->dirty = true;
    return true;
}

bool ResFileRemove(short ref, uint32_t type, int16_t id)
{
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    SFile* file = Lookup(ref);
    if (file == nullptr)
        return Fail(kResFileRefErr), false;
    auto it = file->index.find(Key(type, id));
    if (it == file->index.end())
        return Fail(kResNotFound), false;
    uint32_t at = it->second;
    SResource& res = file->resources[at];
    for (SType& t : file->types) {
        if (t.type != type)
            continue;
        for (size_t i = 0; i < t.members.size(); ++i) {
            if (t.members[i] == at) {
                t.members.erase(t.members.begin() + static_cast<long>(i));
                break;
            }
        }
    }
    file->dataBytes -= 4 + static_cast<long>(res.data.size());
    if (res.hasName)
        file->nameBytes -= 1 + static_cast<long>(res.name.size());
    // The slot stays in the table (no index shifts), emptied and unlisted.
    std::vector<uint8_t>().swap(res.data);
    res.hasName = false;
    file->index.erase(it);
    file->dirty = true;
    return true;
}

long ResFileCount(short ref)
{
    std::lock_guard<std::mutex> lock(gLock);
    SFile* file = Lookup(ref);
    return file == nullptr ? -1 : static_cast<long>(file->index.size());
}

long ResFileMaxResources(int types)
{
    return (kMaxMapOffset - NameListOffset(types, 0)) / kRefEntrySize;
}
