// Jobs cut short by a process that is gone, put right from their records
// when the connection's folders are scanned; a job whose record waits is
// held until the record is settled.
#include "inputs/JobManager.h"

#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/FolderLayer.h"
#include "inputs/folders/TransferRecovery.h"
#include "raster/PageBuffer.h"
#include "raster/PageReports.h"

#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <vector>

namespace {

// Whether a file of the job's list gone from its name stands, the very file
// (its inode on its device, as the list read it), under another name in the
// folder it was in: renamed where it lay (another workstation's Modify), the
// job changed there, not decided on or moved. Looked for only once a file is
// found gone, in the folders of the gone files alone.
bool RenamedWhereItLay(CJobManager const& jobs, CRIPJob const* job)
{
    std::string folder;
    if (!jobs.GetJobFolder(job, &folder))
        return false;
    transfer_records::CFolderLayer const at(jobs.SharedFolderPaths());
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s) {
            CRIPSep const* sep = page->GetSep(s);
            SFileIdentity const& listed = sep->Identity();
            std::string const path = folder + sep->FileName();
            struct stat st;
            if (sep->Channel() != 0 || !listed.Known() || at.Stat(path, &st))
                continue;
            size_t const colon = path.rfind(':');
            std::string const where = colon == std::string::npos ? folder : path.substr(0, colon + 1);
            // The inode of a removed file is given to the next file made (the
            // notes this lock made again after another deleted the job): one
            // born after the list read the file is another; without births,
            // one of the listed size alone is taken (a page is never empty).
            auto const same = [&](struct stat const& found, struct timespec const* birth) {
                uint64_t const split = (static_cast<uint64_t>(major(found.st_dev)) << 32) | minor(found.st_dev);
                bool const device = listed.device == 0 || listed.device == static_cast<uint64_t>(found.st_dev) ||
                                    listed.device == split;
                if (!device || found.st_size <= 0)
                    return false;
                if (birth == nullptr)
                    return static_cast<int64_t>(found.st_size) == listed.size;
                return static_cast<int64_t>(birth->tv_sec) * 1000000000 + birth->tv_nsec <= listed.changedNs;
            };
            if (!at.NameOfFileIn(where, listed.inode, same).empty())
                return true;
        }
    }
    return false;
}

} // namespace

void CJobManager::RecoverCutShortTransfers(std::vector<std::string>* done)
{
    if (m_Connection == nullptr)
        return;
    std::vector<std::string> lines;
    if (done == nullptr)
        done = &lines;
    std::vector<std::string> const folders = SharedFolderPaths();
    // A page operation or Modify cut short redoes its header edits with the kind's own.
    CConnection* connection = m_Connection;
    CTransferRecovery::SHeaderEdits edits;
    edits.jobAndColor = [this, connection](int fd, std::string const& jobName, std::string const& colorName) {
        return ChangeJobColorName(connection, fd, jobName.c_str(), colorName.c_str());
    };
    edits.separations = [this, connection](int fd, int count) { return ChangeSepnCount(connection, fd, count); };
    // A result is whole when the kind reads every band its header gives.
    edits.wholeResult = [this, connection](int fd) { return WholeResult(connection, fd); };
    CTransferRecovery::RecoverCutShort(folders, done, edits);
}

bool CJobManager::WholeResult(CConnection* connection, int fd)
{
    std::unique_ptr<CPageBuffer> buffer(NewPageBuffer());
    if (buffer == nullptr)
        return true; // the kind cannot tell: only an empty result is not one
    // Read as a down-sampling reads, and under a report scope of its own
    // whose one shown report about the file is taken here: what the reader
    // finds wrong goes to standard error, no dialog comes out of a recovery.
    std::string const path = transfer_records::CFolderLayer::DescriptorPath(fd);
    CPageReportScope quiet;
    CPageReportScope::ShowReportFor(path.c_str());
    if (!buffer->Open(connection, path.c_str(), kModeDownSample, true, true))
        return false;
    int const last = buffer->BandCount() - 1;
    if (last < 0)
        return true;
    int const size = buffer->BandSize(last);
    if (size <= 0)
        return true;
    std::vector<char> band(static_cast<size_t>(size));
    return buffer->ReadRawBand(last, band.data(), static_cast<unsigned>(size));
}

std::string CJobManager::JobWaits(CRIPJob const* job) const
{
    std::string folder;
    if (job == nullptr || !GetJobFolder(job, &folder))
        return "";
    std::vector<std::string> paths;
    for (int p = 0; p < job->GetPageCount(); ++p) {
        CRIPPage const* page = job->GetPage(p);
        for (int s = 0; s < page->GetSepCount(); ++s)
            if (page->GetSep(s)->Channel() == 0)
                paths.push_back(folder + page->GetSep(s)->FileName());
    }
    std::string notes;
    if (GetJobNotesPath(job, &notes) && !notes.empty())
        paths.push_back(notes);
    return CTransferRecovery::Waiting(paths);
}

void CJobManager::MarkWaitingJobs()
{
    for (int j = 0; j < GetJobCount(); ++j)
        GetJob(j)->SetWaiting(JobWaits(j));
}

bool CJobManager::JobStandsUnderLock(CRIPJob* job, bool waited, char const* first, std::string* refusal)
{
    refusal->clear();
    // The recovery as the decision began could not take a record whose
    // writer still lived; one cut short while this workstation waited for
    // the job is free now. Put right under the lock, nobody races it, and
    // the files it put back are decided with the rest.
    RecoverCutShortTransfers();
    std::string const words = JobWaits(job);
    if (!words.empty())
        *refusal = TranslateMessage(first != nullptr ? first : "") + std::string("\r") + words;
    else if (JobGoneFromFolder(job))
        *refusal = RenamedWhereItLay(*this, job) ? JobChangedText(job, first) : JobGoneElsewhereText(job, first);
    // Whether this one waited or not, the list may have been made while
    // another held the job with part of it moved: that one may since have
    // put it back itself (its act failed), or been cut short and put back
    // by its own restart, and none of it shows in the list. Only the folder
    // says what the job is now, so it is read under every lock.
    else if (!ReadJobAgain(job))
        *refusal = JobChangedText(job, first);
    (void)waited;
    return refusal->empty();
}

bool CJobManager::RefuseHeldJobs(char const* first, CRIPJob const* job) const
{
    std::string words = job != nullptr ? JobWaits(job) : "";
    for (int j = 0; job == nullptr && words.empty() && j < GetJobCount(); ++j)
        if (GetJob(j)->Selected())
            words = JobWaits(GetJob(j));
    if (words.empty())
        return false;
    std::string const text = first != nullptr ? TranslateMessage(first) + std::string("\r") + words : words;
    CWarningDialog::DisplayWarning(text.c_str());
    return true;
}
