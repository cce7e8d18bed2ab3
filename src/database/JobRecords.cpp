#include "database/JobRecords.h"

#include "database/DataBase.h"

#include <new>

void SRIPSepRecord::ToRecord(uint8_t (&rec)[kRIPSepRecordSize]) const
{
    CRecordWriter w(rec, kRIPSepRecordSize);
    w.PutI32(0, number);
    w.PutI64(4, fileDate);
    w.PutI64(12, fileSize);
    w.PutText(20, 128, fileName);
    w.PutI32(148, compression);
    w.PutI32(152, channel);
    w.PutI32(156, copies);
    w.PutBool(160, opaqueInk);
    w.PutText(161, 64, colorName);
    w.PutBytes(225, color, 4);
    w.PutBool(229, colorChanged);
    w.PutBool(230, marked);
    w.PutDouble(232, areaCoverage);
    w.PutBool(240, selected);
    w.PutBool(241, downSampled);
    w.PutBool(242, viewing);
}

void SRIPSepRecord::FromRecord(uint8_t const (&rec)[kRIPSepRecordSize])
{
    CRecordReader r(rec, kRIPSepRecordSize);
    number = r.GetI32(0);
    fileDate = r.GetI64(4);
    fileSize = r.GetI64(12);
    r.GetText(20, 128, fileName, sizeof fileName);
    compression = r.GetI32(148);
    channel = r.GetI32(152);
    copies = r.GetI32(156);
    opaqueInk = r.GetBool(160);
    r.GetText(161, 64, colorName, sizeof colorName);
    r.GetBytes(225, color, 4);
    colorChanged = r.GetBool(229);
    marked = r.GetBool(230);
    areaCoverage = r.GetDouble(232);
    selected = r.GetBool(240);
    downSampled = r.GetBool(241);
    viewing = r.GetBool(242);
}

namespace {

// The fields at the same place in both page layouts (0 to 111).
void PutPageCommon(CRecordWriter& w, SRIPPageRecord const& p)
{
    w.PutI32(0, p.number);
    w.PutI32(4, p.thumbnailID);
    w.PutI32(8, p.thumbnailSeps);
    w.PutI32(12, p.pageCacheID);
    w.PutI32(16, p.pageCacheSeps);
    w.PutI32(20, p.copies);
    w.PutI32(24, p.pageNumber);
    w.PutText(28, 16, p.pageSide);
    w.PutBool(44, p.backSide);
    w.PutDouble(48, p.xResolution);
    w.PutDouble(56, p.yResolution);
    w.PutI32(64, p.width);
    w.PutI32(68, p.height);
    w.PutI32(72, p.bandHeight);
    w.PutBool(76, p.orientationFlag);
    w.PutI32(80, p.orientationAngle);
    w.PutBool(84, p.orientationSubFlag);
    w.PutI32(88, p.rasterDepth);
    w.PutI32(92, p.interleaving);
    w.PutI32(96, p.channelsPerFile);
    w.PutI32(100, p.separationCount);
    w.PutI32(104, p.sepCount);
    w.PutPointerSlot(108);
}

void GetPageCommon(CRecordReader const& r, SRIPPageRecord* p)
{
    p->number = r.GetI32(0);
    p->thumbnailID = r.GetI32(4);
    p->thumbnailSeps = r.GetI32(8);
    p->pageCacheID = r.GetI32(12);
    p->pageCacheSeps = r.GetI32(16);
    p->copies = r.GetI32(20);
    p->pageNumber = r.GetI32(24);
    r.GetText(28, 16, p->pageSide, sizeof p->pageSide);
    p->backSide = r.GetBool(44);
    p->xResolution = r.GetDouble(48);
    p->yResolution = r.GetDouble(56);
    p->width = r.GetI32(64);
    p->height = r.GetI32(68);
    p->bandHeight = r.GetI32(72);
    p->orientationFlag = r.GetBool(76);
    p->orientationAngle = r.GetI32(80);
    p->orientationSubFlag = r.GetBool(84);
    p->rasterDepth = r.GetI32(88);
    p->interleaving = r.GetI32(92);
    p->channelsPerFile = r.GetI32(96);
    p->separationCount = r.GetI32(100);
    p->sepCount = r.GetI32(104);
}

} // namespace

void SRIPPageRecord::ToRecord(uint8_t (&rec)[kRIPPageRecordSize]) const
{
    CRecordWriter w(rec, kRIPPageRecordSize);
    PutPageCommon(w, *this);
    w.PutI32(112, orientationKind);
    w.PutI32(116, reserved);
    w.PutBool(120, selected);
    w.PutBool(121, expanded);
}

void SRIPPageRecord::FromRecord(uint8_t const (&rec)[kRIPPageRecordSize])
{
    CRecordReader r(rec, kRIPPageRecordSize);
    GetPageCommon(r, this);
    orientationKind = r.GetI32(112);
    reserved = r.GetI32(116);
    selected = r.GetBool(120);
    expanded = r.GetBool(121);
}

void SRIPPageRecord::FromRecordV1(uint8_t const (&rec)[kRIPPageV1RecordSize])
{
    CRecordReader r(rec, kRIPPageV1RecordSize);
    GetPageCommon(r, this);
    selected = r.GetBool(112);
    expanded = r.GetBool(113);
}

void SRIPJobRecord::ToRecord(uint8_t (&rec)[kRIPJobRecordSize]) const
{
    CRecordWriter w(rec, kRIPJobRecordSize);
    w.PutI32(0, number);
    w.PutI32(4, location);
    w.PutI32(8, copies);
    w.PutI32(12, ownDotGainSet);
    w.PutI32(16, dotGainSet);
    w.PutI32(20, ownToneCurveSet);
    w.PutI32(24, toneCurveSet);
    w.PutI32(28, spectralSetting);
    w.PutI32(32, spectralDataSet);
    w.PutI32(36, lightSource);
    w.PutI32(40, paperColor);
    w.PutI32(44, negative);
    w.PutI32(48, orientation);
    w.PutBool(52, newJob);
    w.PutU8(53, reservedFlag);
    w.PutU8(54, reserved54);
    w.PutI32(56, reserved56);
    w.PutU8(60, reserved60);
    w.PutI32(64, reserved64);
    w.PutI32(68, reserved68);
    w.PutText(72, 128, devName);
    w.PutText(200, 128, jobName);
    w.PutI32(328, jobNumber);
    w.PutI32(kRIPJobPageCountOffset, pageCount);
    w.PutPointerSlot(kRIPJobPageListOffset);
    w.PutBool(340, selected);
}

void SRIPJobRecord::FromRecord(uint8_t const (&rec)[kRIPJobRecordSize])
{
    CRecordReader r(rec, kRIPJobRecordSize);
    number = r.GetI32(0);
    location = r.GetI32(4);
    copies = r.GetI32(8);
    ownDotGainSet = r.GetI32(12);
    dotGainSet = r.GetI32(16);
    ownToneCurveSet = r.GetI32(20);
    toneCurveSet = r.GetI32(24);
    spectralSetting = r.GetI32(28);
    spectralDataSet = r.GetI32(32);
    lightSource = r.GetI32(36);
    paperColor = r.GetI32(40);
    negative = r.GetI32(44);
    orientation = r.GetI32(48);
    newJob = r.GetBool(52);
    reservedFlag = r.GetU8(53);
    reserved54 = r.GetU8(54);
    reserved56 = r.GetI32(56);
    reserved60 = r.GetU8(60);
    reserved64 = r.GetI32(64);
    reserved68 = r.GetI32(68);
    r.GetText(72, 128, devName, sizeof devName);
    r.GetText(200, 128, jobName, sizeof jobName);
    jobNumber = r.GetI32(328);
    pageCount = r.GetI32(kRIPJobPageCountOffset);
    selected = r.GetBool(340);
}

bool SaveJobCache(CDataBaseBase* db, char const* kind, int connectionID, int pgid,
                  std::vector<SJobCacheJob>& jobs)
{
    if (db == nullptr || !db->RewriteJobCache(kind, connectionID))
        return false;
    bool ok = db->WritePGID(pgid);
    int pageID = 1, sepID = 1;
    for (size_t j = 0; ok && j < jobs.size(); ++j) {
        SJobCacheJob& job = jobs[j];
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
            }
        }
    }
    // A failed write drops the new cache; the old one stays.
    if (!ok) {
        db->CloseJobCache(true);
        return false;
    }
    return db->CloseJobCache(false);
}

bool LoadJobCache(CDataBaseBase* db, char const* kind, int connectionID, int* pgid,
                  std::vector<SJobCacheJob>* jobs)
{
    if (db == nullptr || !db->OpenJobCache(kind, connectionID))
        return false;
    int stored;
    if (pgid != nullptr && db->ReadPGID(&stored))
        *pgid = stored;
    int pageID = 1, sepID = 1;
    bool ok = true;
    try {
        for (int jobID = 1; ok && jobID <= 32767; ++jobID) {
            uint8_t jrec[kRIPJobRecordSize];
            int pages = 0;
            if (!db->ReadRIPJob(jrec, jobID, &pages))
                break; // the end of the job list
            SJobCacheJob job;
            job.job.FromRecord(jrec);
            job.job.pageCount = pages;
            // A count the file cannot hold marks a damaged cache.
            if (pages < 0 || pages > 32767) {
                ok = false;
                break;
            }
            job.pages.reserve(static_cast<size_t>(pages));
            for (int p = 0; ok && p < pages; ++p, ++pageID) {
                SJobCachePage page;
                int seps = 0;
                uint8_t prec[kRIPPageRecordSize];
                uint8_t prec1[kRIPPageV1RecordSize];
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
                for (int s = 0; ok && s < seps; ++s, ++sepID) {
                    uint8_t srec[kRIPSepRecordSize];
                    if (!db->ReadRIPSep(srec, sepID))
                        ok = false;
                    else
                        page.seps[static_cast<size_t>(s)].FromRecord(srec);
                }
                if (ok)
                    job.pages.push_back(std::move(page));
            }
            if (ok)
                jobs->push_back(std::move(job));
        }
    } catch (std::bad_alloc const&) {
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
