// Job operations on the selected jobs of the current input: delete, approve,
// reject, delete pages and separations, modify, page operations, output and
// remapping pages. Every one checks the user's right and the job-button rule
// itself (a stale button, the multi-selection dialog or the remote control
// may call it), asks the password when the site wants it, then runs the job
// manager synchronously with the progress display on.
#include "core/Quarryview.h"

#include "core/CoreHelpers.h"
#include "core/EventLogging.h"
#include "database/EventLog.h"
#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/JobManager.h"
#include "inputs/PageOperation.h"
#include "inputs/RIPJob.h"
#include "inputs/ScanPaths.h"
#include "inputs/cache/DownSampleServer.h"
#include "inputs/cache/Thumbnails.h"
#include "inputs/std/STDConnection.h"

#include <cstring>
#include <string>

namespace {

// The value picks the case in every step of RunJobOperation: the rule in JobOperationAllowed, the
// password option with its status text, the job manager call, and the notes entry. A new value
// needs a look at each of them: JobOperationAllowed treats a value it does not name as a page
// operation, and one without a status text would reach TranslateMessage as null.
enum JobOperation_Type {
    kOpDelete,
    kOpApprove,
    kOpReject,
    kOpDeletePages,
    kOpModify,
    kOpPages,
    kOpOutput,
    kOpRemap
};

// Operations that stop background down-sampling whatever job it works on
// when a selected job has no number, and hand the job manager back after.
bool StopsByNumber(int operation)
{
    // For approve, reject, output and remap RunJobOperation keeps numbered at true, so the
    // hand-back at its end does not apply to them.
    return operation == kOpDelete || operation == kOpDeletePages || operation == kOpModify || operation == kOpPages;
}

void Wipe(char* text, size_t size)
{
    // A plain memset on a buffer that is not read again may be dropped by the optimiser;
    // explicit_bzero is kept.
    explicit_bzero(text, size);
}

} // namespace

CQuarryview::SJobRights CQuarryview::JobOperationRights() const
{
    SJobRights rights;
    CJobManager* jobs = m_JobManager;
    CConnection* connection = jobs != nullptr ? jobs->Connection() : nullptr;
    if (connection == nullptr)
        return rights;
    int const current = connection->CurrentJob();
    if (current < 0 || current >= jobs->GetJobCount())
        return rights;
    // The RIP client input in the default slot: its jobs are the RIP's.
    if (m_CurrentInput == -1 && m_ClientInputDefault && connection->ConnectionType() == kConnectionRIP)
        return rights;

    // The user's own rights are the ceiling. The named locations in the loop only clear flags, so
    // one selected job that rules an operation out rules it out for the whole selection, whatever
    // the order of the jobs.
    rights.remove = m_CurrentUser.GetCanDelete();
    rights.output = m_CurrentUser.GetCanOutput();
    rights.approve = m_CurrentUser.GetCanApprove();
    rights.reject = m_CurrentUser.GetCanReject();

    // Location of the current job, against which every selected job is held. Delete is lost when
    // page-buffer jobs mix with others, in either direction: current job in the page buffers and a
    // selected one in Approved, or the reverse.
    int const h0 = jobs->GetJob(current)->Location();
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob const* job = jobs->GetJob(j);
        if (!job->Selected())
            continue;
        switch (job->Location()) {
        case kScanPathPageBuffers:
            // The job record keeps no RIP state, so the output rule for
            // page-buffer jobs cannot narrow the right further.
            if (h0 != kScanPathPageBuffers)
                rights.remove = false;
            rights.approve = false;
            rights.reject = false;
            break;
        case kScanPathInput:
        case kScanPathHold:
            if (h0 == kScanPathPageBuffers)
                rights.remove = false;
            break;
        case kScanPathApproved:
            if (h0 == kScanPathPageBuffers)
                rights.remove = false;
            rights.approve = false;
            break;
        // A rejected job can still be approved, and an approved one still rejected; what each
        // loses is the step it has already taken. Rejected jobs lose output as well.
        case kScanPathRejected:
            if (h0 == kScanPathPageBuffers)
                rights.remove = false;
            rights.output = false;
            rights.reject = false;
            break;
        case kScanPathBackup:
            if (h0 == kScanPathPageBuffers)
                rights.remove = false;
            rights.approve = false;
            rights.reject = false;
            break;
        default:
            // A location without a rule replaces the whole record, whatever earlier jobs had left
            // in it; jobs after it in named locations can only clear flags further.
            rights = SJobRights();
            break;
        }
    }
    // The cast gives null for other kinds of connection, so they keep the output right worked out
    // above.
    if (auto const* folder = dynamic_cast<CSTDConnection const*>(connection); folder != nullptr && !folder->Output())
        rights.output = false;
    return rights;
}

// Needs a job manager: the remap and separation cases use m_JobManager untested, and
// RunJobOperation has checked it before calling. The refusal is shown here, so the caller simply
// returns.
bool CQuarryview::JobOperationAllowed(int operation)
{
    bool allowed = false;
    SJobRights const rights = JobOperationRights();
    switch (operation) {
    case kOpDelete:
        allowed = rights.remove;
        break;
    case kOpApprove:
        allowed = rights.approve;
        break;
    case kOpReject:
        allowed = rights.reject;
        break;
    case kOpOutput:
        allowed = rights.output;
        break;
    case kOpRemap:
        allowed = m_JobManager->CanRemapPages();
        break;
    default: {
        // The separation operations need the delete right and a selection
        // of separations the operation applies to.
        bool flags[kSelectionOperationCount] = {};
        m_JobManager->GetSelectionOperations(flags);
        // For kOpPages one applicable operation out of the five is enough, because the value
        // passed in does not say which page operation is going to run.
        if (operation == kOpDeletePages)
            allowed = flags[kOperationDelete];
        else if (operation == kOpModify)
            allowed = flags[kOperationModify];
        else
            allowed = flags[kOperationMerge] || flags[kOperationClean] || flags[kOperationRotate] ||
                      flags[kOperationKnockout] || flags[kOperationCrop];
        // This asks the user's own delete right and not rights.remove, so the mix of job locations
        // has no say in the separation operations.
        allowed = allowed && m_CurrentUser.GetCanDelete();
        break;
    }
    }
    if (!allowed)
        CWarningDialog::DisplayWarning(TranslateMessage("You are not allowed to do this with the selected jobs."));
    return allowed;
}

// True means go ahead, which is also the answer when no confirmation is wanted. A cancelled dialog
// gives false in silence; a wrong password gives false with a warning.
bool CQuarryview::ConfirmWithPassword(bool confirm)
{
    if (!confirm)
        return true;
    char password[128] = {};
    if (!UIAskPassword(password)) {
        Wipe(password, sizeof password);
        return false;
    }
    // Keeps the text terminated inside the buffer even if all 128 bytes were filled, before
    // CheckPassword reads it.
    password[sizeof password - 1] = 0;
    bool const right = m_CurrentUser.CheckPassword(password);
    // Wiped before the warning goes up, so the typed password does not stay in memory while that
    // dialog is open.
    Wipe(password, sizeof password);
    if (!right)
        CWarningDialog::DisplayWarning(TranslateMessage("Wrong password entered"));
    return right;
}

// For kOpPages pageOperation must not be null, as its start and end texts are read without a test.
// kind and folder are used by kOpOutput alone. The order matters: rights, view, password, end of
// the notes edit, and only then the job manager.
void CQuarryview::RunJobOperation(int operation, COperationBase* pageOperation, int kind, char const* folder)
{
    CJobManager* jobs = m_JobManager;
    CConnection* connection = jobs != nullptr ? jobs->Connection() : nullptr;
    if (connection == nullptr)
        return;
    int const current = connection->CurrentJob();
    if (current < 0 || current >= jobs->GetJobCount())
        return;
    if (!JobOperationAllowed(operation))
        return;

    // A page operation keeps the page on view through its questions and
    // dialogs, and lets it go only once the operator confirmed the run (the
    // core helper's OperationGoesAhead): a cancelled one leaves the view and
    // its palettes as they were. The crop takes the rectangles drawn on the
    // page, which the view keeps until they are stored.
    if (m_PageOnView && operation == kOpPages) {
        StoreCropSelection();
    } else if (m_PageOnView) {
        CloseView();
        SyncViewWithSelection();
    }

    // Stays false for a remap, which therefore never asks for the password. Deleting pages,
    // modifying and page operations all follow the site's delete option.
    bool confirm = false;
    char const* text = nullptr;
    switch (operation) {
    case kOpDelete:
        confirm = m_CurrentSite.GetConfirmDelete();
        text = "Deleting Job...";
        break;
    case kOpApprove:
        confirm = m_CurrentSite.GetConfirmApprove();
        text = "Approving Job...";
        break;
    case kOpReject:
        confirm = m_CurrentSite.GetConfirmReject();
        text = "Rejecting Job...";
        break;
    case kOpDeletePages:
        confirm = m_CurrentSite.GetConfirmDelete();
        text = "Deleting Pages and/or Separations...";
        break;
    case kOpModify:
        confirm = m_CurrentSite.GetConfirmDelete();
        text = "Modifying Separations...";
        break;
    case kOpPages:
        confirm = m_CurrentSite.GetConfirmDelete();
        text = pageOperation->OperationStartStatus();
        break;
    case kOpOutput:
        confirm = m_CurrentSite.GetConfirmOutput();
        text = "Sending To Output...";
        break;
    case kOpRemap:
        text = "Remapping Pages...";
        break;
    }
    if (!ConfirmWithPassword(confirm))
        return;

    // m_JobNotesLocked is false while the notes are being edited. The toggle ends that edit and
    // saves the typed text before the job changes under it. If the save is refused, the toggle
    // takes the heading back and closes the file, and the operation still runs.
    if (!m_JobNotesLocked && operation != kOpRemap)
        ToggleJobNotes();

    bool numbered = true;
    // Asked before the run, while the selection is still the one the user made; the answer is
    // needed again at the end.
    if (StopsByNumber(operation))
        numbered = jobs->SelectedJobsNumbered();
    m_DownSampleServer->StopDownSample(numbered, false);

    SetStatusText(TranslateMessage(text));
    UIBeginProgress(true, false);
    // The two flags, the progress display and the status text are undone right after the second
    // switch. A return added in between would leave the program looking busy.
    m_ForegroundBusy = true;
    m_JobOperationRunning = true;

    CUICoreHelper helper(this);
    // Collected before the run, since a delete can take the selected jobs out of the list. On
    // failure the log call gets an empty text instead; approve and reject also need a changed list
    // before the names are passed.
    std::string const namesForLog = eventlog::SelectedJobNames(jobs, 16);
    bool listChanged = false;
    bool pagesChanged = false;
    bool sepsChanged = false;
    bool ok = false;
    switch (operation) {
    case kOpDelete:
        ok = jobs->DeleteJob(&listChanged);
        eventlog::LogJobs(m_EventLogManager, kEventDeletedJob, m_CurrentSite.GetSiteName(), "Deleted",
                          ok ? namesForLog : "");
        break;
    case kOpApprove:
        ok = jobs->ApproveJob(&listChanged);
        eventlog::LogJobs(m_EventLogManager, kEventOutputJob, m_CurrentSite.GetSiteName(), "Approved",
                          ok && listChanged ? namesForLog : "");
        break;
    case kOpReject:
        ok = jobs->RejectJob(&listChanged);
        eventlog::LogJobs(m_EventLogManager, kEventDeletedJob, m_CurrentSite.GetSiteName(), "Rejected",
                          ok && listChanged ? namesForLog : "");
        break;
    case kOpDeletePages:
        ok = jobs->DeleteSelection(&listChanged, &pagesChanged, &sepsChanged);
        break;
    case kOpModify:
        ok = jobs->ModifySeparations(&listChanged, &sepsChanged, &helper);
        break;
    case kOpPages:
        pageOperation->SetStatusManager(m_StatusManager);
        ok = jobs->OperateOnPages(pageOperation, &helper);
        // A page operation that ran replaced separations of the selection.
        pagesChanged = ok;
        break;
    case kOpOutput:
        ok = jobs->OutputJob(kind, folder, &listChanged, &helper);
        eventlog::LogJobs(m_EventLogManager, kEventOutputJob, m_CurrentSite.GetSiteName(), "Output",
                          ok ? namesForLog : "");
        break;
    case kOpRemap:
        ok = jobs->RemapPages(&listChanged);
        break;
    }

    m_ForegroundBusy = false;
    m_JobOperationRunning = false;
    UIEndProgress(true, false);
    SetStatusText(nullptr);

    // Sorts by the key that SortJobsBy stored, whether or not the output succeeded, and before the
    // list is installed again below.
    if (operation == kOpOutput)
        jobs->SortJobs(m_StatusManager->SortJobsBy);
    // A failure counts as a changed list, because the operation may have stopped part way. When
    // only pages or separations changed, refreshing the page list and the job information is
    // enough.
    if (listChanged || !ok) {
        InstallJobManager(true);
    } else if ((pagesChanged || sepsChanged) &&
               (operation == kOpDeletePages || operation == kOpModify || operation == kOpPages)) {
        RefreshPageListsAndInfo();
    }

    // Stays empty for delete, output and remap, and for an operation that reported no change, so
    // none of these adds to the notes. A page operation that failed, for example, has pagesChanged
    // false and leaves no entry.
    std::string entry;
    if (operation == kOpApprove && listChanged)
        entry = TranslateMessage("Approved");
    else if (operation == kOpReject && listChanged)
        entry = TranslateMessage("Rejected");
    else if (operation == kOpDeletePages && (pagesChanged || sepsChanged))
        entry = TranslateMessage("Deleted Selected Separations");
    else if (operation == kOpModify && sepsChanged)
        entry = TranslateMessage("Modified Selected Separations");
    else if (operation == kOpPages && (pagesChanged || sepsChanged))
        entry = pageOperation->OperationEndStatus();
    // No open file is passed, because any notes edit was ended before the run. The heading with
    // user and time goes in first, then this text; the notes are reloaded only if both were
    // written.
    if (!entry.empty() && AddJobNoteStamp(entry.data(), nullptr))
        LoadJobNotes(nullptr);

    // Every early return lies before StopDownSample, so a run that stopped the down-sampling
    // always gets here.
    if (StopsByNumber(operation) && !numbered && m_OptionsManager->DownSampleOnIdle())
        m_DownSampleServer->SetJobManager(m_JobManager);
}

void CQuarryview::DeleteJob()
{
    // A delete leaves its trace in the event log and adds no notes entry.
    RunJobOperation(kOpDelete, nullptr, 0, nullptr);
}

void CQuarryview::ApproveJob()
{
    RunJobOperation(kOpApprove, nullptr, 0, nullptr);
}

void CQuarryview::RejectJob()
{
    RunJobOperation(kOpReject, nullptr, 0, nullptr);
}

void CQuarryview::DeletePagesAndSeparations()
{
    RunJobOperation(kOpDeletePages, nullptr, 0, nullptr);
}

void CQuarryview::ModifySeparations()
{
    RunJobOperation(kOpModify, nullptr, 0, nullptr);
}

void CQuarryview::OperateOnPages(COperationBase* operation)
{
    // Null has to stop here, since RunJobOperation reads the status texts through the pointer.
    if (operation != nullptr)
        RunJobOperation(kOpPages, operation, 0, nullptr);
}

void CQuarryview::OutputJob(int kind, char* folder)
{
    // Both arguments pass through to the job manager unexamined; the event log, not the job notes,
    // records the output.
    RunJobOperation(kOpOutput, nullptr, kind, folder);
}

void CQuarryview::RemapPages()
{
    // A remap asks no password and leaves a notes edit open. A changed list or a failure still
    // installs the job manager again.
    RunJobOperation(kOpRemap, nullptr, 0, nullptr);
}
