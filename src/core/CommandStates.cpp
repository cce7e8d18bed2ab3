// Which commands the shell enables and checks. The record is rebuilt from the
// present state every time; nothing of it is kept.
#include "core/CommandStates.h"
#include "core/Quarryview.h"

#include "database/Options.h"
#include "database/Status.h"
#include "inputs/JobManager.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/ScanPaths.h"
#include "viewmodel/RoamBase.h"
#include "viewmodel/RoamManager.h"

#include <cstring>
#include <initializer_list>

namespace {

// What the selected separations of the selected jobs are: whether every one
// lies on a page of that depth (true when none is selected) and how many.
struct SSelectionDepths {
    bool oneBit = true;
    bool eightBit = true;
    int count = 0;
};

// Both depth flags start true and each selected separation can only clear them. One selected
// separation on a 1-bit page and one on an 8-bit page give count 2 with both flags false; a null
// job list gives count 0 with both true.
SSelectionDepths SelectionDepths(CJobManager* jobs)
{
    SSelectionDepths out;
    if (jobs == nullptr)
        return out;
    for (int j = 0; j < jobs->GetJobCount(); ++j) {
        CRIPJob* job = jobs->GetJob(j);
        if (!job->Selected())
            continue;
        for (int p = 0; p < job->GetPageCount(); ++p) {
            CRIPPage* page = job->GetPage(p);
            for (int s = 0; s < page->GetSepCount(); ++s) {
                if (!page->GetSep(s)->Selected())
                    continue;
                ++out.count;
                out.oneBit = out.oneBit && page->RasterDepth() == 1;
                out.eightBit = out.eightBit && page->RasterDepth() == 8;
            }
        }
    }
    return out;
}

// These eight tools are the ones that bytes 113 to 120 show one by one.
bool MeasurementTool(int tool)
{
    return tool >= 15 && tool <= 22;
}

} // namespace

// Works in stages whose order matters: enable bytes first, then the check marks, which read those
// bytes, and finally the rules that take bytes back. An enable byte set after its mark has been
// computed would leave the mark clear.
void CQuarryview::BuildCommandStates(SCommandStates* states)
{
    unsigned char* f = states->flags;
    std::memset(f, 0, sizeof states->flags);
    states->cylinderSeam = 0;
    states->orientation = -1;

    CStatusManager const& status = *m_StatusManager;
    COptionsManager const& options = *m_OptionsManager;
    bool const local = IsOtherInputCurrent();
    // When this is false no enable byte is set, and the marks that depend on them stay clear too.
    // Byte 127 is the exception, as it follows the notes lock alone.
    bool const active = m_InputActive && m_ScanningJobManager == nullptr && !m_FindJobPending &&
                        !m_JobOperationRunning && !m_PrintPending && !m_Printing;
    // Every later use of the roam manager relies on this test or on a value derived from it,
    // because the pointer is null while no page is open. Without a page the view is null and the
    // tool is 0, which matches none of the tool numbers tested below.
    bool const page = active && m_PageOnView && m_RoamManager != nullptr;
    CRoamBase* view = page ? UIGetRoamBase() : nullptr;
    int const tool = view != nullptr ? view->Tool() : 0;
    SSelectionDepths const depths = SelectionDepths(m_JobManager);
    bool const oneBit = depths.oneBit;
    bool const eightBit = depths.eightBit;
    bool const two = depths.count == 2;
    bool const reducing = page && m_RoamManager->DownSampleBusy();
    int const lastLevel = page ? m_RoamManager->ZoomLevelCount() - 1 : 0;
    // Levels count from 0 and the zoomed-in ones come first. With ZoomInLevels() at 3, levels 0 to
    // 2 are not reductions and level 3 is the first that is.
    bool const inReductions = page && m_ZoomLevel >= m_RoamManager->ZoomInLevels();
    bool const anyInput = m_VisibleInputs->NumberConnections(kConnectionAll) > 0 ||
                          m_VisibleInputs->HasDefaultConnection(kConnectionAll);
    int const method = options.ColorMethod();

    CRIPJob* job = nullptr;
    // The current job index may be negative or past the end of the list, so it is checked on both
    // sides; otherwise job stays null and the location -1.
    if (CConnection* input = CurrentInputConnection())
        if (m_JobManager != nullptr && input->CurrentJob() >= 0 && input->CurrentJob() < m_JobManager->GetJobCount())
            job = m_JobManager->GetJob(input->CurrentJob());
    int const where = job != nullptr ? job->Location() : -1;
    // Notes need a job that can be identified, by a nonzero number or a non-empty name, and that
    // lies in one of the four listed locations.
    bool const notes = !options.DisableJobNotes() && job != nullptr &&
                       (job->JobNumber() != 0 || job->JobName()[0] != '\0') &&
                       (where == kScanPathInput || where == kScanPathHold || where == kScanPathApproved ||
                        where == kScanPathRejected);

    // Writes 1 or 0 to every listed byte, so a false condition clears them. The rules at the end
    // use it to take bytes back.
    auto set = [f](std::initializer_list<int> bytes, bool on) {
        for (int b : bytes)
            f[b] = on ? 1 : 0;
    };
    if (active) {
        set({0, 3, 15, 16, 17, 18, 20, 22, 32, 33, 42, 45, 46, 47, 48, 49, 50, 84, 85}, true);
        set({4, 5, 6, 7, 8, 13, 19, 21, 23, 24, 29, 30, 31, 39, 63, 64, 65, 66, 67, 70, 71, 73, 76, 77, 81}, page);
        f[1] = page && !reducing;
        f[2] = status.NavigatorWindow == 2 || status.DotGainWindow == 1 || status.ToneCurveWindow == 1 ||
               status.DuplexView == 1 || MeasurementTool(tool) || status.MagnifierWindow == 1 ||
               status.SelectionWindow == 1 || (status.Thumbnails == 2 && status.SeparationsWindow == 1);
        set({9, 43, 68}, page && oneBit);
        set({10, 44}, page && eightBit);
        // Exactly two selected separations, counted over all selected jobs; three or more leave it
        // clear.
        f[11] = page && two;
        f[12] = view != nullptr && view->HasSelection();
        f[14] = page && m_RoamManager->ResolutionsIntegral();
        // Has no page test of its own: CloseView puts the level back to 0, which clears this byte
        // once the view is closed.
        f[25] = m_ZoomLevel != 0;
        f[26] = page && m_ZoomLevel != lastLevel;
        f[28] = page && !reducing && m_ZoomLevelsReady;
        f[34] = f[35] = local;
        f[36] = local && options.AutomaticRefresh();
        f[37] = f[78] = anyInput;
        f[38] = m_JobManager != nullptr && m_JobManager->CanRemapPages();
        f[40] = f[41] = m_CurrentInput >= 0 && status.RIPMode != 0;
        f[69] = f[72] = page && oneBit && inReductions;
        // Narrower than byte 75, which needs only the page and tool 19 or 20; this one also needs
        // hover sampling in the view.
        f[74] = page && view != nullptr && view->HoverSampling() && (tool == 19 || tool == 20);
        f[75] = page && (tool == 19 || tool == 20);
        f[79] = page && method != 0;
        // Every roam manager here can mark the gamut.
        f[80] = page && m_ColorManagement && (method == 4 || method == 5 || method == 6);
        f[82] = notes && !m_JobNotesLocked;
        f[83] = notes;
        // Without a page the record keeps the 0 and -1 set at the top, which tell the shell that
        // neither value applies.
        if (page) {
            states->cylinderSeam = m_RoamManager->CylinderSeam();
            states->orientation = m_RoamManager->Orientation();
        }
    }

    // Check marks, each only with its command enabled.
    f[86] = f[4] && status.ShowNegative == 2;
    f[87] = f[5] && status.TrapBlack == 2;
    f[88] = f[6] && status.TrapColor == 3;
    f[89] = f[7] && status.ViewBlack == 2;
    f[90] = f[8] && status.InkLimits == 2;
    f[91] = f[9] && status.DotGain == 1;
    f[92] = f[10] && status.ToneCurve == 1;
    f[93] = f[11] && status.CompareSeparations == 1;
    f[94] = f[12] && m_RoamManager != nullptr && m_RoamManager->SelectionView();
    f[95] = f[13] && status.DuplexView == 1;
    f[96] = f[14] && m_SquarePixels == 1;
    f[97] = f[15] && m_HandSpeed == 1;
    f[98] = f[16] && m_HandSpeed == 2;
    f[99] = f[17] && m_HandSpeed == 3;
    f[100] = f[18] && status.NavigatorWindow == 1;
    f[101] = f[19] && status.MagnifierWindow == 1;
    f[102] = f[20] && status.Rulers == 2;
    f[103] = f[21] && status.GridLines == 2;
    f[104] = f[22] && status.ControlBox == 1;
    // This and the next mark can both be on: with ZoomInLevels() at 3, level 3 sets this one, and
    // the next as well if BestFitLevel() is also 3.
    f[105] = page && m_ZoomLevel == m_RoamManager->ZoomInLevels();
    f[106] = page && m_ZoomLevel == BestFitLevel();
    f[107] = f[36] && options.AutoRefreshEnabled();
    f[108] = f[40] && status.RIPMode == 1;
    f[109] = f[41] && status.RIPMode == 2;
    f[110] = f[63] && tool == 3;
    f[111] = f[64] && tool == 4;
    f[112] = MeasurementTool(tool);
    // Entry i is the enable byte for tool 15 + i, whose flag is 113 + i. Tool 17 has i = 2, so
    // byte 115 needs byte 68; tool 22 has i = 7, so byte 120 needs byte 72.
    static int const kToolEnables[8] = {65, 65, 68, 69, 65, 65, 65, 72};
    for (int i = 0; i < 8; ++i)
        f[113 + i] = f[kToolEnables[i]] && tool == 15 + i;
    f[121] = f[76] && tool == 5;
    f[122] = f[76] && tool == 6;
    f[123] = f[76] && tool == 7;
    f[124] = f[79] && m_ColorManagement;
    // Cannot be on while byte 124 is off: byte 80 requires method 4, 5 or 6, and any nonzero
    // method already enables byte 79 on the same page. The exclusion below therefore needs no case
    // for it.
    f[125] = f[80] && m_ColorManagement && status.GamutCheck == 1;
    f[126] = f[81];
    f[127] = !m_JobNotesLocked;

    // Colour management and the settings it cannot be combined with.
    if (f[124])
        set({5, 6, 13, 87, 88, 95}, false);
    else if (f[87] || f[88] || f[95])
        set({79, 124}, false);
    // Must follow the enabling above, since it withdraws commands that the active branch grants to
    // every user.
    if (!m_CurrentUser.GetAdmin())
        set({32, 33, 40, 41, 42, 47, 48, 49}, false);
}

void CQuarryview::UpdateCommandStates()
{
    // Left uninitialised because BuildCommandStates writes all 128 flags and both integers before
    // anything is read.
    SCommandStates states;
    BuildCommandStates(&states);
    UISetCommandStates(&states);
}

void CQuarryview::UpdateControlBox()
{
    // Builds the whole record afresh, so the control box does not depend on an earlier
    // UpdateCommandStates.
    SCommandStates states;
    BuildCommandStates(&states);
    UIUpdateControlBox(&states);
}
