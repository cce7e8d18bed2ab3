#include "inputs/std/STDJobManager.h"

#include "foundation/Dialogs.h"
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/folders/JobTransfer.h"
#include "inputs/std/STDConnection.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

CSTDConnection const* FolderInput(CConnection const* connection)
{
    return dynamic_cast<CSTDConnection const*>(connection);
}

} // namespace

CSTDJobManager::CSTDJobManager(CDiskGarbageCollectorBase* diskCache) : CJobManager(diskCache) {}

CSTDJobManager::~CSTDJobManager() = default;

int CSTDJobManager::ScanPathCount(bool hideOutput) const
{
    CSTDConnection const* input = FolderInput(Connection());
    return input != nullptr && input->Output() && !hideOutput ? 4 : 3;
}

int CSTDJobManager::ScanPathTypeOfIndex(int index) const
{
    switch (index) {
    case 0:
        return kScanPathInput;
    case 1:
        return kScanPathApproved;
    case 2:
        return kScanPathRejected;
    default:
        return kScanPathOutput;
    }
}

int CSTDJobManager::GetJobManagerScanPathType() const
{
    return kScanPathInput;
}

int CSTDJobManager::ScanPathIndexOfType(int location) const
{
    switch (location) {
    case kScanPathInput:
        return 0;
    case kScanPathApproved:
        return 1;
    case kScanPathRejected:
        return 2;
    default:
        return 3;
    }
}

bool CSTDJobManager::OutputJob(int mode, char const* folderName, bool* changed, CCoreHelperBase* progress)
{
    *changed = false;
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to Output this Job?")))
        return false;
    RecoverCutShortTransfers();
    if (RefuseHeldJobs("Error in Outputting Job."))
        return false;
    CConnection* input = Connection();
    CSTDConnection const* folderInput = FolderInput(input);
    std::string const outputFolder = folderInput != nullptr ? folderInput->OutputPath() : "";
    std::string probe = outputFolder;
    if (outputFolder.empty() || !FolderExists(probe.data()))
        return ShowFolderError("Error in Outputting Job.", "Output Folder does not exist:", outputFolder.c_str(),
                               nullptr, false);
    // With the input's Backup flag every job is backed up under its own
    // lock, from the same reading as its output, right before it goes: the
    // backup holds every page output, or nothing of the job goes.
    std::string backupFolder;
    if (input->Backup() && !BackupFolderReady(&backupFolder))
        return false;
    std::vector<std::string> backedUp;
    bool const sameVolume = IsSameVolume(GetImagePath(), outputFolder.c_str());
    bool const flat = mode == kOutputFlat || mode == kOutputIntoFolder ||
                      (mode == kOutputKeepFolders && input->MoveFilesOutput());
    std::string target = outputFolder;
    if (mode == kOutputIntoFolder)
        target += std::string(folderName != nullptr ? folderName : "") + ":";

    SDecisionTexts texts;
    texts.first = "Error in Outputting Page/Separation.";
    texts.exists = "Output File already exists:";
    texts.tooLarge = "The Page/Separation is too large to Output:";
    texts.notesError = "Could not Delete File:";
    std::vector<std::string> written;
    // An emptied page-setup folder's removal is no part of the jobs'
    // records: one that may not be on disk is said once, at the end.
    std::string unsynced;
    auto stopped = [&]() {
        SaveJobList();
        ShowUnsynced("Error in Outputting Job.", unsynced);
        return false;
    };

    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        int const location = job->Location();
        if (!job->Selected() ||
            (location != kScanPathInput && location != kScanPathApproved && location != kScanPathBackup))
            continue;
        std::string folder;
        if (!GetJobFolder(job, &folder))
            continue;
        bool const fromBackup = location == kScanPathBackup;
        // The backup keeps its job: a copy of the record goes back in its place.
        CRIPJob const kept = *job;

        std::string notesPath;
        GetJobNotesPath(job, &notesPath);
        bool created = false, waited = false;
        CFileIO notes;
        if (!OpenJobNotes(job, &notes, &created, "Error in Outputting Job.", &waited))
            return stopped();
        // A notes file made only to lock the job goes again, while still held.
        auto release = [&](bool) {
            if (created)
                DropJobNotes(job, &notes);
            else
                CloseJobNotes(&notes);
        };
        // The whole job goes as it stands under the lock: the workstation
        // that held it may have taken it, put part of it back or been cut
        // short in it, whether this one waited or found the lock free.
        std::string refusal;
        if (!notesPath.empty() && !JobStandsUnderLock(job, waited, "Error in Outputting Job.", &refusal)) {
            release(false);
            CWarningDialog::DisplayWarning(refusal.c_str());
            return stopped();
        }
        // A job of the backup folder is its own backup.
        if (input->Backup() && !fromBackup && BackupJobFiles(job, progress, &backedUp) != kTransferDone) {
            release(false);
            return stopped();
        }

        long long free = -1;
        if (!sameVolume) {
            free = FolderFreeSpace(outputFolder);
            long long const size = JobSize(job);
            if (size > free) {
                std::string space;
                FormatDiskSpace(&space, size, free);
                if (!AskContinue("Error in Outputting Job.", "The whole Job is too large to Output:", space.c_str())) {
                    release(false);
                    return stopped();
                }
                // Asked once for the job: its pages are not asked again.
                free = -1;
            }
        }

        CJobTransfer plan(ExtensionMakesUnique());
        plan.SetRoot(outputFolder);
        plan.SetJob(JobShown(job), "Output");
        if (mode == kOutputIntoFolder)
            plan.NeedFolder(target);
        std::vector<std::string> subFolders;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage const* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep const* sep = page->GetSep(s);
                if (sep->Channel() != 0)
                    continue;
                std::string const sub = CJobTransfer::SubFolderOf(sep->FileName());
                if (!sub.empty())
                    subFolders.push_back(sub);
                std::string destination;
                if (flat) {
                    destination = target + CJobTransfer::WithoutSubFolder(sep->FileName());
                } else {
                    if (!sub.empty())
                        plan.NeedFolder(target + sub);
                    destination = target + sep->FileName();
                }
                plan.Add(p, s, folder + sep->FileName(), destination, fromBackup);
            }
        }
        // The output folder keeps no notes: they go with the job's old place,
        // as a step of the job's own record, while still held.
        if (!notesPath.empty() && !created)
            plan.AddNotes(notesPath, "");
        TransferResult_Type const result = RunJobTransfer(job, &plan, texts, free, &written, progress);
        release(false);
        if (result == kTransferStranded) {
            ShowUnsynced("Error in Outputting Job.", unsynced);
            return false; // the next refresh finds the files where they are
        }
        if (result != kTransferDone)
            return stopped();
        plan.Commit();
        if (input->DeleteDirectoriesOutput() && !fromBackup)
            for (std::string const& sub : subFolders)
                RemoveSetupFolder(sub, &unsynced);
        if (fromBackup) {
            CRIPJob copy = kept;
            copy.Deselect();
            if (!InsertJob(j, copy))
                return stopped();
            job = GetJob(++j);
        }
        job->SetLocation(kScanPathOutput);
        // The record names the files where they now lie, as the next refresh will.
        if (flat)
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage* page = job->GetPage(p);
                for (int s = 0; s < page->GetSepCount(); ++s) {
                    CRIPSep* sep = page->GetSep(s);
                    std::string name = CJobTransfer::WithoutSubFolder(sep->FileName());
                    if (mode == kOutputIntoFolder)
                        name = target.substr(outputFolder.size()) + name;
                    sep->SetFileName(name.c_str());
                }
            }
    }
    *changed = true;
    bool const saved = SaveJobList();
    // The jobs arrived, each under its record and on disk: only the removal
    // of a folder they left empty may not be.
    ShowUnsynced("Error in Outputting Job.", unsynced);
    return saved;
}
