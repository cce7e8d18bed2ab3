// The job manager's side of page operations and of Modify: the separations
// chosen, the operator asked, the operation run, and the results put in
// place with the job records following them.
//
// A run holds the notes lock of every selected job (taken in list order) from
// the first dialog to the last commit, so no other workstation moves or
// deletes a source in between. Each job, once locked, is taken as it then
// stands: one another workstation decided on, moved or left held by its
// record while this one waited (or since its list was read), or whose
// chosen page is another file now, refuses the run before anything is made,
// and says so. Each source's size and date, noted when it was prepared, are
// checked again just before its commit.
//
// Every act that makes, writes, moves or removes a file in the input's,
// output's and backup folders goes through a folder layer holding them (no
// link below them followed, no path handed to a file call), and so do the
// reads of sources and headers; the commit's record comes first: it names
// every result's spare before the first spare is made and before the
// operator is asked for the last time. The operations read their sources
// and write their spares through descriptors the layer opened.
#include "inputs/jobs/OperationRun.h"

#include "database/InputServices.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/folders/TransferRecords.h"
#include "platform/FileCalls.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using namespace operation_run;

// Marks live only during a run.
void ClearMarks(CJobManager& manager)
{
    for (int j = 0; j < manager.GetJobCount(); ++j) {
        CRIPJob* job = manager.GetJob(j);
        for (int p = 0; p < job->GetPageCount(); ++p)
            for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
                job->GetPage(p)->GetSep(s)->SetMarked(false);
    }
}

struct SMarkGuard {
    CJobManager& manager;
    ~SMarkGuard() { ClearMarks(manager); }
};

} // namespace

bool CJobManager::OperateOnPages(COperationBase* op, CCoreHelper* helper)
{
    if (op == nullptr)
        return false;
    // What the operator chose, as it stands now: what the run finds under
    // each job's lock must still be that.
    CFolderLayer at(SharedFolderPaths());
    CChosenFiles chosen(*this, at);
    chosen.NoteSelection();
    if (!COKCancelDialog::DisplayOKCancel(op->GetConfirmationMessage()))
        return false;
    RecoverCutShortTransfers();
    // A held job is refused under the run's own first line, as under its
    // lock (the operation's message names a failure of the operation).
    if (RefuseHeldJobs("Error in Creating Separation:"))
        return false;
    // The crop's dialog starts from the whole page of the first selected
    // separation and converts at its resolution: without them it has no
    // rectangle to offer and no unit to show one in.
    if (auto* crop = dynamic_cast<CCropSourceBase*>(op))
        SetCropSourceFromSelection(crop);
    SOperationDetails d;
    std::memset(&d, 0, sizeof d);
    op->GetOperationDetails(&d);
    if (!op->InitOperation(m_Connection))
        return Warn(TranslateMessage("Error initialising operation."), nullptr) && false;

    SRunLayer running(at);
    SMarkGuard marks{*this};
    CRunLocks locks(*this, "Error in Creating Separation:", chosen);
    CSourceStamps stamps(at);
    // An operation that does not run leaves nothing behind.
    auto abandon = [&]() {
        op->EndOperation(true);
        return false;
    };
    // A step that failed for want of room on the disk (a file call since
    // `before` found it full) says so, naming the folder its files go to.
    auto toldDiskFull = [&](unsigned before, std::string const& folder) {
        if (PlatformDiskFullCount() == before)
            return false;
        ShowFolderError(op->GetErrorMessage(), "The Disk is full:", folder.c_str(), nullptr, false);
        return true;
    };
    // Every choice first: the records of the run, each result's spare named
    // (not yet made), and the separation's own name for the messages.
    COperationDetailsList records;
    std::vector<std::string> ownNames;
    int ordinal = 0;
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        std::string refusal;
        if (!locks.Take(job, &refusal)) {
            // Said once nobody waits on this run's locks any more.
            locks.ReleaseAll();
            if (!refusal.empty())
                CWarningDialog::DisplayWarning(refusal.c_str());
            return abandon();
        }
        MarkSelectedSeps(job);
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                d.sepOrdinal = ordinal++;
                if (!PrepareSepOperation(job, page, sep, &d, helper, &records))
                    return abandon();
                stamps.Note(d.sourcePath);
                std::string const text = std::string(op->GetErrorMessage()) + ":";
                // A name of this run's own: a file that happens to bear the
                // ".tmp" name is never the one written.
                bool const named = (d.operationType == kOperationTypeMerge && d.sepOrdinal > 0) ||
                                   SetField(d.tempPath, transfer_records::NameOfOurs(d.sourcePath, ExtensionMakesUnique(),
                                                                                     transfer_records::kSpareMark));
                if (!named || records.Add(d) < 0) {
                    Warn(text.c_str(), sep->FileName());
                    return abandon();
                }
                ownNames.push_back(sep->FileName());
            }
        }
    }

    // The whole commit is recorded before the first spare is made: a crash
    // before the commit begins leaves spares the record names (they go),
    // one during it a record the next scan completes.
    std::string home;
    for (int j = 0; j < GetJobCount() && home.empty(); ++j)
        if (GetJob(j)->Selected() && !GetJobFolder(GetJob(j), &home))
            home.clear();
    auto indexOf = [&](CRIPJob const* job, CRIPSep const* sep) {
        std::string folder;
        return GetJobFolder(job, &folder) ? RecordOf(records, folder + sep->FileName()) : -1;
    };
    auto recordOf = [&](CRIPJob const* job, CRIPSep const* sep) {
        SOperationDetails record;
        std::memset(&record, 0, sizeof record);
        int const i = indexOf(job, sep);
        if (i >= 0)
            record = records[i];
        return record;
    };
    COperationCommit commit(home, SharedFolderPaths());
    AddOperationSteps(records, &commit);
    {
        std::vector<COperationCommit::SStep> counts;
        for (int j = 0; j < GetJobCount(); ++j) {
            CRIPJob* job = GetJob(j);
            std::string folder;
            if (!job->Selected() || !GetJobFolder(job, &folder))
                continue;
            for (int p = 0; p < job->GetPageCount(); ++p) {
                CRIPPage* page = job->GetPage(p);
                std::vector<SOperationDetails> marked;
                for (int s = 0; s < page->GetSepCount(); ++s)
                    if (page->GetSep(s)->Marked())
                        marked.push_back(recordOf(job, page->GetSep(s)));
                if (!marked.empty())
                    AddCountSteps(page, folder, job->JobName(), marked, &counts);
            }
        }
        for (COperationCommit::SStep& step : counts)
            commit.Add(std::move(step));
    }
    unsigned const fullBefore = PlatformDiskFullCount();
    if (!commit.Begin()) {
        // Nothing made: the operator is told why the record was refused.
        std::string const why = transfer_records::RecordRefusal();
        if (!why.empty())
            Warn(TranslateMessage("Error in Creating Separation:"), why.c_str());
        else if (!toldDiskFull(fullBefore, home))
            Warn(TranslateMessage("Error in Creating Separation:"), nullptr);
        return abandon();
    }
    SCommitGuard ending{commit};
    SHeld sources;
    CSpares spares(at);
    // A run that stops before its commit leaves none of its spares.
    auto dropSpares = [&]() {
        spares.RemoveAll();
        return abandon();
    };
    std::vector<SOperationDetails> handed;
    for (int i = 0; i < records.GetCount(); ++i) {
        SOperationDetails record = records[i];
        std::string const text = std::string(op->GetErrorMessage()) + ":";
        std::string const own = i < int(ownNames.size()) ? ownNames[size_t(i)] : std::string();
        if (record.operationType != kOperationTypeMerge || record.sepOrdinal == 0) {
            std::string path;
            if (int const err = spares.Make(record.tempPath, &path)) {
                SFolderTrouble const trouble = TroubleOf(at, record.tempPath, err);
                if (trouble.second != nullptr)
                    ShowFolderError(op->GetErrorMessage(), trouble.second, trouble.folder.c_str(), nullptr, false);
                else
                    Warn(text.c_str(), own.c_str());
                return dropSpares();
            }
            // The writer writes the file made, by its descriptor.
            CopyStringField(record.tempPath, path.c_str(), kOperationPathSize);
        } else if (!handed.empty()) {
            CopyStringField(record.tempPath, handed.back().tempPath, kOperationPathSize);
        }
        // The operation reads the file the folder holds under the source's
        // name now, by its descriptor, wherever that name leads later.
        int const source = at.OpenRegular(record.sourcePath, false);
        if (source < 0) {
            SFolderTrouble const trouble = TroubleOf(at, record.sourcePath, errno);
            if (trouble.second != nullptr)
                ShowFolderError(op->GetErrorMessage(), trouble.second, trouble.folder.c_str(), nullptr, false);
            else
                Warn(text.c_str(), own.c_str());
            return dropSpares();
        }
        sources.fds.push_back(source);
        CopyStringField(record.sourcePath, CFolderLayer::DescriptorPath(source).c_str(), kOperationPathSize);
        handed.push_back(record);
    }
    for (size_t i = 0; i < handed.size(); ++i)
        if (!op->AddSeparation(NewPageBuffer(), handed[i])) {
            std::string const text = std::string(op->GetErrorMessage()) + ":";
            Warn(text.c_str(), i < ownNames.size() ? ownNames[i].c_str() : nullptr);
            return dropSpares();
        }
    if (!COKCancelDialog::DisplayOKCancel(op->GetFinalConfirmationMessage()))
        return dropSpares();
    if (helper != nullptr)
        helper->OperationGoesAhead();
    unsigned const full = PlatformDiskFullCount();
    if (!op->RunOperation(helper)) {
        // The results (and the spill beside them) are written in the first
        // separation's folder.
        if (!toldDiskFull(full, records.GetCount() > 0 ? at.FolderOf(records[0].tempPath) : home))
            Warn(op->GetErrorMessage(), nullptr);
        spares.RemoveAll();
        return false;
    }

    // A commit that fails stops the run; the results not yet in place go.
    auto dropResults = [&]() {
        spares.RemoveAll();
        return false;
    };
    // A new name taken meanwhile (another workstation, the RIP) fails the
    // run before anything is committed.
    if (char const* taken = NewNameTaken(at, records)) {
        Warn(TranslateMessage("Error in Creating Separation:"), taken);
        return dropResults();
    }
    // The results are made durable before the commit is marked begun: a
    // folder of theirs swapped for a link, or a disk that fills as they
    // reach it, is named.
    unsigned const fullAtGo = PlatformDiskFullCount();
    int unsynced = 0;
    if (!commit.Go(&unsynced)) {
        SFolderTrouble trouble;
        for (int i = 0; i < records.GetCount() && unsynced != 0 && trouble.second == nullptr; ++i)
            trouble = TroubleOf(at, records[i].tempPath, unsynced);
        if (trouble.second != nullptr)
            ShowFolderError(TranslateMessage("Error in Creating Separation:"), trouble.second, trouble.folder.c_str(),
                            nullptr, false);
        else if (!toldDiskFull(fullAtGo, records.GetCount() > 0 ? at.FolderOf(records[0].tempPath) : home))
            Warn(TranslateMessage("Error in Creating Separation:"), nullptr);
        return dropResults();
    }
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            bool pageChanged = false;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                sep->SetMarked(false);
                // The operation's record as its run left it (a crop's
                // rectangle made whole), the result under its spare's name.
                int const index = indexOf(job, sep);
                SOperationDetails record;
                std::memset(&record, 0, sizeof record);
                if (index < 0 || !op->Details().Get(index, record) || record.operationType == 0)
                    return dropResults();
                CopyStringField(record.sourcePath, records[index].sourcePath, kOperationPathSize);
                CopyStringField(record.tempPath, records[index].tempPath, kOperationPathSize);
                bool const producing = record.operationType != kOperationTypeMerge || record.sepOrdinal == 0;
                // Another workstation changed the source meanwhile, or the
                // spare's name holds another file now: nothing is put over it.
                if (!stamps.Unchanged(record.sourcePath) || (producing && !spares.Holds(record.tempPath))) {
                    SFolderTrouble const trouble = TroubleOf(at, producing ? record.tempPath : record.sourcePath, 0);
                    if (trouble.second != nullptr)
                        ShowFolderError(TranslateMessage("Error in Creating Separation:"), trouble.second,
                                        trouble.folder.c_str(), nullptr, false);
                    else
                        Warn(TranslateMessage("Error in Creating Separation:"), sep->FileName());
                    return dropResults();
                }
                if (!CommitSepOperation(job, page, sep, &p, &s, record, helper, &pageChanged))
                    return dropResults();
                if (producing)
                    spares.Forget(record.tempPath);
                page = job->GetPage(p);
            }
            if (page->GetSepCount() == 0) {
                if (!job->RemovePage(p))
                    return dropResults();
                --p;
                op->SetOperatedPages(true);
            } else if (pageChanged) {
                UpdateSepnCount(at, job, page);
            }
        }
        if (job->GetPageCount() == 0) {
            locks.Forget(job);
            if (!DeleteJobNotes(job) || !RemoveJob(j))
                return dropResults();
            --j;
            op->SetOperatedJob(true);
        }
    }
    op->SetOperatedSeps(true);
    return SaveJobList();
}

bool CJobManager::ModifySeparations(bool* jobRenamed, bool* listChanged, CCoreHelper* helper)
{
    *jobRenamed = false;
    *listChanged = false;
    CFolderLayer at(SharedFolderPaths());
    CChosenFiles chosen(*this, at);
    chosen.NoteSelection();
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Are you sure you want to Modify these Separations?")))
        return false;
    RecoverCutShortTransfers();
    if (RefuseHeldJobs("Error in Modifying Separation:"))
        return false;
    SOperationDetails d;
    std::memset(&d, 0, sizeof d);
    d.operationType = kOperationTypeModify;
    d.replaceOriginal = true;
    d.jobNameEncoding = m_Connection != nullptr ? m_Connection->JobNameEncoding() : 0;
    COperationDetailsList records;

    SRunLayer running(at);
    SMarkGuard marks{*this};
    CRunLocks locks(*this, "Error in Modifying Separation:", chosen);
    CSourceStamps stamps(at);
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        std::string refusal;
        if (!locks.Take(job, &refusal)) {
            locks.ReleaseAll();
            if (!refusal.empty())
                CWarningDialog::DisplayWarning(refusal.c_str());
            return false;
        }
        d.jobNameEditable = MarkSelectedSeps(job);
        d.sepOrdinal = 0;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                if (!PrepareSepOperation(job, page, sep, &d, helper, &records))
                    return false;
                stamps.Note(d.sourcePath);
                ++d.sepOrdinal;
                if (records.Add(d) < 0)
                    return Warn(TranslateMessage("Error in Modifying Separation:"), sep->FileName()) && false;
            }
        }
    }
    if (!COKCancelDialog::DisplayOKCancel(TranslateMessage("Please Confirm that you want to Modify these Separations")))
        return false;
    if (char const* taken = NewNameTaken(at, records))
        return Warn(TranslateMessage("Error in Renaming Separation:"), taken) && false;

    // Every rename, copy and header rewrite is recorded before the first
    // (see OperateOnPages): a crash part-way is completed by the next scan.
    std::string home;
    std::vector<COperationCommit::SStep> steps, counts;
    // A copy is made under a spare beside its new name that the record
    // names, before the commit begins; the commit then gives it the name.
    struct SCopy {
        std::string source, destination, spare, name;
        bool taken = false;
    };
    std::vector<SCopy> copies;
    {
        int index = 0;
        for (int j = 0; j < GetJobCount(); ++j) {
            CRIPJob* job = GetJob(j);
            if (!job->Selected())
                continue;
            std::string folder;
            if (!GetJobFolder(job, &folder))
                folder.clear();
            if (home.empty())
                home = folder;
            for (int p = 0; p < job->GetPageCount(); ++p) {
                std::vector<SOperationDetails> marked;
                for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s) {
                    CRIPSep* sep = job->GetPage(p)->GetSep(s);
                    SOperationDetails record;
                    if (!sep->Marked() || !records.Get(index++, record))
                        continue;
                    marked.push_back(record);
                    COperationCommit::SStep step;
                    step.job = job->JobName();
                    step.source = record.sourcePath;
                    step.destination = record.destPath;
                    step.copy = !record.replaceOriginal && !record.deleteOriginal;
                    bool const renamed = std::strcmp(record.sepName, sep->FileName()) != 0;
                    bool const moves = step.copy || !record.replaceOriginal || renamed;
                    if (moves && step.destination == step.source)
                        continue; // refused by the commit before it touches anything
                    if (!moves)
                        step.destination = step.source;
                    step.rewrite = std::strcmp(record.colorName, sep->ColorName()) != 0 ||
                                   std::strcmp(record.jobName, job->JobName()) != 0;
                    step.jobName = record.jobName;
                    step.colorName = record.colorName;
                    if (step.copy) {
                        step.temporary = transfer_records::NameOfOurs(step.destination, false,
                                                                      transfer_records::kSpareMark);
                        copies.push_back({step.source, step.destination, step.temporary, sep->FileName()});
                    }
                    if (moves || step.rewrite)
                        steps.push_back(std::move(step));
                }
                if (!marked.empty() && !folder.empty())
                    AddCountSteps(job->GetPage(p), folder, job->JobName(), marked, &counts);
            }
        }
    }
    COperationCommit commit(home, SharedFolderPaths());
    for (COperationCommit::SStep& step : steps)
        commit.Add(std::move(step));
    for (COperationCommit::SStep& step : counts)
        commit.Add(std::move(step));
    if (commit.Count() > 0 && !commit.Begin()) {
        // Nothing moved: the operator is told why the record was refused.
        std::string const why = transfer_records::RecordRefusal();
        return Warn(TranslateMessage("Error in Modifying Separation:"), why.empty() ? nullptr : why.c_str()) && false;
    }
    SCommitGuard ending{commit};
    // A failed act names the folder when a link or a full disk stopped it.
    auto fails = [&](char const* first, std::string const& path, int err, char const* name) {
        SFolderTrouble const trouble = TroubleOf(at, path, err);
        if (trouble.second != nullptr)
            ShowFolderError(TranslateMessage(first), trouble.second, trouble.folder.c_str(), nullptr, false);
        else
            Warn(TranslateMessage(first), name);
        return false;
    };
    // The copies' spares that did not take their names go with the run.
    struct SCopiesLeft {
        CFolderLayer const& at;
        std::vector<SCopy>& copies;
        ~SCopiesLeft()
        {
            for (SCopy const& copy : copies)
                if (!copy.taken)
                    at.Remove(copy.spare);
        }
    } copiesLeft{at, copies};
    auto progress = [helper](long long done, long long size) {
        if (helper != nullptr && size > 0)
            helper->Progress(false, int(done * 1000 / size), 1000);
    };
    for (SCopy& copy : copies)
        if (int const err = at.Copy(copy.source, copy.spare, progress)) {
            copy.taken = true; // nothing of it stands
            return fails("Error in Copying Separation:", copy.spare, err, copy.name.c_str());
        }
    if (commit.Count() > 0 && !commit.Go())
        return Warn(TranslateMessage("Error in Modifying Separation:"), nullptr) && false;

    int next = 0;
    std::string notKept; // the files whose kind keeps no colour name of the operator's
    for (int j = 0; j < GetJobCount(); ++j) {
        CRIPJob* job = GetJob(j);
        if (!job->Selected())
            continue;
        std::string newJobName;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            bool pageChanged = false;
            for (int s = 0; s < page->GetSepCount(); ++s) {
                CRIPSep* sep = page->GetSep(s);
                if (!sep->Marked())
                    continue;
                sep->SetMarked(false);
                SOperationDetails record;
                if (!records.Get(next++, record))
                    return false;
                if (!stamps.Unchanged(record.sourcePath))
                    return fails("Error in Renaming Separation:", record.sourcePath, 0, sep->FileName());
                bool const renamed = std::strcmp(record.sepName, sep->FileName()) != 0;
                // A copy (or move) onto its own file is no copy.
                if ((!record.replaceOriginal || renamed) && std::strcmp(record.sourcePath, record.destPath) == 0)
                    return Warn(TranslateMessage("Error in Copying Separation:"), sep->FileName()) && false;
                // A copy or a rename never replaces a file that took the new name meanwhile.
                if (!record.replaceOriginal && !record.deleteOriginal) {
                    // The copy made takes the new name only while it is free.
                    auto copy = std::find_if(copies.begin(), copies.end(), [&](SCopy const& c) {
                        return c.destination == record.destPath && !c.taken;
                    });
                    if (copy == copies.end())
                        return Warn(TranslateMessage("Error in Copying Separation:"), sep->FileName()) && false;
                    if (int const err = at.Rename(copy->spare, record.destPath, true))
                        return fails("Error in Copying Separation:", record.destPath, err, sep->FileName());
                    copy->taken = true;
                } else if (!record.replaceOriginal || renamed) {
                    // A new name in place is a rename too.
                    if (int const err = at.Rename(record.sourcePath, record.destPath, true))
                        return fails("Error in Renaming Separation:", record.destPath, err, sep->FileName());
                }
                bool const jobRenamedHere = std::strcmp(record.jobName, job->JobName()) != 0;
                if (jobRenamedHere) {
                    *jobRenamed = true;
                    newJobName = record.jobName;
                }
                bool const colorChanged = std::strcmp(record.colorName, sep->ColorName()) != 0;
                int const channel = sep->Channel();
                if (colorChanged || jobRenamedHere) {
                    // The header of the file the folder holds under the name,
                    // handed to the kind by its descriptor.
                    int const fd = at.OpenRegular(record.destPath, true);
                    bool const edited =
                        fd >= 0 && ChangeJobColorName(m_Connection, fd, record.jobName, record.colorName);
                    if (fd >= 0)
                        close(fd);
                    if (!edited)
                        return fd < 0 && fails("Error in Modifying Separation:", record.destPath, errno,
                                               sep->FileName());
                }
                if (!CommitSepOperation(job, page, sep, &p, &s, record, helper, &pageChanged))
                    return false;
                if (colorChanged)
                    KeepColorNameOfFile(*this, job->GetPage(p), record, channel, &notKept);
            }
            if (pageChanged)
                UpdateSepnCount(at, job, page);
        }
        if (!newJobName.empty())
            job->SetJobName(newJobName.c_str());
    }
    *listChanged = true;
    bool const saved = SaveJobList();
    if (!notKept.empty()) {
        std::string text = TranslateMessage("The new Color Name could not be stored in these files; "
                                            "they keep the Color Name they carry:");
        Warn(text.c_str(), notKept.c_str());
    }
    return saved;
}
