#include "platform/ResourceFile.h"

#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr long kHeaderSize = 16;
constexpr long kDataStart = 256;        // header plus the two reserved areas
constexpr long kGenerationAt = 128;     // the application's reserved area
constexpr uint32_t kGenerationTag = 0x5156676E; // 'QVgn'
constexpr long kMapHeaderSize = 28;     // header copy, handle, ref, attributes, offsets
constexpr long kTypeEntrySize = 8;
constexpr long kRefEntrySize = 12;
constexpr long kMaxMapOffset = 32767;   // map offsets are signed 16-bit
constexpr long kMaxDataOffset = 0xFFFFFF; // data offsets are 24-bit
// Anything larger than the layout can describe is not one of our files.
constexpr long long kMaxFileSize = kDataStart + kMaxDataOffset + 4 + kMaxDataOffset + 0x20000;
// Temporaries of earlier versions (".<name>.XXXXXX") are taken for stale
// once they are this old: those writers took no lock.
constexpr int kOldTemporaryAgeSeconds = 60;

thread_local int tLastError = kResNoErr;
std::atomic<int> gLockWaitMs{kFileLockDefaultWaitMs};
std::atomic<bool> gLocking{true};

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
    std::string path;   // as given (resolved again when written)
    std::string target; // canonical path of the file the data lives in
    std::vector<SResource> resources;
    std::vector<SType> types;
    std::unordered_map<uint64_t, uint32_t> index;
    uint16_t forkAttributes = 0;
    long dataBytes = 0; // data section: 4 + length per resource
    long nameBytes = 0; // name list
    bool dirty = false;
    bool fresh = false; // replaces the whole file
    SResFileStamp loaded;   // the file as it was opened
    SResFileStamp expected; // fresh images: what the file must still be
    // Every key put or removed since the open, in order: what a write
    // applies to the file as another instance may have left it.
    std::vector<uint64_t> touched;
    std::unordered_set<uint64_t> touchedSet;
    int refusedError = kResNoErr; // the first put refused while open
};

std::mutex gLock;
std::unordered_map<short, std::unique_ptr<SFile>> gFiles;
short gCurrent = -1;
short gNextRef = 1;
// Files whose folders were searched for old temporaries in this run.
std::mutex gSweptLock;
std::unordered_set<std::string> gSwept;

// Makes room for one more element, growing geometrically; throws
// std::bad_alloc before any change.
template <typename T>
void Grow(std::vector<T>& v)
{
    if (v.size() == v.capacity())
        v.reserve(v.capacity() * 2 + 16);
}

uint64_t Key(uint32_t type, int16_t id)
{
    return (static_cast<uint64_t>(type) << 16) | static_cast<uint16_t>(id);
}
uint32_t KeyType(uint64_t key) { return static_cast<uint32_t>(key >> 16); }
int16_t KeyID(uint64_t key) { return static_cast<int16_t>(static_cast<uint16_t>(key)); }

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

long TypesInUse(SFile const& file)
{
    long types = 0;
    for (SType const& t : file.types)
        types += t.members.empty() ? 0 : 1;
    return types;
}

// ---------------------------------------------------------------------------
// Paths

void SplitPath(std::string const& path, std::string* dir, std::string* name)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        *dir = ".";
        *name = path;
    } else {
        *dir = slash == 0 ? "/" : path.substr(0, slash);
        *name = path.substr(slash + 1);
    }
}

// A path that names the same file however it was spelt: the real path of the
// parent folder and the last name.
std::string Canonical(const std::string& path)
{
    std::string dir, name;
    SplitPath(path, &dir, &name);
    char buf[PATH_MAX];
    if (realpath(dir.c_str(), buf) == nullptr)
        return path;
    std::string out = buf;
    if (out.empty() || out.back() != '/')
        out += '/';
    return out + name;
}

// The file a data path stands for: a symbolic link is followed to its target
// (which need not exist yet), so that writes go through it.
std::string Resolve(const std::string& path)
{
    std::string at = path;
    for (int hops = 0; hops < 16; ++hops) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return Canonical(at);
        char link[PATH_MAX];
        ssize_t n = readlink(at.c_str(), link, sizeof link - 1);
        if (n <= 0)
            return Canonical(at);
        link[n] = 0;
        if (link[0] == '/') {
            at = link;
        } else {
            std::string dir, name;
            SplitPath(at, &dir, &name);
            at = dir + "/" + link;
        }
    }
    return Canonical(at); // a loop: whatever it ends on fails to open
}

std::string Companion(std::string const& target, char const* suffix)
{
    std::string dir, name;
    SplitPath(target, &dir, &name);
    return dir + "/." + name + suffix;
}

int ErrnoToResult(int err)
{
    switch (err) {
    case ENOENT:
    case ENOTDIR:
        return kResFileNotFound;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return kResDiskFullErr;
    case ENOMEM:
        return kResMemFullErr;
    case EACCES:
    case EPERM:
    case EROFS:
        return kResPermErr;
    case ETIMEDOUT:
    case EWOULDBLOCK:
        return kResFileLocked;
    default:
        return kResIOErr;
    }
}

// ---------------------------------------------------------------------------
// Generations

uint64_t CounterOf(uint8_t const* bytes, size_t size)
{
    if (size < static_cast<size_t>(kDataStart) || Get32(bytes + kGenerationAt) != kGenerationTag)
        return 0;
    return (static_cast<uint64_t>(Get32(bytes + kGenerationAt + 4)) << 32) | Get32(bytes + kGenerationAt + 8);
}

SResFileStamp StampOf(struct stat const& st, uint64_t counter)
{
    SResFileStamp s;
    s.known = true;
    s.exists = true;
    s.counter = counter;
    s.device = static_cast<uint64_t>(st.st_dev);
    s.inode = static_cast<uint64_t>(st.st_ino);
    s.size = static_cast<int64_t>(st.st_size);
    s.modifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

SResFileStamp MissingStamp()
{
    SResFileStamp s;
    s.known = true;
    return s;
}

uint64_t NowMicros()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}

// ---------------------------------------------------------------------------
// Reading

bool ReadFully(int fd, uint8_t* p, size_t n, int* err)
{
    size_t done = 0;
    while (done < n) {
        ssize_t got = ::read(fd, p + done, n - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            *err = got == 0 ? kResMapReadErr : ErrnoToResult(errno);
            return false;
        }
        done += static_cast<size_t>(got);
    }
    return true;
}

// Reads the whole file (or only its header when headerOnly) and its state.
// A missing file gives kResFileNotFound with a stamp that says so.
int ReadWhole(const std::string& path, std::vector<uint8_t>* bytes, SResFileStamp* stamp, bool headerOnly = false)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        if (err == ENOENT || err == ENOTDIR)
            *stamp = MissingStamp();
        return ErrnoToResult(err);
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return kResIOErr;
    }
    if (st.st_size > kMaxFileSize) {
        ::close(fd);
        return kResMapReadErr;
    }
    size_t want = static_cast<size_t>(st.st_size);
    if (headerOnly)
        want = std::min(want, static_cast<size_t>(kDataStart));
    try {
        bytes->resize(want);
    } catch (std::bad_alloc const&) {
        ::close(fd);
        return kResMemFullErr;
    }
    int err = kResNoErr;
    bool ok = ReadFully(fd, bytes->data(), want, &err);
    ::close(fd);
    if (!ok)
        return err;
    *stamp = StampOf(st, CounterOf(bytes->data(), bytes->size()));
    return kResNoErr;
}

struct SRange {
    uint64_t begin, end;
};

// True when no two ranges overlap (sorted in place).
bool Disjoint(std::vector<SRange>& ranges)
{
    std::sort(ranges.begin(), ranges.end(), [](SRange const& a, SRange const& b) { return a.begin < b.begin; });
    for (size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end)
            return false;
    }
    return true;
}

// Parses a resource file image. Everything the map declares is checked
// against the image, and against the limits a file we write keeps, before
// anything is allocated for the resources: so the work and the memory are
// bounded by the image's size, whatever the map claims.
int Parse(std::vector<uint8_t> const& img, SFile* file)
{
    uint64_t size = img.size();
    if (size == 0)
        return kResNoErr; // an empty file holds no resources
    if (size < static_cast<uint64_t>(kHeaderSize))
        return kResMapReadErr;
    uint8_t const* p = img.data();
    uint64_t dataOff = Get32(p), mapOff = Get32(p + 4), dataLen = Get32(p + 8), mapLen = Get32(p + 12);
    if (dataOff < static_cast<uint64_t>(kHeaderSize) || mapOff < static_cast<uint64_t>(kHeaderSize) ||
        dataOff + dataLen > size || mapOff + mapLen > size || mapLen < static_cast<uint64_t>(kMapHeaderSize + 2))
        return kResMapReadErr;
    // The data section and the map are apart.
    if (dataOff < mapOff + mapLen && mapOff < dataOff + dataLen)
        return kResMapReadErr;
    uint8_t const* map = p + mapOff;
    uint8_t const* data = p + dataOff;
    uint64_t typeListOff = Get16(map + 24);
    uint64_t nameListOff = Get16(map + 26);
    if (typeListOff < static_cast<uint64_t>(kMapHeaderSize) || typeListOff + 2 > mapLen || nameListOff > mapLen)
        return kResMapReadErr;
    uint8_t const* typeList = map + typeListOff;
    uint64_t typeCount = (Get16(typeList) + 1u) & 0xFFFFu;
    uint64_t typesEnd = typeListOff + 2 + typeCount * kTypeEntrySize;
    // The reference lists lie between the type list and the name list.
    uint64_t refsEnd = nameListOff >= typesEnd ? nameListOff : mapLen;
    if (typesEnd > mapLen || refsEnd > mapLen)
        return kResMapReadErr;

    // First pass: the reference lists.
    std::vector<SRange> lists;
    uint64_t references = 0;
    try {
        lists.reserve(typeCount);
        for (uint64_t t = 0; t < typeCount; ++t) {
            uint8_t const* te = typeList + 2 + t * kTypeEntrySize;
            uint64_t count = static_cast<uint64_t>(Get16(te + 4)) + 1;
            uint64_t start = typeListOff + Get16(te + 6);
            uint64_t end = start + count * kRefEntrySize;
            if (start < typesEnd || end > refsEnd)
                return kResMapReadErr;
            lists.push_back({start, end});
            references += count;
        }
        if (!Disjoint(lists))
            return kResMapReadErr;
        // More references than a file we write can address.
        if (NameListOffset(static_cast<long>(typeCount), static_cast<long>(references)) > kMaxMapOffset)
            return kResMapReadErr;

        // Second pass: every reference's data and name.
        std::vector<SRange> blocks, names;
        std::vector<uint64_t> keys;
        blocks.reserve(references);
        keys.reserve(references);
        uint64_t dataBytes = 0, nameBytes = 0;
        for (uint64_t t = 0; t < typeCount; ++t) {
            uint8_t const* te = typeList + 2 + t * kTypeEntrySize;
            uint64_t count = static_cast<uint64_t>(Get16(te + 4)) + 1;
            uint8_t const* refs = map + typeListOff + Get16(te + 6);
            for (uint64_t r = 0; r < count; ++r) {
                uint8_t const* re = refs + r * kRefEntrySize;
                keys.push_back(Key(Get32(te), static_cast<int16_t>(Get16(re))));
                uint64_t off = Get24(re + 5);
                if (off + 4 > dataLen)
                    return kResMapReadErr;
                uint64_t len = Get32(data + off);
                if (len > dataLen - off - 4)
                    return kResMapReadErr;
                blocks.push_back({off, off + 4 + len});
                dataBytes += 4 + len;
                uint16_t nameOff = Get16(re + 2);
                if (nameOff != 0xFFFF) {
                    uint64_t at = nameListOff + nameOff;
                    if (at >= mapLen || at + 1 + map[at] > mapLen)
                        return kResMapReadErr;
                    names.push_back({at, at + 1 + map[at]});
                    nameBytes += 1u + map[at];
                }
            }
        }
        // Two references to one block (or to overlapping ones) would make
        // the file cost more than its size; the layout never shares.
        if (!Disjoint(blocks) || !Disjoint(names))
            return kResMapReadErr;
        // Nor may two references name one resource: only one of them could
        // be seen, and the next save would drop the other.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            return kResMapReadErr;
        if (!Fits(static_cast<long>(typeCount), static_cast<long>(references), static_cast<long>(dataBytes),
                  static_cast<long>(nameBytes)))
            return kResMapReadErr;

        // Now the resources themselves: at most the data section's bytes.
        file->forkAttributes = Get16(map + 22);
        file->resources.reserve(references);
        file->index.reserve(references);
        std::unordered_map<uint32_t, size_t> typeAt;
        for (uint64_t t = 0; t < typeCount; ++t) {
            uint8_t const* te = typeList + 2 + t * kTypeEntrySize;
            uint32_t type = Get32(te);
            uint64_t count = static_cast<uint64_t>(Get16(te + 4)) + 1;
            uint8_t const* refs = map + typeListOff + Get16(te + 6);
            auto found = typeAt.find(type);
            if (found == typeAt.end()) {
                found = typeAt.emplace(type, file->types.size()).first;
                file->types.push_back(SType{type, {}});
            }
            for (uint64_t r = 0; r < count; ++r) {
                uint8_t const* re = refs + r * kRefEntrySize;
                SResource res;
                res.type = type;
                res.id = static_cast<int16_t>(Get16(re));
                res.attributes = re[4];
                uint64_t off = Get24(re + 5);
                uint64_t len = Get32(data + off);
                uint16_t nameOff = Get16(re + 2);
                uint64_t key = Key(type, res.id);
                if (nameOff != 0xFFFF) {
                    uint64_t at = nameListOff + nameOff;
                    res.hasName = true;
                    res.name.assign(reinterpret_cast<char const*>(map + at + 1), map[at]);
                    file->nameBytes += 1 + static_cast<long>(res.name.size());
                }
                res.data.assign(data + off + 4, data + off + 4 + len);
                file->dataBytes += static_cast<long>(4 + len);
                file->index.emplace(key, static_cast<uint32_t>(file->resources.size()));
                file->types[found->second].members.push_back(static_cast<uint32_t>(file->resources.size()));
                file->resources.push_back(std::move(res));
            }
        }
    } catch (std::bad_alloc const&) {
        return kResMemFullErr;
    }
    return kResNoErr;
}

// ---------------------------------------------------------------------------
// Changing an image

// Adds (type, id) or replaces its bytes; false (image unchanged) when the
// layout could not hold the result. Throws std::bad_alloc before any change.
int PutBytes(SFile* file, uint32_t type, int16_t id, uint8_t const* bytes, long size)
{
    if (size > kMaxDataOffset)
        return kResAddFailed;
    uint64_t key = Key(type, id);
    auto it = file->index.find(key);
    if (it != file->index.end()) {
        SResource& res = file->resources[it->second];
        long dataBytes = file->dataBytes - static_cast<long>(res.data.size()) + size;
        if (!Fits(TypesInUse(*file), static_cast<long>(file->index.size()), dataBytes, file->nameBytes))
            return kResAddFailed;
        std::vector<uint8_t> copy(bytes, bytes + size);
        res.data.swap(copy);
        file->dataBytes = dataBytes;
        return kResNoErr;
    }
    SType* st = nullptr;
    long types = 0;
    for (SType& t : file->types) {
        if (t.type == type)
            st = &t;
        types += t.members.empty() ? 0 : 1;
    }
    long newTypes = types + ((st == nullptr || st->members.empty()) ? 1 : 0);
    if ((st != nullptr && st->members.size() >= 65536) ||
        !Fits(newTypes, static_cast<long>(file->index.size()) + 1, file->dataBytes + 4 + size, file->nameBytes))
        return kResAddFailed;
    SResource res;
    res.type = type;
    res.id = id;
    res.data.assign(bytes, bytes + size);
    // Room first, so that nothing below can fail half-way and leave the
    // tables out of step (a type left without members is never written).
    Grow(file->resources);
    if (st == nullptr) {
        Grow(file->types);
        file->types.push_back(SType{type, {}});
        st = &file->types.back();
    }
    Grow(st->members);
    uint32_t at = static_cast<uint32_t>(file->resources.size());
    file->index.emplace(key, at); // changes nothing when it throws
    file->resources.push_back(std::move(res));
    st->members.push_back(at);
    file->dataBytes += 4 + size;
    return kResNoErr;
}

bool RemoveKey(SFile* file, uint64_t key)
{
    auto it = file->index.find(key);
    if (it == file->index.end())
        return false;
    uint32_t at = it->second;
    SResource& res = file->resources[at];
    for (SType& t : file->types) {
        if (t.type != res.type)
            continue;
        auto m = std::find(t.members.begin(), t.members.end(), at);
        if (m != t.members.end())
            t.members.erase(m);
    }
    file->dataBytes -= 4 + static_cast<long>(res.data.size());
    if (res.hasName)
        file->nameBytes -= 1 + static_cast<long>(res.name.size());
    // The slot stays in the table (no index shifts), emptied and unlisted.
    std::vector<uint8_t>().swap(res.data);
    res.hasName = false;
    file->index.erase(it);
    return true;
}

// Records a key about to be changed (throws std::bad_alloc before any
// change); true when it was not recorded before. A fresh image is written
// whole and records nothing.
bool Touch(SFile* file, uint64_t key)
{
    if (file->fresh)
        return false;
    Grow(file->touched);
    if (!file->touchedSet.insert(key).second)
        return false;
    file->touched.push_back(key);
    return true;
}

// Takes back a record of Touch whose change did not happen.
void Untouch(SFile* file, uint64_t key, bool recorded)
{
    if (!recorded)
        return;
    file->touched.pop_back();
    file->touchedSet.erase(key);
}

// ---------------------------------------------------------------------------
// Writing

// Lays the whole file out in memory, with the generation counter.
int Build(SFile const& file, uint64_t counter, std::vector<uint8_t>* out)
{
    long types = 0, resources = 0;
    for (SType const& t : file.types) {
        if (!t.members.empty()) {
            ++types;
            resources += static_cast<long>(t.members.size());
        }
    }
    if (!Fits(types, resources, file.dataBytes, file.nameBytes))
        return kResAddFailed;
    long nameListOff = NameListOffset(types, resources);
    long mapLen = nameListOff + file.nameBytes;
    long total = kDataStart + file.dataBytes + mapLen;
    try {
        out->assign(static_cast<size_t>(total), 0);
    } catch (std::bad_alloc const&) {
        return kResMemFullErr;
    }
    uint8_t* p = out->data();
    uint8_t* data = p + kDataStart;
    uint8_t* map = data + file.dataBytes;
    uint8_t* typeList = map + kMapHeaderSize;
    Put32(p, kDataStart);
    Put32(p + 4, static_cast<uint32_t>(kDataStart + file.dataBytes));
    Put32(p + 8, static_cast<uint32_t>(file.dataBytes));
    Put32(p + 12, static_cast<uint32_t>(mapLen));
    Put32(p + kGenerationAt, kGenerationTag);
    Put32(p + kGenerationAt + 4, static_cast<uint32_t>(counter >> 32));
    Put32(p + kGenerationAt + 8, static_cast<uint32_t>(counter));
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
    return kResNoErr;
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

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Temporaries ".<name>.XXXXXX" of versions that wrote without a lock: taken
// for stale once they are old enough that no such writer can still be busy.
void SweepOldTemporaries(std::string const& target)
{
    try {
        std::lock_guard<std::mutex> lock(gSweptLock);
        if (!gSwept.insert(target).second)
            return;
    } catch (std::bad_alloc const&) {
        return;
    }
    std::string dir, name;
    SplitPath(target, &dir, &name);
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0)
        return;
    DIR* d = fdopendir(dfd);
    if (d == nullptr) {
        ::close(dfd);
        return;
    }
    std::string prefix = "." + name + ".";
    time_t now = time(nullptr);
    while (dirent* e = readdir(d)) {
        std::string entry = e->d_name;
        if (entry.size() != prefix.size() + 6 || entry.compare(0, prefix.size(), prefix) != 0)
            continue;
        if (!std::all_of(entry.begin() + static_cast<long>(prefix.size()), entry.end(), IsAlnum))
            continue;
        struct stat st;
        if (fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (now - st.st_mtim.tv_sec >= kOldTemporaryAgeSeconds)
            PlatformUnlinkAt(dfd, e->d_name, 0);
    }
    closedir(d);
}

// Removes the temporary of a writer that is gone: one exists only while a
// writer holds the lock, so when the lock is free (or the lock file was
// never made) it is stale. Takes the lock for the moment of the removal so
// that no writer starts one meanwhile.
void RemoveStaleTemporary(std::string const& target)
{
    std::string temp = Companion(target, ".new");
    struct stat st;
    if (lstat(temp.c_str(), &st) == 0) {
        CFileLock lock;
        bool free = lock.Lock(Companion(target, ".lock"), kFileLockExclusive, 0, false) || lock.Error() == ENOENT;
        if (free)
            PlatformUnlink(temp.c_str());
    }
    SweepOldTemporaries(target);
}

// Takes the write lock of a data file; kResNoErr or the reason.
int TakeWriteLock(std::string const& target, CFileLock* lock)
{
    if (!gLocking.load())
        return kResNoErr;
    if (lock->Lock(Companion(target, ".lock"), kFileLockExclusive, gLockWaitMs.load(), true))
        return kResNoErr;
    return ErrnoToResult(lock->Error());
}

// Writes bytes to the temporary beside target, syncs it and renames it over
// target (under the caller's lock). *written receives the new file's state.
int ReplaceFile(std::string const& target, std::vector<uint8_t> const& bytes, SResFileStamp* written)
{
    std::string dir, name;
    SplitPath(target, &dir, &name);
    std::string tmp = Companion(target, ".new");
    struct stat st;
    // Under the lock any temporary there is a dead writer's.
    if (lstat(tmp.c_str(), &st) == 0 && PlatformUnlink(tmp.c_str()) != 0 && errno != ENOENT)
        return ErrnoToResult(errno);
    mode_t mode;
    if (::stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    int fd = PlatformOpenCreate(tmp.c_str(), O_WRONLY | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return ErrnoToResult(errno);
    (void)fchmod(fd, mode); // the old file's mode, or what a new file would get
    bool ok = WriteAll(fd, bytes.data(), bytes.size()) && PlatformSync(fd) == 0;
    int err = errno;
    struct stat now;
    if (ok && fstat(fd, &now) != 0) {
        ok = false;
        err = errno;
    }
    if (PlatformClose(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && PlatformRename(tmp.c_str(), target.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        PlatformUnlink(tmp.c_str());
        return ErrnoToResult(err);
    }
    *written = StampOf(now, CounterOf(bytes.data(), bytes.size()));
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        PlatformSync(dfd);
        ::close(dfd);
    }
    PlatformShareWithGroup(target, false);
    return kResNoErr;
}

// Applies the keys an image touched onto the file as it is on disk now.
int Merge(SFile const& mine, SFile* disk)
{
    for (uint64_t key : mine.touched) {
        auto it = mine.index.find(key);
        if (it == mine.index.end()) {
            RemoveKey(disk, key);
            continue;
        }
        SResource const& res = mine.resources[it->second];
        int err = PutBytes(disk, KeyType(key), KeyID(key), res.data.data(), static_cast<long>(res.data.size()));
        if (err != kResNoErr)
            return err;
    }
    return kResNoErr;
}

// The write bracket of a close (see the header): lock, look, merge or check,
// replace, unlock.
int Flush(SFile const& file, SResFileStamp* written)
{
    std::string target = Resolve(file.path);
    CFileLock lock;
    if (int err = TakeWriteLock(target, &lock); err != kResNoErr)
        return err;
    SweepOldTemporaries(target);
    try {
        std::vector<uint8_t> head;
        SResFileStamp now;
        int err = ReadWhole(target, &head, &now, true);
        if (err != kResNoErr && !(err == kResFileNotFound && now.known))
            return err;
        uint64_t counter = std::max({now.counter + 1, file.loaded.counter + 1, NowMicros()});
        std::vector<uint8_t> bytes;
        if (file.fresh) {
            if (file.expected.known && !ResFileSameStamp(file.expected, now))
                return kResConflict;
            err = Build(file, counter, &bytes);
        } else if (ResFileSameStamp(file.loaded, now)) {
            err = Build(file, counter, &bytes); // nobody wrote since the open
        } else {
            // Another writer was here since the open: its records stay, ours
            // are put over them.
            SFile disk;
            std::vector<uint8_t> image;
            SResFileStamp again;
            err = ReadWhole(target, &image, &again);
            if (err == kResFileNotFound && again.known)
                err = kResNoErr;
            if (err == kResNoErr)
                err = Parse(image, &disk);
            if (err == kResNoErr)
                err = Merge(file, &disk);
            if (err == kResNoErr)
                err = Build(disk, counter, &bytes);
        }
        if (err != kResNoErr)
            return err;
        return ReplaceFile(target, bytes, written);
    } catch (std::bad_alloc const&) {
        return kResMemFullErr;
    }
}

// ---------------------------------------------------------------------------
// The table of open files

short FindOpen(const std::string& canonical)
{
    for (auto& [ref, file] : gFiles) {
        if (file->target == canonical)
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

std::unique_ptr<SFile> NewFile(std::string const& path, std::string const& target)
{
    try {
        auto file = std::make_unique<SFile>();
        file->path = path;
        file->target = target;
        return file;
    } catch (std::bad_alloc const&) {
        Fail(kResMemFullErr);
        return nullptr;
    }
}

// Enters a newly opened file in the table and makes it current.
short RegisterCurrent(std::unique_ptr<SFile> file)
{
    try {
        short ref = Register(std::move(file));
        if (ref > 0)
            gCurrent = ref;
        return ref;
    } catch (std::bad_alloc const&) {
        Fail(kResMemFullErr);
        return -1;
    }
}

} // namespace

bool ResFileSameStamp(SResFileStamp const& a, SResFileStamp const& b)
{
    if (!a.known || !b.known || a.exists != b.exists)
        return false;
    if (!a.exists)
        return true;
    return a.counter == b.counter && a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modifiedNs == b.modifiedNs;
}

short ResFileOpen(const std::string& path, bool missingIsEmpty)
{
    std::string target = Resolve(path);
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    short existing = FindOpen(target);
    if (existing >= 0)
        return existing;
    std::vector<uint8_t> img;
    SResFileStamp stamp;
    int err = ReadWhole(target, &img, &stamp);
    if (err == kResFileNotFound && stamp.known && missingIsEmpty)
        err = kResNoErr;
    if (err != kResNoErr)
        return Fail(err), -1;
    std::unique_ptr<SFile> file = NewFile(path, target);
    if (file == nullptr)
        return -1;
    file->loaded = stamp;
    if (int perr = Parse(img, file.get()); perr != kResNoErr)
        return Fail(perr), -1;
    std::vector<uint8_t>().swap(img);
    RemoveStaleTemporary(target);
    return RegisterCurrent(std::move(file));
}

short ResFileOpenFresh(const std::string& path, SResFileStamp const* expected)
{
    std::string target = Resolve(path);
    std::lock_guard<std::mutex> lock(gLock);
    tLastError = kResNoErr;
    if (FindOpen(target) >= 0)
        return Fail(kResParamErr), -1;
    std::unique_ptr<SFile> file = NewFile(path, target);
    if (file == nullptr)
        return -1;
    file->dirty = true; // even an empty image replaces the old file
    file->fresh = true;
    if (expected != nullptr)
        file->expected = *expected;
    return RegisterCurrent(std::move(file));
}

bool ResFileCreate(const std::string& path)
{
    tLastError = kResNoErr;
    std::string target = Resolve(path);
    CFileLock lock;
    if (int err = TakeWriteLock(target, &lock); err != kResNoErr)
        return Fail(err), false;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_size != 0)
            return Fail(kResDupFileErr), false;
    } else if (errno != ENOENT) {
        return Fail(ErrnoToResult(errno)), false;
    }
    SFile empty;
    std::vector<uint8_t> bytes;
    SResFileStamp written;
    int err = Build(empty, NowMicros(), &bytes);
    if (err == kResNoErr)
        err = ReplaceFile(target, bytes, &written);
    return err == kResNoErr || (Fail(err), false);
}

static bool CloseFile(short ref, bool write, SResFileStamp* written)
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
    // The file is out of the table; writing it needs no lock of the table.
    if (write && file->dirty) {
        SResFileStamp stamp;
        if (int err = Flush(*file, &stamp); err != kResNoErr)
            return Fail(err), false;
        if (written != nullptr)
            *written = stamp;
    } else if (written != nullptr) {
        *written = file->loaded;
    }
    if (write && file->refusedError != kResNoErr)
        tLastError = file->refusedError;
    return true;
}

bool ResFileClose(short ref, SResFileStamp* written) { return CloseFile(ref, true, written); }
bool ResFileDiscard(short ref) { return CloseFile(ref, false, nullptr); }

bool ResFileIsDirty(short ref)
{
    std::lock_guard<std::mutex> lock(gLock);
    SFile* file = Lookup(ref);
    return file != nullptr && file->dirty;
}

bool ResFileGetStamp(short ref, SResFileStamp* stamp)
{
    std::lock_guard<std::mutex> lock(gLock);
    SFile* file = Lookup(ref);
    if (file == nullptr || stamp == nullptr)
        return false;
    *stamp = file->fresh ? file->expected : file->loaded;
    return true;
}

SResFileStamp ResFileStampOf(const std::string& path)
{
    std::vector<uint8_t> head;
    SResFileStamp stamp;
    ReadWhole(Resolve(path), &head, &stamp, true);
    return stamp;
}

bool ResFileDelete(const std::string& path, SResFileStamp const* ifUnchanged)
{
    tLastError = kResNoErr;
    std::string target = Resolve(path);
    struct stat st;
    if (lstat(path.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? true : (Fail(ErrnoToResult(errno)), false);
    CFileLock lock;
    // Without the folder of the lock file no writer can be at work.
    if (int err = TakeWriteLock(target, &lock); err != kResNoErr && err != kResFileNotFound)
        return Fail(err), false;
    if (ifUnchanged != nullptr && ifUnchanged->known) {
        std::vector<uint8_t> head;
        SResFileStamp now;
        ReadWhole(target, &head, &now, true);
        if (!ResFileSameStamp(*ifUnchanged, now))
            return Fail(kResConflict), false;
    }
    if (PlatformUnlink(path.c_str()) != 0 && errno != ENOENT)
        return Fail(ErrnoToResult(errno)), false;
    std::string temp = Companion(target, ".new");
    PlatformUnlink(temp.c_str());
    return true;
}

std::string ResFileLockPath(const std::string& path) { return Companion(Resolve(path), ".lock"); }
std::string ResFileTemporaryPath(const std::string& path) { return Companion(Resolve(path), ".new"); }

bool ResFileIsCompanionName(const char* name)
{
    if (name == nullptr || name[0] != '.')
        return false;
    std::string n = name + 1;
    size_t dot = n.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string base = n.substr(0, dot), suffix = n.substr(dot + 1);
    bool dataFile = base.size() > 5 && base[base.size() - 5] == '.' &&
        strcasecmp(base.c_str() + base.size() - 4, "data") == 0;
    if (!dataFile)
        return false;
    return suffix == "lock" || suffix == "new" ||
           (suffix.size() == 6 && std::all_of(suffix.begin(), suffix.end(), IsAlnum));
}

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
    int err;
    uint64_t key = Key(type, id);
    bool recorded = false;
    try {
        recorded = Touch(file, key);
        err = PutBytes(file, type, id, static_cast<uint8_t const*>(bytes), size);
    } catch (std::bad_alloc const&) {
        err = kResMemFullErr;
    }
    if (err != kResNoErr)
        Untouch(file, key, recorded);
    if (err != kResNoErr) {
        if (file->refusedError == kResNoErr)
            file->refusedError = err;
        return Fail(err), false;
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
    uint64_t key = Key(type, id);
    if (file->index.find(key) == file->index.end())
        return Fail(kResNotFound), false;
    try {
        Touch(file, key);
    } catch (std::bad_alloc const&) {
        return Fail(kResMemFullErr), false;
    }
    RemoveKey(file, key);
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

long ResFileParseImage(void const* bytes, size_t size, std::vector<uint8_t>* rebuilt)
{
    tLastError = kResNoErr;
    if (size > static_cast<size_t>(kMaxFileSize) || (bytes == nullptr && size > 0))
        return Fail(kResMapReadErr), -1;
    try {
        auto const* p = static_cast<uint8_t const*>(bytes);
        std::vector<uint8_t> img(p, p + size);
        SFile file;
        if (int err = Parse(img, &file); err != kResNoErr)
            return Fail(err), -1;
        if (rebuilt != nullptr) {
            if (int err = Build(file, CounterOf(img.data(), img.size()), rebuilt); err != kResNoErr)
                return Fail(err), -1;
        }
        return static_cast<long>(file.index.size());
    } catch (std::bad_alloc const&) {
        return Fail(kResMemFullErr), -1;
    }
}

void ResFileSetLockWait(int ms) { gLockWaitMs.store(ms < 0 ? 0 : ms); }
void ResFileSetLocking(bool on) { gLocking.store(on); }
