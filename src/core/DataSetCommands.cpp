// The commands of the data-set windows, by the numbers their controls send.
#include "core/Quarryview.h"


bool CQuarryview::HandleDataSetCommand(int command, double value, double maximum, bool shiftControl)
{
    int const item = static_cast<int>(value);   // a pop-up's 1-based item
    bool const on = value != 0.0;               // a check box's new state
    // Tone-curve point fields: the label column, then the value column.
    if (command >= 66100 && command < 66100 + kToneCurveMaxPoints) {
        EditToneCurvePoint(command - 66100, static_cast<float>(value), true);
        return true;
    }
    if (command >= 66200 && command < 66200 + kToneCurveMaxPoints) {
        EditToneCurvePoint(command - 66200, static_cast<float>(value), false);
        return true;
    }
    switch (command) {
    // Edit check boxes: ticking begins editing.
    case 9069: CommitSpectralDataSet(!on); return true;
    case 9463: CommitLightSourceSet(!on); return true;
    case 6063: CommitDotGainSet(!on); return true;
    case 6663: CommitToneCurveSet(!on); return true;
    // Set pop-ups and buttons.
    case 9010: SelectSpectralDataSet(item - 1); return true;
    case 9410: SelectLightSourceSet(item - 1); return true;
    case 6010: SelectDotGainSet(item - 1); return true;
    case 6610: SelectToneCurveSet(item - 1); return true;
    case 9020: DeleteSpectralDataSet(); return true;
    case 9420: DeleteLightSourceSet(); return true;
    case 6020: DeleteDotGainSet(); return true;
    case 6620: DeleteToneCurveSet(); return true;
    case 9041: SelectSpectralDataColor(item - 1); return true;
    case 6041: SelectDotGainColor(item - 1); return true;
    case 6641: SelectToneCurveColor(item - 1); return true;
    case 9042: DeleteSpectralDataColor(); return true;
    case 6042: DeleteDotGainColor(); return true;
    case 6642: DeleteToneCurveColor(); return true;
    case 9000: ToggleSpectralDataWindow(); return true;
    case 9400: ToggleLightSourceWindow(); return true;
    case 6000: ToggleDotGainWindow(); return true;
    case 6600: ToggleToneCurveWindow(); return true;
    case 11315: ToggleDotGain(); return true;
    // The tone-curve display: 11316 beside the dot gain's 11315; 113116 is
    // the number some menu definitions carry for it.
    case 11316:
    case 113116: ToggleToneCurve(); return true;
    // Entry values.
    case 9043: SetSpectralDataValid(on ? 1 : 0); return true;
    case 90063: SetSpectralDataGainLabel(value); return true;
    case 6043: SetDotGainValid(on ? 1 : 0); return true;
    case 6061:
        if (maximum > 0.0)
            SetDotGainValues(static_cast<float>(value * 4.0 / maximum), -1.0f, -1);
        return true;
    case 6062:
        if (maximum > 0.0)
            SetDotGainValues(-1.0f, static_cast<float>(value / maximum), -1);
        return true;
    case 6064: SetDotGainValues(-1.0f, -1.0f, item == 1 ? 1 : 0); return true;
    // Tone curves.
    case 6661: SetToneCurveUnits(item == 1 ? 100 : 255); return true;
    case 6662: SetToneCurveInvert(on); return true;
    case 6643: SetToneCurveEnable(on); return true;
    case 6664: SetToneCurveType(item == 1 ? 0 : 1); return true;
    // XML exchange.
    case 161: ImportColorData(); return true;
    case 162: ImportDotGainData(); return true;
    case 163: ImportSpectralData(); return true;
    case 171: ExportColorData(); return true;
    case 172: ExportDotGainData(); return true;
    case 173: ExportSpectralData(); return true;
    // Measuring devices.
    case 9061: SelectSpectralDevice(item - 1); return true;
    case 9062:
        if (shiftControl)
            MeasureEmissiveSpectrum();
        else
            MeasureReflectiveSpectrum();
        return true;
    case 9066: MeasureDotGain(); return true;
    case 9465: MeasureLightSource(); return true;
    default: return false;
    }
}
