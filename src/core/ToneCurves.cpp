// Tone-curve editing: the points of the working copy's active curve, its
// units, type, inversion and enable flag, a value taken from the density
// tool, the validation that guards every commit, and the window state.
#include "core/Quarryview.h"

#include "database/Status.h"
#include "foundation/Dialogs.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "viewmodel/RoamBase.h"
#include "viewmodel/RoamManager.h"

namespace {

// Edits tone curves in place: each setter changes the curve returned by ActiveWorkingCurve and
// ends in ToneCurveEdited, which refreshes the window and, if asked, applies the change to the
// data set. A label or value of -1 marks a cell not yet filled in, and the edit, rescale, invert
// and measurement paths all work around that marker. Incomplete or disordered points are therefore
// allowed while editing; ValidateToneCurve is what reports them.
constexpr int kDensityTool = kToolDensity;

bool HasUnsetPoint(CToneCurveData const& curve)
{
    for (int i = 0; i < curve.NumberPoints(); ++i) {
        float label = 0, value = 0;
        curve.GetPoint(i, &label, &value);
        if (label == -1.0f || value == -1.0f)
            return true;
    }
    return false;
}

// The first fault of the curve, or null for a valid one.
char const* ToneCurveFault(CToneCurveData const& curve)
{
    // Units doubles as the upper limit for both columns, so the same point can pass at 255 and
    // fail at 100.
    float const units = static_cast<float>(curve.Units());
    int const n = curve.NumberPoints();
    for (int i = 0; i < n; ++i) {
        float label = 0, value = 0;
        curve.GetPoint(i, &label, &value);
        if (label < 0.0f)
            return "Missing Tone Curve Label.";
        if (label > units)
            return "Tone Curve Labels must not exceed 100/255.";
        if (value < 0.0f)
            return "Missing Tone Curve Value.";
        if (value > units)
            return "Tone Curve Values must not exceed 100/255.";
    }
    // Order is checked only after every point has passed the range test, so no unset -1 takes part
    // in these comparisons. Equal neighbours pass, and a curve with no points or one point has
    // nothing to compare.
    for (int i = 1; i < n; ++i) {
        float label0 = 0, value0 = 0, label = 0, value = 0;
        curve.GetPoint(i - 1, &label0, &value0);
        curve.GetPoint(i, &label, &value);
        if (label < label0)
            return "Tone Curve Labels must be monotonically increasing.";
        // With inversion on, values must not rise: 100, 40, 0 passes, while 100, 40, 60 fails at
        // the third point.
        if (curve.InvertColor() ? value > value0 : value < value0)
            return curve.InvertColor() ? "Tone Curve Values must be monotonically decreasing."
                                       : "Tone Curve Values must be monotonically increasing.";
    }
    return nullptr;
}

} // namespace

CToneCurveData& CQuarryview::ActiveWorkingCurve()
{
    // A negative active index means no curve is chosen; the first one is used then.
    int const active = m_ToneCurveWorking.ActiveCurve();
    return m_ToneCurveWorking.GetCurve(active < 0 ? 0 : active);
}

void CQuarryview::ToneCurveEdited(bool apply)
{
    UpdateToneCurveView(m_StatusManager->ToneCurveWindow == 1);
    if (apply)
        DataSetApply(kKindToneCurve);
}

bool CQuarryview::ValidateToneCurve()
{
    char const* fault = ToneCurveFault(ActiveWorkingCurve());
    if (fault == nullptr)
        return true;
    CWarningDialog::DisplayWarning(TranslateMessage(fault));
    return false;
}

void CQuarryview::EditToneCurvePoint(int index, float value, bool label)
{
    CToneCurveData& curve = ActiveWorkingCurve();
    int const n = curve.NumberPoints();
    // Only the rows that exist and the free row below them.
    if (index < 0 || index > n || index >= kToneCurveMaxPoints)
        return;
    // Clearing the last row's label deletes the row, then any rows above it whose labels are also
    // unset. With labels 10, -1, 50, clearing the 50 leaves only the 10. Clearing a label further
    // up just stores -1 and keeps the row.
    if (value == -1.0f && label && index == n - 1) {
        curve.RemovePoint(index);
        while (curve.NumberPoints() > 0) {
            float l = 0, v = 0;
            curve.GetPoint(curve.NumberPoints() - 1, &l, &v);
            if (l != -1.0f)
                break;
            curve.RemovePoint(curve.NumberPoints() - 1);
        }
    } else {
        float const units = static_cast<float>(curve.Units());
        // Only the upper end is clamped, so -1 can still be stored to clear a cell.
        if (value > units)
            value = units;
        if (index == n) {
            // The new row starts with its value unset, so the check below switches the curve off
            // and the edit is not applied yet.
            if (value >= 0.0f)
                curve.InsertPoint(n, value, -1.0f);
        } else {
            float l = 0, v = 0;
            curve.GetPoint(index, &l, &v);
            if (label)
                l = value;
            else
                v = value;
            curve.SetPoint(index, l, v);
        }
    }
    if (HasUnsetPoint(curve))
        curve.SetEnableColor(false);
    ToneCurveEdited(curve.EnableColor());
}

void CQuarryview::SetToneCurveUnits(int units)
{
    CToneCurveData& curve = ActiveWorkingCurve();
    int const old = curve.Units();
    if (units <= 0 || old <= 0)
        return;
    float const scale = static_cast<float>(units);
    // Points keep their proportion to the units: 50 of 100 becomes 255 * 50 / 100 = 127.5 of 255.
    for (int i = 0; i < curve.NumberPoints(); ++i) {
        float l = 0, v = 0;
        curve.GetPoint(i, &l, &v);
        // Unset (-1) stays unset in either column.
        if (l >= 0.0f)
            l = scale * l / static_cast<float>(old);
        if (v >= 0.0f)
            v = scale * v / static_cast<float>(old);
        curve.SetPoint(i, l, v);
    }
    curve.SetUnits(units);
    ToneCurveEdited(false);
}

void CQuarryview::SetToneCurveInvert(bool invert)
{
    CToneCurveData& curve = ActiveWorkingCurve();
    float const units = static_cast<float>(curve.Units());
    // Mirroring the values turns a rising curve into a falling one, which is the order
    // ToneCurveFault expects once the flag is set. At 100 units, 30 becomes 70, and a second
    // inversion brings back 30.
    for (int i = 0; i < curve.NumberPoints(); ++i) {
        float l = 0, v = 0;
        curve.GetPoint(i, &l, &v);
        if (v >= 0.0f)
            curve.SetPoint(i, l, units - v);
    }
    curve.SetInvertColor(invert);
    ToneCurveEdited(true);
}

void CQuarryview::SetToneCurveEnable(bool enable)
{
    ActiveWorkingCurve().SetEnableColor(enable);
    // Applied in both directions, since switching the curve off must reach the data set too.
    ToneCurveEdited(true);
    DataSetZoomMenu();
}

void CQuarryview::SetToneCurveType(int type)
{
    ActiveWorkingCurve().SetType(type);
    ToneCurveEdited(true);
}

// The caller's array must hold kDensityResults entries. On false, neither output has been written.
bool CQuarryview::DensityResults(SDensityResult* results, int* tool)
{
    CRoamBase* view = UIGetRoamBase();
    if (view == nullptr)
        return false;
    SDensityResult const* list = view->DensityResults();
    for (int i = 0; i < kDensityResults; ++i)
        results[i] = list[i];
    *tool = view->Tool();
    return true;
}

void CQuarryview::EnterMeasuredToneValue()
{
    if (!m_PageOnView || m_ToneCurveStoredInUse)
        return;
    SDensityResult results[kDensityResults];
    int tool = 0;
    if (!DensityResults(results, &tool) || tool != kDensityTool)
        return;
    CToneCurveData& curve = ActiveWorkingCurve();
    int found = -1;
    for (int i = 0; i < kDensityResults && found < 0; ++i)
        if (results[i].colorName && CompareStrings(results[i].colorName, curve.ColorName(), false, 0) == 0)
            found = i;
    // Without a result of the curve's own colour, only the curve named "Default" accepts another
    // one: the first named result with coverage above zero, or entry 0 if there is none.
    if (found < 0) {
        if (CompareStrings(curve.ColorName(), TranslateMessage("Default"), false, 0) != 0)
            return;
        found = 0;
        for (int i = 0; i < kDensityResults; ++i) {
            if (results[i].colorName && results[i].coverage > 0.0f) {
                found = i;
                break;
            }
        }
    }
    // Fills the first point still lacking a value, so repeated measurements work down the rows.
    // With no gap left, the points stay as they are.
    for (int i = 0; i < curve.NumberPoints(); ++i) {
        float l = 0, v = 0;
        curve.GetPoint(i, &l, &v);
        if (v < 0.0f) {
            curve.SetPoint(i, l, results[found].coverage);
            break;
        }
    }
    ToneCurveEdited(curve.EnableColor());
}

void CQuarryview::UpdateToneCurveView(bool visible)
{
    CToneCurveSet* shown = ShownToneCurveSet();
    bool const editing = !m_ToneCurveStoredInUse;
    int const count = m_ToneCurveManager->NumberToneCurves();
    int const active = shown->ActiveCurve();

    // UIUpdateToneCurveView receives these flags by position, so a slot's meaning must change on
    // both sides together.
    unsigned char state[kToneCurveViewStateSize] = {};
    state[0] = visible;
    state[1] = editing;
    // Tone curves act on 8-bit separations only: against a page of another
    // depth the palette offers no editing whose effect could not be seen.
    state[2] = DataSetFullResolution(m_StatusManager->ToneCurve) && SelectedSeparationsAre(8, 0);
    // The first and last sets are excluded: with a count of 5, only indices 1 to 3 set this flag.
    // The next slot applies the same rule to the curves within the shown set.
    state[3] = m_ToneCurveSelected > 0 && m_ToneCurveSelected < count - 1;
    state[4] = active > 0 && active < shown->NumberCurves() - 1;
    state[5] = editing && !HasUnsetPoint(shown->GetCurve(active < 0 ? 0 : active));
    state[6] = state[7] = state[8] = editing;
    state[9] = editing;
    UIUpdateToneCurveView(state, shown);
}
