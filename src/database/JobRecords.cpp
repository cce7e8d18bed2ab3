/*
 * Turns job, page and separation records into fixed-layout bytes and back, and saves or loads an
 * input's whole job cache as one tree. Each layout is a field template run by both the storing and
 * the loading side, so the two directions share their offsets. Saving numbers pages and
 * separations in one running sequence across all jobs; loading stores no links but counts the same
 * way, so both must walk the tree in the same order. File identities travel in one extra record,
 * indexed by separation number.
 */
#include "database/JobRecords.h"

#include "database/DataBase.h"

#include <cstring>
#include <new>
#include <vector>

namespace {

// The pointer words of the child lists (job 336, page 108) are not in the
// lists: the writer leaves them 0 and readers never take them.

template <class IO, class S>
void SepFields(IO& io, S& s)
{
    // The offsets are the file format: moving one makes existing caches unreadable. Gaps are
    // alignment, as at 231, where the flag at 230 is followed by a double at 232.
    io.I32(0, s.number);
    io.I64(4, s.fileDate);
    io.I64(12, s.fileSize);
    io.Text(20, 128, s.fileName);
    io.I32(148, s.compression);
    io.I32(152, s.channel);
    io.I32(156, s.copies);
    io.Bool(160, s.opaqueInk);
    io.Text(161, 64, s.colorName);
    io.Bytes(225, s.color);
    io.Bool(229, s.colorChanged);
    io.Bool(230, s.marked);
    io.Double(232, s.areaCoverage);
    io.Bool(240, s.selected);
    io.Bool(241, s.downSampled);
    io.Bool(242, s.viewing);
}

// The fields at the same place in both page layouts (0 to 107).
template <class IO, class P>
void PageCommonFields(IO& io, P& p)
{
    io.I32(0, p.number);
    io.I32(4, p.thumbnailID);
    io.I32(8, p.thumbnailSeps);
    io.I32(12, p.pageCacheID);
    io.I32(16, p.pageCacheSeps);
    io.I32(20, p.copies);
    io.I32(24, p.pageNumber);
    io.Text(28, 16, p.pageSide);
    io.Bool(44, p.backSide);
    io.Double(48, p.xResolution);
    io.Double(56, p.yResolution);
    io.I32(64, p.width);
    io.I32(68, p.height);
    io.I32(72, p.bandHeight);
    io.Bool(76, p.orientationFlag);
    io.I32(80, p.orientationAngle);
    io.Bool(84, p.orientationSubFlag);
    io.I32(88, p.rasterDepth);
    io.I32(92, p.interleaving);
    io.I32(96, p.channelsPerFile);
    io.I32(100, p.separationCount);
    io.I32(kRIPPageSepCountOffset, p.sepCount);
}

template <class IO, class P>
void PageFields(IO& io, P& p)
{
    // Offset 112 holds the orientation kind here but the selected flag in the 116-byte layout, so
    // a record must be read with the template of its own size.
    PageCommonFields(io, p);
    io.I32(112, p.orientationKind);
    io.I32(116, p.reserved);
    io.Bool(120, p.selected);
    io.Bool(121, p.expanded);
}

// The 116-byte layout: the two flags follow the separation list directly.
template <class IO, class P>
void PageV1Fields(IO& io, P& p)
{
    PageCommonFields(io, p);
    io.Bool(112, p.selected);
    io.Bool(113, p.expanded);
}

template <class IO, class J>
void JobFields(IO& io, J& j)
{
    // S, P and J are deduced const when storing and non-const when loading, which lets one list of
    // fields serve both. A new field needs an offset that no other field covers.
    io.I32(0, j.number);
    io.I32(4, j.location);
    io.I32(8, j.copies);
    io.I32(12, j.ownDotGainSet);
    io.I32(16, j.dotGainSet);
    io.I32(20, j.ownToneCurveSet);
    io.I32(24, j.toneCurveSet);
    io.I32(28, j.spectralSetting);
    io.I32(32, j.spectralDataSet);
    io.I32(36, j.lightSource);
    io.I32(40, j.paperColor);
    io.I32(44, j.negative);
    io.I32(48, j.orientation);
    io.Bool(52, j.newJob);
    io.U8(53, j.reservedFlag);
    io.U8(54, j.reserved54);
    io.I32(56, j.reserved56);
    io.U8(60, j.reserved60);
    io.I32(64, j.reserved64);
    io.I32(68, j.reserved68);
    io.Text(72, 128, j.devName);
    io.Text(200, 128, j.jobName);
    io.I32(328, j.jobNumber);
    io.I32(kRIPJobPageCountOffset, j.pageCount);
    io.Bool(340, j.selected);
}

template <class IO, class E>
void FileEntryFields(IO& io, E& e)
{
    // Five 8-byte words without gaps, 40 bytes in all. SaveJobCache lays these entries end to end,
    // so their size is also the step from one separation to the next.
    io.I64(0, e.size);
    io.I64(8, e.modifiedNs);
    io.I64(16, e.changedNs);
    io.I64(24, e.inode);
    io.I64(32, e.device);
}

// The entry's words, all signed as the record writer takes them.
struct SFileEntry {
    // A size of -1 marks an unknown file; FileIdentityFromEntry takes any negative size that way.
    int64_t size = -1;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    int64_t inode = 0;
    int64_t device = 0;
};

} // namespace

void FileIdentityToEntry(SFileIdentity const& identity, uint8_t (&entry)[kRIPFileEntrySize])
{
    // An unknown identity is still written, as the defaults, because each separation must fill its
    // slot for the later ones to stay in place.
    SFileEntry e;
    if (identity.Known()) {
        e.size = identity.size;
        e.modifiedNs = identity.modifiedNs;
        e.changedNs = identity.changedNs;
        // The reader casts back to unsigned, so a value above the signed range, stored as a
        // negative number, comes back unchanged.
        e.inode = static_cast<int64_t>(identity.inode);
        e.device = static_cast<int64_t>(identity.device);
    }
    StoreFields(entry, e, [](auto& io, auto& r) { FileEntryFields(io, r); });
}

SFileIdentity FileIdentityFromEntry(uint8_t const (&entry)[kRIPFileEntrySize])
{
    SFileEntry e;
    LoadFields(entry, e, [](auto& io, auto& r) { FileEntryFields(io, r); });
    SFileIdentity identity;
    // Inode 0 also counts as unknown, so an entry of zero bytes does not pass for an empty file.
    // Only zero is tested, since a large inode may read as negative here.
    if (e.size < 0 || e.inode == 0)
        return identity; // unknown
    identity.size = e.size;
    identity.modifiedNs = e.modifiedNs;
    identity.changedNs = e.changedNs;
    identity.inode = static_cast<uint64_t>(e.inode);
    identity.device = static_cast<uint64_t>(e.device);
    return identity;
}

void SRIPSepRecord::ToRecord(uint8_t (&rec)[kRIPSepRecordSize]) const
{
    StoreFields(rec, *this, [](auto& io, auto& r) { SepFields(io, r); });
}

void SRIPSepRecord::FromRecord(uint8_t const (&rec)[kRIPSepRecordSize])
{
    LoadFields(rec, *this, [](auto& io, auto& r) { SepFields(io, r); });
}

void SRIPPageRecord::ToRecord(uint8_t (&rec)[kRIPPageRecordSize]) const
{
    StoreFields(rec, *this, [](auto& io, auto& r) { PageFields(io, r); });
}

void SRIPPageRecord::FromRecord(uint8_t const (&rec)[kRIPPageRecordSize])
{
    LoadFields(rec, *this, [](auto& io, auto& r) { PageFields(io, r); });
}

void SRIPPageRecord::FromRecordV1(uint8_t const (&rec)[kRIPPageV1RecordSize])
{
    // The orientation kind and the reserved word keep their values.
    LoadFields(rec, *this, [](auto& io, auto& r) { PageV1Fields(io, r); });
}

void SRIPJobRecord::ToRecord(uint8_t (&rec)[kRIPJobRecordSize]) const
{
    StoreFields(rec, *this, [](auto& io, auto& r) { JobFields(io, r); });
}

void SRIPJobRecord::FromRecord(uint8_t const (&rec)[kRIPJobRecordSize])
{
    LoadFields(rec, *this, [](auto& io, auto& r) { JobFields(io, r); });
}

bool SaveJobCache(CDataBaseBase* db, char const* kind, int connectionID, int pgid,
                  std::vector<SJobCacheJob>& jobs, SDataGeneration* generation)
{
    // Nothing is written when the rewrite cannot be opened. From here on every path must end in
    // CloseJobCache.
    if (db == nullptr || !db->RewriteJobCache(kind, connectionID, generation))
        return false;
    bool ok = db->WritePGID(pgid);
    // Not reset per job or page: if the first job has two pages, the second job's first page gets
    // ID 3. LoadJobCache relies on this.
    int pageID = 1, sepID = 1;
    std::vector<uint8_t> files;
    bool anyKnown = false;
    for (size_t j = 0; ok && j < jobs.size(); ++j) {
        SJobCacheJob& job = jobs[j];
        // Number and count are set in the caller's own records, and before ToRecord so that the
        // stored bytes carry them. Values the caller put there are overwritten.
        job.job.number = static_cast<int32_t>(j + 1);
        job.job.pageCount = static_cast<int32_t>(job.pages.size());
        uint8_t jrec[kRIPJobRecordSize];
        job.job.ToRecord(jrec);
        ok = db->WriteRIPJob(jrec, job.job.number);
        for (size_t p = 0; ok && p < job.pages.size(); ++p) {
            SJobCachePage& page = job.pages[p];
            page.page.number = pageID++;
            page.page.sepCount = static_cast<int32_t>(page.seps.size());
            uint8_t prec[kRIPPageRecordSize];
            page.page.ToRecord(prec);
            ok = db->WriteRIPPage(prec, page.page.number);
            for (size_t s = 0; ok && s < page.seps.size(); ++s) {
                SRIPSepRecord& sep = page.seps[s];
                sep.number = sepID++;
                uint8_t srec[kRIPSepRecordSize];
                sep.ToRecord(srec);
                ok = db->WriteRIPSep(srec, sep.number);
                // Appended in the order of the separation numbers, so the entry of separation n
                // starts at (n - 1) * kRIPFileEntrySize.
                uint8_t entry[kRIPFileEntrySize];
                FileIdentityToEntry(sep.identity, entry);
                // Caught here so that running out of memory ends in the common failure path below;
                // an escaping exception would leave the rewrite open.
                try {
                    files.insert(files.end(), entry, entry + kRIPFileEntrySize);
                } catch (std::bad_alloc const&) {
                    ok = false;
                }
                anyKnown = anyKnown || sep.identity.Known();
            }
        }
    }
    // Without a single known file there is nothing to keep beside the list.
    if (ok && anyKnown)
        ok = db->Write(files.data(), static_cast<int>(files.size()), kTypeRIPFiles, 0);
    // A failed write drops the new cache; the old one stays.
    if (!ok) {
        db->CloseJobCache(true);
        return false;
    }
    return db->CloseJobCache(false);
}

bool LoadJobCache(CDataBaseBase* db, char const* kind, int connectionID, int* pgid,
                  std::vector<SJobCacheJob>* jobs, SDataGeneration* generation)
{
    // Cleared before the open, so a caller whose load fails does not hold the generation of an
    // earlier one.
    if (generation != nullptr)
        *generation = SDataGeneration();
    if (db == nullptr || !db->OpenJobCache(kind, connectionID))
        return false;
    if (generation != nullptr)
        db->Generation(generation);
    // The caller's pgid keeps its value when the cache has no such record; that alone does not
    // fail the load.
    int stored;
    if (pgid != nullptr && db->ReadPGID(&stored))
        *pgid = stored;
    // These must count exactly as SaveJobCache does, since page and separation records are found
    // by number alone.
    int pageID = 1, sepID = 1;
    bool ok = true;
    try {
        // The files the separations were read from, where the cache has them.
        std::vector<uint8_t> files;
        int const filesSize = db->RecordSize(kTypeRIPFiles, 0);
        // A missing, uneven or unreadable record leaves the table empty. The load goes on, and the
        // separations get unknown identities.
        if (filesSize > 0 && filesSize % kRIPFileEntrySize == 0) {
            files.resize(static_cast<size_t>(filesSize));
            if (!db->Read(files.data(), filesSize, kTypeRIPFiles, 0))
                files.clear();
        }
        // Looks up a separation's file by its number: 1 is at the start, 3 begins after two
        // entries. A number past the end of the table gives an unknown identity.
        auto identityOf = [&](int id) {
            uint8_t entry[kRIPFileEntrySize];
            size_t const at = static_cast<size_t>(id - 1) * kRIPFileEntrySize;
            if (id < 1 || at + kRIPFileEntrySize > files.size())
                return SFileIdentity();
            std::memcpy(entry, files.data() + at, kRIPFileEntrySize);
            return FileIdentityFromEntry(entry);
        };
        for (int jobID = 1; ok && jobID <= 32767; ++jobID) {
            uint8_t jrec[kRIPJobRecordSize];
            int pages = 0;
            // A job that cannot be read ends the list without an error, so a cache without jobs
            // loads as true and adds nothing.
            if (!db->ReadRIPJob(jrec, jobID, &pages))
                break; // the end of the job list
            SJobCacheJob job;
            job.job.FromRecord(jrec);
            // The count reported by the read replaces the one in the record, and it is also the
            // count that drives the page loop.
            job.job.pageCount = pages;
            // A count the file cannot hold marks a damaged cache.
            if (pages < 0 || pages > 32767) {
                ok = false;
                break;
            }
            // Comes after the range check because a negative count cast to size_t would ask for an
            // enormous block.
            job.pages.reserve(static_cast<size_t>(pages));
            for (int p = 0; ok && p < pages; ++p, ++pageID) {
                SJobCachePage page;
                int seps = 0;
                uint8_t prec[kRIPPageRecordSize];
                uint8_t prec1[kRIPPageV1RecordSize];
                // The current layout is tried first, then the 116-byte one. From the latter, the
                // orientation kind and reserved word keep the defaults of the new page.
                if (db->ReadRIPPage(prec, pageID, &seps))
                    page.page.FromRecord(prec);
                else if (db->ReadRIPPageV1(prec1, pageID, &seps))
                    page.page.FromRecordV1(prec1);
                else {
                    ok = false;
                    break;
                }
                page.page.sepCount = seps;
                if (seps < 0 || seps > 32767) {
                    ok = false;
                    break;
                }
                page.seps.resize(static_cast<size_t>(seps));
                // The ID runs on across pages: after a first page with four separations, the next
                // page starts at 5. Skipping one would shift every later separation and its
                // identity.
                for (int s = 0; ok && s < seps; ++s, ++sepID) {
                    uint8_t srec[kRIPSepRecordSize];
                    if (!db->ReadRIPSep(srec, sepID))
                        ok = false;
                    else {
                        page.seps[static_cast<size_t>(s)].FromRecord(srec);
                        page.seps[static_cast<size_t>(s)].identity = identityOf(sepID);
                    }
                }
                if (ok)
                    job.pages.push_back(std::move(page));
            }
            // A job is added only when all its pages and separations were read. Jobs go after
            // whatever the caller's list holds, and those added before a failure stay there, so
            // the list counts only when the result is true.
            if (ok)
                jobs->push_back(std::move(job));
        }
    } catch (std::bad_alloc const&) {
        // Running out of memory says nothing about the file, so it is closed as after a good read,
        // unlike the damaged case below.
        db->CloseJobCache(false);
        return false;
    }
    if (!ok) {
        db->CloseJobCache(true);
        return false;
    }
    db->CloseJobCache(false);
    return true;
}
