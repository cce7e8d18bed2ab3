// The command operations answered by the core. Where the core names an
// operation differently, the mapping is here and nowhere else.
#include "shell/ShellCoreCalls.h"

#include "core/CommandStates.h"
#include "core/Quarryview.h"
#include "inputs/JobManager.h"
#include "inputs/RIPJob.h"
#include "database/Color.h"
#include "operations/PageOperations.h"
#include "operations/RotateManager.h"
#include "viewmodel/RoamManager.h"

#include <memory>
#include <vector>

namespace {

// Scales each colour channel so that 65535 becomes 1.0, 0 stays 0.0 and 32768 comes out just above
// 0.5. The three setters that take a colour (both ink limits and the paper colour) go through
// here, so the scale is decided in one place.
CColor ColorOf(fw::RGBColor c)
{
    CColor color;
    // The divisor is a float on purpose: with an integer 65535 the division of integer channels
    // would truncate, and everything below full intensity would turn into 0.
    color.SetRGB(c.red / 65535.0f, c.green / 65535.0f, c.blue / 65535.0f);
    return color;
}

} // namespace

float CShellCoreCallsOfCore::GridSize() { return m_Core.GridSize(); }
// Without a roam manager the answer is 0, which a caller cannot tell apart from a seam that really
// is 0.
int CShellCoreCallsOfCore::CylinderSeam()
{
    CRoamManager* roam = m_Core.RoamManager();
    return roam != nullptr ? roam->CylinderSeam() : 0;
}

// Operations the core has under the same name and arguments.
#define QV_FORWARD(name, params, args)                                                                                 \
    void CShellCoreCallsOfCore::name params { m_Core.name args; }
// Each line defines one member function. The second argument is pasted as the parameter list and
// the third as the argument list of the core's call, both with their own parentheses, which also
// keep their commas from splitting the macro's arguments. SetRIPMode, for example, becomes a
// function taking int held whose body is m_Core.SetRIPMode(held). Whatever the core's function
// returns is dropped, and the names in the two lists must agree or the line does not compile.
QV_FORWARD(SelectFilter, (), ())
QV_FORWARD(ImportColorData, (), ())
QV_FORWARD(ImportDotGainData, (), ())
QV_FORWARD(ImportSpectralData, (), ())
QV_FORWARD(ExportColorData, (), ())
QV_FORWARD(ExportDotGainData, (), ())
QV_FORWARD(ExportSpectralData, (), ())
QV_FORWARD(SetRIPMode, (int held), (held))
QV_FORWARD(IncrementalRefresh, (), ())
QV_FORWARD(FullRefresh, (), ())
QV_FORWARD(SetCylinderSeam, (int seam), (seam))
QV_FORWARD(SelectHandTool, (), ())
QV_FORWARD(SelectSelectionTool, (), ())
QV_FORWARD(SelectMeasurementTools, (), ())
QV_FORWARD(SelectZoomInTool, (), ())
QV_FORWARD(SelectZoomOutTool, (), ())
QV_FORWARD(SelectZoomAreaTool, (), ())
QV_FORWARD(SelectObjectMeasurementTool1D, (), ())
QV_FORWARD(SelectObjectMeasurementTool2D, (), ())
QV_FORWARD(SelectScreenMeasurementTool, (), ())
QV_FORWARD(SelectScreenMeasurementToolAuto, (), ())
QV_FORWARD(SelectColorMeasurementTool, (), ())
QV_FORWARD(SelectDensityMeasurementTool, (), ())
QV_FORWARD(SelectBarcodeMeasurementTool, (), ())
QV_FORWARD(SelectSurfacePatternTool, (), ())
QV_FORWARD(SetColorDensityAperture, (int aperture), (aperture))
QV_FORWARD(OpenInputManager, (unsigned mode), (mode))
QV_FORWARD(ZoomIn, (), ())
QV_FORWARD(ZoomOut, (), ())
QV_FORWARD(ZoomActualPixels, (), ())
QV_FORWARD(ZoomBestFit, (), ())
QV_FORWARD(SetZoomLevel, (int level), (level))
QV_FORWARD(DownsampleAllRemaining, (), ())
QV_FORWARD(ToggleRulers, (), ())
QV_FORWARD(ToggleGridLines, (), ())
QV_FORWARD(SetGridSize, (float size), (size))
QV_FORWARD(RotateLeft, (), ())
QV_FORWARD(RotateRight, (), ())
QV_FORWARD(MirrorFlip, (), ())
QV_FORWARD(ToggleShowNegative, (), ())
QV_FORWARD(OpenColorManager, (int what, int job, int page, int sep, unsigned mode), (what, job, page, sep, mode))
QV_FORWARD(ToggleTrapBlack, (), ())
QV_FORWARD(ToggleViewBlack, (), ())
QV_FORWARD(ToggleInkLimits, (), ())
QV_FORWARD(SetMaxInkLimit, (int percent), (percent))
QV_FORWARD(SetMinInkLimit, (int percent), (percent))
QV_FORWARD(ToggleControlBox, (), ())
QV_FORWARD(SelectPaperColor, (int index), (index))
QV_FORWARD(SelectPaperColorFromSubset, (int index), (index))
QV_FORWARD(ToggleMagnifierWindow, (), ())
QV_FORWARD(ToggleDotGain, (), ())
QV_FORWARD(ToggleCompareSeparations, (), ())
QV_FORWARD(ToggleDuplexView, (), ())
QV_FORWARD(ViewSelection, (), ())
QV_FORWARD(ToggleToneCurve, (), ())
QV_FORWARD(ToggleColorManagement, (), ())
QV_FORWARD(ToggleGamutCheck, (), ())
QV_FORWARD(ToggleTrapColor, (), ())
QV_FORWARD(SelectInput, (int index), (index))
QV_FORWARD(SelectJob, (int index, bool control, int source), (index, control, source))
QV_FORWARD(DeleteJob, (), ())
QV_FORWARD(FindJob, (bool again), (again))
QV_FORWARD(SortJobsBy, (int key), (key))
QV_FORWARD(MarkColorantMissing, (int job, int page, int sep), (job, page, sep))
QV_FORWARD(MarkSelectedColorantsMissing, (), ())
QV_FORWARD(DeletePagesAndSeparations, (), ())
QV_FORWARD(ViewPage, (), ())
QV_FORWARD(ModifySeparations, (), ())
QV_FORWARD(ShowMultiSelectionDialog, (), ())
QV_FORWARD(ApproveJob, (), ())
QV_FORWARD(RejectJob, (), ())
QV_FORWARD(ToggleThumbnails, (), ())
QV_FORWARD(ToggleJobNotes, (), ())
QV_FORWARD(RemapPages, (), ())
QV_FORWARD(OpenOptions, (unsigned mode), (mode))
QV_FORWARD(OpenFilterManager, (unsigned mode), (mode))
QV_FORWARD(OpenSiteManager, (unsigned mode), (mode))
QV_FORWARD(OpenUserManager, (unsigned mode), (mode))
QV_FORWARD(OpenPageSetupManager, (unsigned mode), (mode))
QV_FORWARD(ShowEventLog, (int mode), (mode))
QV_FORWARD(EndPrinting, (), ())
QV_FORWARD(Logon, (), ())
QV_FORWARD(ToggleSquarePixels, (), ())
QV_FORWARD(CloseMeasurementTools, (), ())
QV_FORWARD(ToggleDotGainWindow, (), ())
QV_FORWARD(SelectDotGainSet, (int index), (index))
QV_FORWARD(DeleteDotGainSet, (), ())
QV_FORWARD(DeleteDotGainColor, (), ())
QV_FORWARD(SetDotGainValid, (int on), (on))
QV_FORWARD(SetDotGainValues, (float laserDot, float exposure, int dotSense), (laserDot, exposure, dotSense))
QV_FORWARD(ToggleDuplexSide, (), ())
QV_FORWARD(SetDuplexOpacity, (float opacity), (opacity))
QV_FORWARD(SetDuplexFlip, (int flip), (flip))
QV_FORWARD(ToggleSelectionWindow, (), ())
QV_FORWARD(SelectCropSelectionSet, (int index), (index))
QV_FORWARD(SelectCropSelection, (int index), (index))
QV_FORWARD(DeleteCropSelectionSet, (), ())
QV_FORWARD(ToggleToneCurveWindow, (), ())
QV_FORWARD(SelectToneCurveSet, (int index), (index))
QV_FORWARD(DeleteToneCurveSet, (), ())
QV_FORWARD(DeleteToneCurveColor, (), ())
QV_FORWARD(SetToneCurveUnits, (int units), (units))
QV_FORWARD(ToggleSpectralDataWindow, (), ())
QV_FORWARD(SelectSpectralDataSet, (int index), (index))
QV_FORWARD(DeleteSpectralDataSet, (), ())
QV_FORWARD(DeleteSpectralDataColor, (), ())
QV_FORWARD(SetSpectralDataValid, (int on), (on))
QV_FORWARD(SelectSpectralDevice, (int index), (index))
QV_FORWARD(MeasureEmissiveSpectrum, (), ())
QV_FORWARD(MeasureReflectiveSpectrum, (), ())
QV_FORWARD(SetSpectralDataValue, (int sample, float value), (sample, value))
QV_FORWARD(ToggleLightSourceWindow, (), ())
QV_FORWARD(SelectLightSourceSet, (int index), (index))
QV_FORWARD(DeleteLightSourceSet, (), ())
QV_FORWARD(MeasureLightSource, (), ())
QV_FORWARD(SetLightSourceValue, (int sample, float value), (sample, value))
QV_FORWARD(BuildJobInfoText, (), ())
QV_FORWARD(SetViewSize, (int width, int height), (width, height))
QV_FORWARD(ToggleNavigatorWindow, (), ())
QV_FORWARD(InvalidateThumbnails, (), ())
QV_FORWARD(ToggleSeparationsWindow, (), ())
QV_FORWARD(UpdateTrafficLights, (), ())
QV_FORWARD(GoToSelection, (int number), (number))
#undef QV_FORWARD

// Operations the core names differently.
void CShellCoreCallsOfCore::UpdateControlBox()
{
    // One record for the control box and the menus, so that both show the
    // state the command left.
    SCommandStates states;
    // The record has to be filled before the two calls below read it. It lives on the stack, which
    // suits the menus' side: the application's UISetCommandStates copies the record and only marks
    // the menus for a later update.
    m_Core.BuildCommandStates(&states);
    m_Core.UISetCommandStates(&states);
    m_Core.UIUpdateControlBox(&states);
}
// A layout outside 1 to 3 matches no branch and leaves the core's setting as it was.
void CShellCoreCallsOfCore::SetSeparationLayout(int layout)
{
    // The three separation layouts are the core's hand speeds 1 to 3.
    if (layout == 1)
        m_Core.SetHandSpeed1();
    else if (layout == 2)
        m_Core.SetHandSpeed2();
    else if (layout == 3)
        m_Core.SetHandSpeed3();
}
// In the core this command switches auto refresh; look there, not among the tool bars, when its
// behaviour has to change.
void CShellCoreCallsOfCore::ToggleToolbarOption() { m_Core.ToggleAutoRefresh(); }
// Roam selection mode is what the core calls hover sampling.
void CShellCoreCallsOfCore::ToggleRoamSelectionMode() { m_Core.ToggleHoverSampling(); }
void CShellCoreCallsOfCore::SetMaxInkLimitColor(fw::RGBColor color)
{
    // The core gets the address of this local colour, so the pointer is good only until the call
    // returns. The other two colour setters below work the same way.
    CColor c = ColorOf(color);
    m_Core.SetMaxInkLimitColor(&c);
}
void CShellCoreCallsOfCore::SetMinInkLimitColor(fw::RGBColor color)
{
    CColor c = ColorOf(color);
    m_Core.SetMinInkLimitColor(&c);
}
void CShellCoreCallsOfCore::SetPaperColor(fw::RGBColor color)
{
    CColor c = ColorOf(color);
    m_Core.SetPaperColor(&c);
}
// Hands the core a writable, zero-terminated copy of the name, since the caller's string is const.
// The copy is destroyed when this function returns, so the pointer must not be used after the
// call.
void CShellCoreCallsOfCore::OutputJob(int kind, std::string const& name)
{
    std::vector<char> buffer(name.begin(), name.end());
    // The range copied above has no terminator of its own: a name of 5 characters needs this sixth
    // byte before it can be read as a C string.
    buffer.push_back('\0');
    // An empty name is passed as null and not as an empty string, so the core sees "no name given"
    // as a case of its own.
    m_Core.OutputJob(kind, name.empty() ? nullptr : buffer.data());
}
void CShellCoreCallsOfCore::ToggleSeparationOpaqueInk(int job, int page, int sep) { m_Core.ToggleOpaqueInk(job, page, sep); }
void CShellCoreCallsOfCore::SetSeparationColor(int color, int job, int page, int sep)
{
    m_Core.SetSeparationColorFromMenu(color, job, page, sep);
}
// Picks the manager class for the operation and lends it to the core for one call. The manager is
// owned here and deleted on return, through the base class pointer, so the base needs a virtual
// destructor and the core must not keep the pointer.
void CShellCoreCallsOfCore::OperateOnPages(EPageOperation operation)
{
    std::unique_ptr<COperationManager> manager;
    // There is no default branch, which lets a compiler warn about an enumerator without a case. A
    // value that matches none would leave the manager null, and null would go to the core, so a
    // new operation needs its case here.
    switch (operation) {
    case EPageOperation::Merge:
        manager = std::make_unique<CMergeManager>();
        break;
    case EPageOperation::Rotate:
        manager = std::make_unique<CRotateManager>();
        break;
    case EPageOperation::Clean:
        manager = std::make_unique<CCleanManager>();
        break;
    case EPageOperation::Knockout:
        manager = std::make_unique<CKnockoutManager>();
        break;
    case EPageOperation::Crop:
        // The crop manager reads the selected separations itself when the
        // operation runs.
        manager = std::make_unique<CCropManager>();
        break;
    }
    m_Core.OperateOnPages(manager.get());
}
void CShellCoreCallsOfCore::ApplyDotGainSet(bool commit) { m_Core.CommitDotGainSet(commit); }
void CShellCoreCallsOfCore::DeleteCurrentSelection() { m_Core.DeleteViewSelection(); }
void CShellCoreCallsOfCore::ShowSelectionWindow(bool show) { m_Core.UIShowSelectionWindow(show); }
// Check box 43 uses the curve (and redraws the page); check box 62 inverts it.
void CShellCoreCallsOfCore::SetToneCurveOption1(bool on) { m_Core.SetToneCurveEnable(on); }
void CShellCoreCallsOfCore::SetToneCurveOption2(bool on) { m_Core.SetToneCurveInvert(on); }
void CShellCoreCallsOfCore::CommitToneCurveSet(bool commit) { m_Core.CommitToneCurveSet(commit); }
void CShellCoreCallsOfCore::SetToneCurveMode(int mode) { m_Core.SetToneCurveType(mode); }
void CShellCoreCallsOfCore::EditToneCurvePoint(int index, float value, int input)
{
    // Any nonzero input counts as true, so 1, 2 and -1 all mean the same to the core.
    m_Core.EditToneCurvePoint(index, value, input != 0);
}
void CShellCoreCallsOfCore::CommitSpectralDataSet(bool commit) { m_Core.CommitSpectralDataSet(commit); }
// The density goes to the core's gain label; single samples take the separate path of
// SetSpectralDataValue.
void CShellCoreCallsOfCore::SetSpectralDataDensity(double density) { m_Core.SetSpectralDataGainLabel(density); }
void CShellCoreCallsOfCore::CommitLightSourceSet(bool commit) { m_Core.CommitLightSourceSet(commit); }
// The index counts among the light source devices; spectral devices have their own call,
// SelectSpectralDevice.
void CShellCoreCallsOfCore::SelectColorDevice(int index) { m_Core.SelectLightSourceDevice(index); }
// A nonzero kind is used as given. Zero is replaced by the kind of the current input, and stays
// zero if that is what the core reports.
void CShellCoreCallsOfCore::ShowInputTitle(int kind, unsigned inactive)
{
    // The window's activation redraws the title of the input on screen: a
    // client input shows its own kind, never "No Input - Client".
    if (kind == 0)
        kind = m_Core.CurrentInputKind();
    m_Core.GetInputName(kind, inactive);
}
void CShellCoreCallsOfCore::RefreshSeparationOrder() { m_Core.RefreshInkOrder(); }
void CShellCoreCallsOfCore::BeginProgress() { m_Core.UIBeginProgress(false, false); }
void CShellCoreCallsOfCore::SetProgress(int value, int maximum) { m_Core.UISetProgress(false, value, maximum); }
void CShellCoreCallsOfCore::EndProgress() { m_Core.UIEndProgress(false, false); }

// Operations the core does not have yet: nothing happens until it does.
namespace {

// The page of the current job manager at (job, page), null when none.
CRIPPage* ListedPage(CQuarryview& core, int job, int page)
{
    CJobManager* jobs = core.CurrentJobManager();
    // The job index is checked before GetJob sees it: with 3 jobs, 0 to 2 pass, while -1 and 3
    // give null.
    if (jobs == nullptr || job < 0 || job >= jobs->GetJobCount())
        return nullptr;
    CRIPJob* j = jobs->GetJob(job);
    // The page index follows the same rule: in a job of 4 pages, page 3 is found, and 4 or -1
    // gives null. Callers therefore need only test the result.
    return page >= 0 && page < j->GetPageCount() ? j->GetPage(page) : nullptr;
}

} // namespace

// The selection comes first because ViewPage takes no arguments: the page to show reaches it only
// through the selection just made.
void CShellCoreCallsOfCore::SelectPageAndSeparation(int job, int page)
{
    // The row's page alone, every separation of it, on view.
    SelectPageSeparations(job, page, 1);
    // SelectPageSeparations returns silently when the row does not exist, so the row is looked up
    // again here. Without this test a stale row would make the core view whatever was selected
    // before.
    if (ListedPage(m_Core, job, page) != nullptr)
        m_Core.ViewPage();
}

// With all nonzero, this page's separations replace the whole selection. With zero, only this page
// and its separations are taken out, and what is selected on other pages stays.
void CShellCoreCallsOfCore::SelectPageSeparations(int job, int page, int all)
{
    CRIPPage* p = ListedPage(m_Core, job, page);
    if (p == nullptr)
        return;
    if (all != 0) {
        // Clearing must come before the loop, or it would undo the new selection. The job manager
        // cannot be null here, since ListedPage found the page through it. For a page without
        // separations the loop does nothing, and the list ends up with nothing selected.
        m_Core.CurrentJobManager()->DeselectPagesAndSeps(false);
        p->Expand();
        for (int s = 0; s < p->GetSepCount(); ++s)
            p->GetSep(s)->Select();
    } else {
        // The page's own mark is removed as well as those of its separations; the branch above
        // sets marks on the separations only.
        p->Deselect();
        for (int s = 0; s < p->GetSepCount(); ++s)
            p->GetSep(s)->Deselect();
    }
    // As after a change of the list's selection: the lists, the information
    // and the view follow.
    m_Core.RefreshPageListsAndInfo();
    // Both branches reach these two calls, so the displays are brought up to date after selecting
    // and deselecting alike; a row that was not found has already returned and refreshes nothing.
    m_Core.BuildJobInfoText();
}
void CShellCoreCallsOfCore::SelectSeparation(int) {}
void CShellCoreCallsOfCore::ApplyDownSampleOptions() {}
void CShellCoreCallsOfCore::NewDotGainColor(int) {}
void CShellCoreCallsOfCore::NewToneCurveColor(int) {}
void CShellCoreCallsOfCore::CopySpectralDataColor(int) {}
void CShellCoreCallsOfCore::MeasureSpectrumAverage() {}
void CShellCoreCallsOfCore::AddDensityToToneCurve() {}
