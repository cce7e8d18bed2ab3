// Job selection: which jobs of the current input are selected, Find Job's
// walk over the inputs and the order of the job list.
#include "core/CommandStates.h"
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/cache/Thumbnails.h"

namespace {

// The warning for two jobs whose first pages differ, null when they agree.
// Resolutions are compared first, then dimensions, then the image type.
char const* PageMismatch(CRIPPage const* a, CRIPPage const* b)
{
    // The first difference decides the text: a 2400 dpi job against a 1200 dpi one with half the
    // pixels gets the resolution warning, not the one about dimensions. The text is returned
    // untranslated.
    if (a->XResolution() != b->XResolution() || a->YResolution() != b->YResolution())
        return "Can not select two jobs with different Image Resolutions.";
    if (a->Width() != b->Width() || a->Height() != b->Height())
        return "Can not select two jobs with different Image Dimensions.";
    if (a->RasterDepth() != b->RasterDepth() || a->BandHeight() != b->BandHeight() ||
        a->Interleaving() != b->Interleaving() || a->ChannelsPerFile() != b->ChannelsPerFile())
        return "Can not select two jobs with different Image Types.";
    return nullptr;
}

} // namespace

// With add the job joins the selection if its first page matches the current job's; otherwise it
// replaces the selection. Without a valid current job, add counts as a plain selection. Only
// update 1 rebuilds the page list and job information.
void CQuarryview::SelectJob(int index, bool add, int update)
{
    CConnection* input = CurrentInputConnection();
    if (input == nullptr || m_JobManager == nullptr || index < 0 || index >= m_JobManager->GetJobCount())
        return;
    int const current = input->CurrentJob();
    bool const extending = add && current >= 0 && current < m_JobManager->GetJobCount();
    bool reset = false;
    if (!extending)
        for (int i = 0; i < m_JobManager->GetJobCount() && !reset; ++i)
            reset = i != index && m_JobManager->GetJob(i)->Selected();
    // With jobs 2 and 4 selected and 4 current, a plain selection of 4 sets reset because of job 2
    // and goes on to narrow the selection. With 4 alone selected there is nothing to do.
    if (index == current && !reset)
        return;

    // Saving an edit writes to the job ViewCurrentJob returns, so the edit has to end before the
    // current job changes.
    EndJobNotesEditing();
    CRIPJob* job = m_JobManager->GetJob(index);
    if (extending) {
        // Adding a job that is already selected does not deselect it; it only becomes the current
        // one, without a refresh of the page list.
        if (job->Selected()) {
            UIMarkJob(current, true);
            input->SetCurrentJob(index);
            UIMarkJob(index, true);
            UpdateJobButtons(input, index, job);
            return;
        }
        // Comparing with the current job alone is enough while that job is part of the selection:
        // the others matched in the same way when they joined. On a mismatch the list goes back to
        // the current job.
        if (char const* warning = PageMismatch(job->GetPage(0), m_JobManager->GetJob(current)->GetPage(0))) {
            UISelectJob(current);
            CWarningDialog::DisplayWarning(TranslateMessage(warning));
            return;
        }
        UIMarkJob(current, true);
    } else {
        CloseViewIfOpen();
        // This also deselects the job at index if it was selected; it is selected again below,
        // where both branches meet.
        for (int i = 0; i < m_JobManager->GetJobCount(); ++i) {
            CRIPJob* other = m_JobManager->GetJob(i);
            if (other->Selected()) {
                other->Deselect();
                UIMarkJob(i, false);
            }
        }
    }

    job->Select();
    // Cleared before the item style is set, which is worked out from the job.
    job->SetNewJob(false);
    UISetJobItemStyle(index, job, m_OptionsManager->AlertNewJobs(), m_OptionsManager->AlertOldJobs());
    input->SetCurrentJob(index);
    UIMarkJob(index, true);
    UpdateJobButtons(input, index, job);
    RestoreJobDataSets();
    if (update == 1) {
        UIUpdatePageList(m_JobManager, m_ThumbnailManager);
        BuildPageInfo();
    }
}

// ---- Find Job --------------------------------------------------------------------------------
//
// The walk counts inputs by their item in the input list, the default slot
// (item 0 when there is one) included, as SelectInput takes them.

void CQuarryview::FindJob(bool again)
{
    CloseViewIfOpen();
    if (!again || m_FindJobText[0] == '\0') {
        unsigned char option = m_FindJobOption ? 1 : 0;
        m_FindJobDialogOpen = true;
        bool const go = UIAskFindJob(m_FindJobText, &option);
        m_FindJobDialogOpen = false;
        // Done before the cancel test, so the kept text is terminated whichever way the dialog
        // ended.
        m_FindJobText[sizeof m_FindJobText - 1] = '\0';
        if (!go)
            return;
        m_FindJobOption = option != 0;
    }
    // Nothing is searched here. FindJobStep does the walk while this flag is set, and the start
    // input kept below tells it when it has come full circle.
    m_FindJobPending = true;
    m_FindJobStarting = true;
    m_FindJobStartInput = m_FindJobInput = CurrentListItem();
    UIOptionCleared();
    if (m_FindJobOption)
        Refresh(m_JobManager);
}

// One call searches one input, then either stops or moves to the next input and leaves the rest to
// a later call. While a scan runs it does nothing, so a refreshed list is complete before it is
// searched.
void CQuarryview::FindJobStep()
{
    if (m_ScanningJobManager != nullptr || !m_FindJobPending)
        return;
    SetStatusText(TranslateMessage("Finding Job..."));
    UIBeginProgress(true, false);
    m_ForegroundBusy = true;

    CConnection* input = CurrentInputConnection();
    int const cur = input != nullptr ? input->CurrentJob() : -1;
    int const count = m_JobManager != nullptr ? m_JobManager->GetJobCount() : 0;
    bool const first = m_FindJobStarting;
    if (first)
        m_FindJobNext = m_FindJobStartJob = cur + 1;
    int const items = m_VisibleInputs->NumberConnections(kConnectionAll) +
                      (m_VisibleInputs->HasDefaultConnection(kConnectionAll) ? 1 : 0);
    bool const oneInput = items <= 1;
    m_FindJobStarting = false;

    // Each tested job is really selected, so a match is already the current job when the walk
    // stops.
    auto test = [&](int i) {
        SelectJob(i, false, 1);
        UISelectJob(i);
        CRIPJob* job = m_JobManager->GetJob(i);
        return FindText(job->JobName(), m_FindJobText, true) >= 0;
    };
    bool found = false;
    // With five jobs and the last one current, the start is 5; the remainder brings it back to 0,
    // and the current job is tested last.
    if (oneInput) {
        // Every job once, from the start job round to the one before it; an
        // empty list has nothing to test.
        for (int k = 0; k < count && !found; ++k)
            found = test((m_FindJobNext + k) % count);
    } else {
        // With three inputs, starting in input 1 at job 3 of 10, the walk takes jobs 4 to 9 there,
        // all of inputs 2 and 0, then jobs 0 to 3 of input 1. The test against count covers a list
        // that has become shorter meanwhile.
        int const end = !first && m_FindJobInput == m_FindJobStartInput ? m_FindJobStartJob : count;
        for (int i = m_FindJobNext; i < end && i < count && !found; ++i)
            found = test(i);
    }
    if (found) {
        StopFindJob();
        return;
    }
    // Nothing matched here, so the job that was current before the tests is selected again.
    if (cur >= 0 && cur < count) {
        SelectJob(cur, false, 1);
        UISelectJob(cur);
    }
    if (oneInput || (!first && m_FindJobNext == 0 && m_FindJobInput == m_FindJobStartInput)) {
        StopFindJob();
        return;
    }
    m_FindJobNext = 0;
    m_FindJobInput = m_FindJobInput + 1 < items ? m_FindJobInput + 1 : 0;
    SelectInput(m_FindJobInput);
    UISelectInput(m_FindJobInput);
    // If selecting the input has already started a scan, a second refresh is not asked for; the
    // next step waits for the running one.
    if (m_FindJobOption && m_ScanningJobManager == nullptr)
        Refresh(m_JobManager);
}

// Both ends of the walk, found and not found, come here to clear the busy state that FindJobStep
// set. The search text and option stay for a repeated search.
void CQuarryview::StopFindJob()
{
    m_FindJobPending = false;
    UpdateControlBox();
    UpdateCommandStates();
    m_ForegroundBusy = false;
    UIEndProgress(true, false);
    SetStatusText(nullptr);
}

void CQuarryview::SortJobsBy(int key)
{
    // The list is reordered in place: a scan reading it ends first.
    EndScanBeforeChange();
    CloseViewIfOpen();
    // Stored even when there is no job manager; RunJobOperation sorts by this key again after an
    // output.
    m_StatusManager->SortJobsBy = key;
    m_StatusManager->Save();
    if (m_JobManager != nullptr)
        m_JobManager->SortJobs(key);
    InstallJobManager(true);
}
