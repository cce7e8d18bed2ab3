// The program's one table of command and message numbers.
#include "shell/CommandDispatch.h"

#include "platform/ui/Menu.h"
#include "views/PageListRows.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Obey tests for this number and for kSetProgress itself, ahead of the ranges and the table, so
// neither has a case in ObeyTable.
constexpr fw::CommandT kShowWarnings = 0;
constexpr fw::CommandT kSetProgress = 32527;
// Has no case in the table either: Obey finds nothing to do for it and still ends with
// UpdateControlBox, which is the whole effect. AfterKey relies on this, so a case added for 32514
// would run after keys too.
constexpr fw::CommandT kRefreshControlBox = 32514;

// A popup's, radio group's or check box's message: the new value.
int32_t ValueOf(void* param)
{
    // No parameter counts as the value 0, which the popup cases below mostly treat as no item
    // chosen.
    if (param == nullptr)
        return 0;
    int32_t v;
    // Copied bytewise, since the untyped pointer promises neither alignment nor an int32_t object.
    // Four readable bytes must stand behind it.
    std::memcpy(&v, param, sizeof v);
    return v;
}

// A field's text as an integer (digits only after optional blanks and sign).
int IntegerOf(std::string const& text)
{
    // Reads as far as the digits go and ignores the rest: "300 %" gives 300. Text without a
    // leading number, the empty text included, gives 0, so a caller cannot tell it from a typed
    // zero.
    return int(std::strtol(text.c_str(), nullptr, 10));
}

// The decimal fields of the floating windows: -1 when empty or no number.
float DecimalField(CShellWindowCalls& w, int window, int pane)
{
    // The core gets -1 in place of a value for a cleared field as well as for text such as "12x",
    // because ParseDecimal takes the whole text or nothing.
    double v = 0;
    if (!ParseDecimal(w.FieldText(window, pane), &v))
        return -1;
    return float(v);
}

} // namespace

// Rounds to one decimal: 12.34 gives "12.3" and 2 gives "2.0". The decimal sign follows the C
// locale, as it does for strtod in ParseDecimal, so text written here can be read back there.
std::string FormatDecimal1(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

// The whole text must be one number, with blanks allowed around it: " 12.5 " gives 12.5, while
// "12.5 mm" fails. On failure the caller's value is left as it was, so it can be set to a default
// beforehand.
bool ParseDecimal(std::string const& text, double* value)
{
    char const* begin = text.c_str();
    while (*begin == ' ')
        ++begin;
    // Empty or blank text ends here, before strtod, as a failure and not as zero.
    if (*begin == '\0')
        return false;
    char* end = nullptr;
    double v = std::strtod(begin, &end);
    while (end != nullptr && *end == ' ')
        ++end;
    // A failed conversion leaves end at begin, and begin is already past the blanks, so the skip
    // above cannot move end and hide the failure. The finite test is needed because strtod accepts
    // "inf" and "nan" and turns "1e999" into infinity.
    if (end == begin || *end != '\0' || !std::isfinite(v))
        return false;
    *value = v;
    return true;
}

// Tries the number in a fixed order: progress, warnings, the numbered field ranges, then the table
// with the disclosure triangles as its last resort. The result is true when the command needs no
// further handling; false tells the caller to pass it on, which can also happen after the work was
// done, as with the field ranges.
bool CCommandDispatch::Obey(fw::CommandT command, void* param)
{
    // Progress returns early and so skips the control box update that ends the other commands. The
    // parameter holds two int32_t, eight bytes in all; without one the progress is set to 0 and 0.
    if (command == kSetProgress) {
        int32_t pair[2] = {0, 0};
        if (param != nullptr)
            std::memcpy(pair, param, sizeof pair);
        m_Core.SetProgress(pair[0], pair[1]);
        return true;
    }
    bool passOn = false;
    bool handled = false;
    if (command == kShowWarnings) {
        m_Windows.ShowDeferredWarnings();
        m_Windows.InvalidateMenus();
        handled = true;
    } else if (ObeyRange(command)) {
        // The edit has been carried out, yet handled stays false and the command is passed on, so
        // Obey answers false for a numbered field.
        passOn = true;
    } else {
        handled = ObeyTable(command, param, &passOn);
        if (!handled)
            passOn = true;
    }
    // Reached for unknown commands as well as for those carried out, so the control box follows
    // whatever state the command left in the core.
    m_Core.UpdateControlBox();
    return handled && !passOn;
}

// The command number carries the index of the edited field, and the pane number follows from it.
// 66105 gives i = 5 and reads pane 105 of the tone-curve window; 66205 has the same index but
// reads pane 205 and sends 0 instead of 1 as the last argument. The text comes from the window, so
// no parameter is needed.
bool CCommandDispatch::ObeyRange(fw::CommandT command)
{
    if (command >= 66100 && command <= 66123) {
        int i = command - 66100;
        m_Core.EditToneCurvePoint(i, DecimalField(m_Windows, shellwin::kToneCurve, 100 + i), 1);
    } else if (command >= 66200 && command <= 66223) {
        int i = command - 66200;
        m_Core.EditToneCurvePoint(i, DecimalField(m_Windows, shellwin::kToneCurve, 200 + i), 0);
    } else if (command >= 90200 && command <= 90235) {
        // 36 samples, 0 to 35: command 90210 gives index 10 and pane 210. The light source's
        // commands from 94200 are laid out in the same way in their own window.
        int i = command - 90200;
        m_Core.SetSpectralDataValue(i, DecimalField(m_Windows, shellwin::kSpectral, 200 + i));
    } else if (command >= 94200 && command <= 94235) {
        int i = command - 94200;
        m_Core.SetLightSourceValue(i, DecimalField(m_Windows, shellwin::kLightSource, 200 + i));
    } else if (command == 90063) {
        m_Core.SetSpectralDataDensity(DecimalField(m_Windows, shellwin::kSpectral, 63));
    } else {
        return false;
    }
    return true;
}

// One switch for menu items, control messages and internal messages; case labels standing together
// give a menu item and its control the same action. Popup items count from 1 and the core's
// indices from 0, hence the many n - 1; a missing parameter then arrives in the core as -1. passOn
// is written only in the default case.
bool CCommandDispatch::ObeyTable(fw::CommandT command, void* param, bool* passOn)
{
    CShellCoreCalls& c = m_Core;
    CShellWindowCalls& w = m_Windows;
    // Read before the switch, for whatever command comes, so a parameter that is not null must
    // offer at least four bytes even where the case reads it as something else. The two int16_t of
    // 32509 just meet this.
    int32_t const n = ValueOf(param);
    using namespace shellwin;
    switch (command) {
    // Framework standard numbers (Quit, 10, is the application's own).
    case 1: w.ShowAboutBox(); break;
    case 3: c.SelectFilter(); break;
    case 8: w.PageSetup(); break;
    case 9:
    case 17:
    // The three numbers share one call, which gets the command itself and can tell them apart by
    // it.
    case 11295: w.Print(command); break;
    case 13: {
        // The docked navigator when the record says so, else the floating one.
        if (w.NavigatorViewExists(true))
            w.CopyNavigator(true);
        else if (w.WindowVisible(kNavigator) && w.NavigatorViewExists(false))
            w.CopyNavigator(false);
        break;
    }

    // Data exchange, tool bars and view settings.
    case 161: c.ImportColorData(); break;
    case 162: c.ImportDotGainData(); break;
    case 163: c.ImportSpectralData(); break;
    case 171: c.ExportColorData(); break;
    case 172: c.ExportDotGainData(); break;
    case 173: c.ExportSpectralData(); break;
    case 191: case 192: case 193: case 194: case 195: case 196:
        // The bars are counted from 0: 191 is bar 0 and 196 is bar 5. FindStatus uses the same
        // offset for the check marks.
        w.ToggleToolBarVisibility(command - 191);
        break;
    case 201: case 202: case 203: c.SetSeparationLayout(command - 200); break;
    case 211: c.SetRIPMode(0); break;
    case 212: c.SetRIPMode(1); break;
    case 221: c.IncrementalRefresh(); break;
    case 222: c.FullRefresh(); break;
    case 223: c.ToggleToolbarOption(); break;
    case 231: case 232: case 233: c.SetCylinderSeam(command - 230); break;

    // Tools, with their control-box twins.
    case 241: case 1104: c.SelectHandTool(); break;
    case 242: case 1141: w.InvalidateMenus(); c.SelectSelectionTool(); break;
    case 243: case 1105: c.SelectMeasurementTools(); break;
    case 245: c.SelectZoomInTool(); break;
    case 246: c.SelectZoomOutTool(); break;
    case 247: c.SelectZoomAreaTool(); break;
    case 251: case 18002: c.SelectObjectMeasurementTool1D(); break;
    case 252: case 18003: c.SelectObjectMeasurementTool2D(); break;
    case 253: case 18004: c.SelectScreenMeasurementTool(); break;
    case 254: case 18005: c.SelectScreenMeasurementToolAuto(); break;
    case 255: case 18006: c.SelectColorMeasurementTool(); break;
    case 256: case 18007: c.SelectDensityMeasurementTool(); break;
    case 257: case 18008: c.SelectBarcodeMeasurementTool(); break;
    case 258: case 18012: c.SelectSurfacePatternTool(); break;
    // The aperture is read from the field in pane 9, not from the parameter; text without a number
    // sets 0.
    case 18009: c.SetColorDensityAperture(IntegerOf(w.FieldText(kTools, 9))); break;
    case 18011: c.ToggleRoamSelectionMode(); break;

    // The control box.
    case 1101: case 5000: c.OpenInputManager(1); break;
    case 1102:
        if (n == 1)
            c.IncrementalRefresh();
        else if (n == 2)
            c.FullRefresh();
        break;
    case 1106:
        if (n == 0)
            break;
        // With the Control key the popup zooms at once instead of choosing a tool: item 1 zooms in
        // and the other items zoom out. Without it, items 1 and 2 choose the zoom-in and zoom-out
        // tools and a further item the area tool.
        if (w.ControlKeyDown()) {
            if (n == 1)
                c.ZoomIn();
            else
                c.ZoomOut();
        } else if (n == 1) {
            c.SelectZoomInTool();
        } else if (n == 2) {
            c.SelectZoomOutTool();
        } else {
            c.SelectZoomAreaTool();
        }
        break;
    case 1108: case 11321: c.ZoomActualPixels(); break;
    case 1109: case 11322: c.ZoomBestFit(); break;
    case 1110: case 11323: case 32510: c.ZoomIn(); break;
    case 1111: {
        // The zoom popup is pane 111 in both windows, and the tool bar's counts while that bar
        // shows. Item 1 is level 0, so item 3 sets level 2; item 0 means no choice and changes
        // nothing. 32513 below, in contrast, carries the level itself.
        int window = w.WindowVisible(ToolBar(2)) ? ToolBar(2) : kMain;
        int32_t level = w.ControlValue(window, 111);
        if (level > 0)
            c.SetZoomLevel(level - 1);
        break;
    }
    case 1112: case 11324: case 32511: c.ZoomOut(); break;
    case 1113: c.DownsampleAllRemaining(); break;
    case 1114: case 113110: c.ToggleRulers(); break;
    case 1115: case 113111: c.ToggleGridLines(); break;
    case 1116: case 1126: case 1136: EditField(command); break;
    case 1117: case 11325: c.RotateLeft(); break;
    case 1118: case 11326: c.RotateRight(); break;
    case 1119: case 11327: c.MirrorFlip(); break;
    case 1120: case 11311: c.ToggleShowNegative(); break;
    // No row is meant here, so job, page and separation go as -1. Case -12007 passes the row of
    // the last list click in the same places.
    case 1122: case 12000: c.OpenColorManager(0, -1, -1, -1, 1); break;
    case 1123: case 11312: c.ToggleTrapBlack(); break;
    case 1124: case 11313: c.ToggleViewBlack(); break;
    case 1125: case 11314: c.ToggleInkLimits(); break;
    case 1128: case 1138: SwatchColor(command, param); break;
    case 1129: case 113112: c.ToggleControlBox(); break;
    case 1130: case 1131: PaperColor(); break;
    case 1132: case 11319: case 32517: w.InvalidateMenus(); c.ToggleMagnifierWindow(); break;
    case 1133: case 11315: c.ToggleDotGain(); break;
    case 1135: case 11316: c.ToggleCompareSeparations(); break;
    case 1139: case 11329: case 32519: w.InvalidateMenus(); c.ToggleDuplexView(); break;
    case 1140:
        if (n >= 1 && n <= 3)
            c.SetCylinderSeam(n);
        break;
    case 1142: case 11328: c.ViewSelection(); break;
    case 1143: case 113116: c.ToggleToneCurve(); break;
    case 1144: c.ToggleColorManagement(); break;
    case 1145: case 113118: c.ToggleGamutCheck(); break;
    case 1147: case 113119: c.ToggleTrapColor(); break;

    // Job list and job operations.
    case 1312: {
        // The message number is the pane number plus 1000, here 312. The list's item counts from
        // 1, and 0, nothing selected, is ignored so that the core is not asked for input -1.
        int32_t item = w.ControlValue(kMain, 312);
        if (item > 0)
            c.SelectInput(item - 1);
        break;
    }
    case 1314: {
        int32_t item = w.ControlValue(kMain, 314);
        if (item > 0)
            c.SelectJob(item - 1, w.ControlKeyDown(), 1);
        break;
    }
    case 1316: c.DeleteJob(); break;
    case 1317: OutputJob(); break;
    case 1318: case 11332: c.FindJob(false); break;
    case 11333: c.FindJob(true); break;
    case 1319:
        if (n >= 1 && n <= 3)
            c.SortJobsBy(n);
        break;
    case 1322: SeparationColorMenu(n); break;
    case 1323: c.DeletePagesAndSeparations(); break;
    case 1324: c.OperateOnPages(EPageOperation::Merge); break;
    case 1325: c.ViewPage(); break;
    // Works on the row kept in m_Row, which 32504 and 32518 fill in; the parameter brings just the
    // menu item.
    case 1326:
        if (n == 1)
            c.SelectPageAndSeparation(m_Row.job, m_Row.page);
        // The items say what they do: every separation of the row's page,
        // or none of them.
        else if (n == 3 || n == 4)
            c.SelectPageSeparations(m_Row.job, m_Row.page, n == 3 ? 1 : 0);
        break;
    case 1327: c.ModifySeparations(); break;
    case 1335: c.ShowMultiSelectionDialog(); break;
    case 4110: c.ApproveJob(); break;
    case 4111: c.RejectJob(); break;
    case 4210:
        if (n == 1 || n == 2)
            c.ToggleThumbnails();
        break;
    case 4212: c.OperateOnPages(EPageOperation::Rotate); break;
    case 4213: c.OperateOnPages(EPageOperation::Clean); break;
    case 4214: c.OperateOnPages(EPageOperation::Knockout); break;
    case 4215: c.OperateOnPages(EPageOperation::Crop); break;
    case 10101: c.ToggleJobNotes(); break;
    case 11335: c.RemapPages(); break;
    case 11336: c.ApplyDownSampleOptions(); break;

    // Managers, options and session.
    case 4000: c.OpenOptions(0); break;
    case 14000: c.OpenFilterManager(1); break;
    case -14006: c.OpenFilterManager(2); break;
    case -5006: c.OpenInputManager(2); break;
    case -12004: c.OpenColorManager(0, -1, -1, -1, 2); break;
    case -12006: c.OpenColorManager(3, -1, -1, -1, 3); break;
    case -12007: c.OpenColorManager(w.ColorManagerRowKind(), m_Row.job, m_Row.page, m_Row.separation, 2); break;
    case 29100: c.OpenSiteManager(1); break;
    case -29106: c.OpenSiteManager(2); break;
    case 29200: c.OpenUserManager(1); break;
    case -29206: c.OpenUserManager(2); break;
    case 29500: c.OpenPageSetupManager(1); break;
    case -29505: c.OpenPageSetupManager(2); break;
    case 29600: c.ShowEventLog(1); break;
    case 29604: c.ShowEventLog(2); break;
    case -1003: c.EndPrinting(); break;
    case 11291: w.InvalidateMenus(); CloseFrontWindow(); break;
    case 11293: c.Logon(); break;
    // Toggles by what the pane shows now, with no flag kept here. FindStatus asks the same pane
    // for the check mark, so menu and window agree.
    case 113113: w.ShowPane(kMain, 100, !w.PaneVisible(kMain, 100)); break;
    case 113114: w.ShowPane(kMain, 400, !w.PaneVisible(kMain, 400)); break;
    case 113115: w.ToggleFullScreen(); break;
    case 113211: c.ToggleSquarePixels(); break;

    // The dot-gain window.
    case 6000: c.ToggleDotGainWindow(); break;
    case 32516: w.InvalidateMenus(); c.ToggleDotGainWindow(); break;
    case 6010: c.SelectDotGainSet(n - 1); break;
    case 6020: c.DeleteDotGainSet(); break;
    case 6041: c.NewDotGainColor(n - 1); break;
    case 6042: c.DeleteDotGainColor(); break;
    case 6043: c.SetDotGainValid(n != 0 ? 1 : 0); break;
    case 6061: {
        int32_t p = w.ControlValue(kDotGain, 64);
        // The slider's position becomes a value from 0 to 4: position 50 with a maximum of 200
        // gives 4 * 50 / 200 = 1. A maximum of 0 gives 0 instead of a division by zero. The second
        // value, which belongs to slider 62, goes as -1, and 6064 sends -1 for both when just the
        // popup's choice changes.
        float v = float(w.ControlValue(kDotGain, 61)), m = float(w.ControlMaxValue(kDotGain, 61));
        c.SetDotGainValues(m != 0 ? 4 * v / m : 0, -1, p == 1);
        break;
    }
    case 6062: {
        int32_t p = w.ControlValue(kDotGain, 64);
        // The same slider arithmetic without the factor 4: position 50 of 200 gives 0.25, and here
        // the first value goes as -1.
        float v = float(w.ControlValue(kDotGain, 62)), m = float(w.ControlMaxValue(kDotGain, 62));
        c.SetDotGainValues(-1, m != 0 ? v / m : 0, p == 1);
        break;
    }
    // The flag is the reverse of the control's value: 0 passes true. The commit cases 6663, 9069
    // and 9463 follow the same rule.
    case 6063: c.ApplyDotGainSet(n == 0); break;
    case 6064: c.SetDotGainValues(-1, -1, n == 1); break;

    // The duplex and selection windows.
    case 6301: c.ToggleDuplexSide(); break;
    case 6302: {
        // The opacity is the slider's share of its maximum, 0 to 1; a maximum of 0 gives opacity
        // 0.
        float m = float(w.ControlMaxValue(kDuplex, 2));
        c.SetDuplexOpacity(m != 0 ? float(w.ControlValue(kDuplex, 2)) / m : 0);
        break;
    }
    case 6303: c.SetDuplexFlip(n == 1 ? 1 : 5); break;
    case 6400: c.ToggleSelectionWindow(); break;
    case 6410: c.SelectCropSelectionSet(n - 1); break;
    case 6411: c.SelectCropSelection(n - 1); break;
    case 6420: c.DeleteCropSelectionSet(); break;
    case 6421: c.DeleteCurrentSelection(); break;
    case 6423:
        if (n != 0)
            c.SelectSelectionTool();
        else
            c.SelectHandTool();
        break;
    case 32520: w.InvalidateMenus(); c.ShowSelectionWindow(false); break;
    case 32580:
    case 32583: case 32584: case 32585: case 32586: w.SelectionWindowMessage(command, param); break;

    // The tone-curve window.
    case 6600: c.ToggleToneCurveWindow(); break;
    case 32521: w.InvalidateMenus(); c.ToggleToneCurveWindow(); break;
    case 6610: c.SelectToneCurveSet(n - 1); break;
    case 6620: c.DeleteToneCurveSet(); break;
    case 6641: c.NewToneCurveColor(n - 1); break;
    case 6642: c.DeleteToneCurveColor(); break;
    case 6643: c.SetToneCurveOption1(n != 0); break;
    case 6661: c.SetToneCurveUnits(n == 1 ? 100 : 255); break;
    case 6662: c.SetToneCurveOption2(n != 0); break;
    case 6663: c.CommitToneCurveSet(n == 0); break;
    case 6664: c.SetToneCurveMode(n != 1 ? 1 : 0); break;

    // The spectral and light-source windows.
    case 9000: c.ToggleSpectralDataWindow(); break;
    case 32529: w.InvalidateMenus(); c.ToggleSpectralDataWindow(); break;
    case 9010: c.SelectSpectralDataSet(n - 1); break;
    case 9020: c.DeleteSpectralDataSet(); break;
    case 9041: c.CopySpectralDataColor(n - 1); break;
    case 9042: c.DeleteSpectralDataColor(); break;
    case 9043: c.SetSpectralDataValid(n != 0 ? 1 : 0); break;
    case 9061: c.SelectSpectralDevice(n - 1); break;
    case 9062:
        // Both Control and Shift must be down for the emissive measurement; one of them alone
        // still measures reflective.
        if (w.ControlKeyDown() && w.ShiftKeyDown())
            c.MeasureEmissiveSpectrum();
        else
            c.MeasureReflectiveSpectrum();
        break;
    case 9066: c.MeasureSpectrumAverage(); break;
    case 9069: c.CommitSpectralDataSet(n == 0); break;
    case 9400: c.ToggleLightSourceWindow(); break;
    case 32530: w.InvalidateMenus(); c.ToggleLightSourceWindow(); break;
    case 9410: c.SelectLightSourceSet(n - 1); break;
    case 9420: c.DeleteLightSourceSet(); break;
    case 9463: c.CommitLightSourceSet(n == 0); break;
    case 9464: c.SelectColorDevice(n - 1); break;
    case 9465: c.MeasureLightSource(); break;

    // Internal messages.
    case 32500: c.BuildJobInfoText(); break;
    case 32501: c.ShowInputTitle(0, 1); break;
    case 32502:
        c.ShowInputTitle(0, 0);
        // The cursor is stepped on only when it is already the busy one, so this message does not
        // start it.
        if (w.BusyCursorOn())
            w.StepBusyCursor();
        break;
    case 32503: {
        int width = 0, height = 0;
        // The core keeps its former view size when there is no roam view to ask; the tool bar and
        // the menus are brought up to date in either case.
        if (w.RoamViewSize(&width, &height))
            c.SetViewSize(width, height);
        w.ArrangeDropToolBar();
        w.InvalidateMenus();
        break;
    }
    case 32504:
    case 32518: {
        // The lists' click record: which list, then the row and the click.
        auto const* click = static_cast<SPageListClick const*>(param);
        // The row is stored before the menu opens because the commands that act on it later, 1322,
        // 1326 and -12007, do not carry it. A null click leaves the former row in place, and the
        // menu is still shown.
        if (click != nullptr) {
            m_Row.job = click->job;
            m_Row.page = click->page;
            m_Row.separation = click->sep;
        }
        if (command == 32504)
            w.ShowSeparationRowMenu(click);
        else
            w.ShowPageRowMenu(click);
        break;
    }
    case 32508: case 11318: w.InvalidateMenus(); c.ToggleNavigatorWindow(); break;
    case 32509: {
        int16_t point[2] = {0, 0}; // vertical, then horizontal
        if (param != nullptr)
            std::memcpy(point, param, sizeof point);
        // QPoint takes the horizontal part first, so the two numbers change places, and 16 is
        // added to the vertical one: a point of {100, 40} moves the window to (40, 116). The move
        // comes before the toggle, so a window that was hidden is in place when it appears.
        w.MoveWindowTo(kNavigator, QPoint(point[1], point[0] + 16));
        c.ToggleNavigatorWindow();
        break;
    }
    case 32512: c.InvalidateThumbnails(); break;
    case 32513: c.SetZoomLevel(n); break;
    case 32515: w.InvalidateMenus(); c.CloseMeasurementTools(); break;
    case 32522:
        // Toggling would hide a window that already shows, so this message acts only while it is
        // hidden; 32523 toggles in either case.
        if (!w.WindowVisible(kSeparations))
            c.ToggleSeparationsWindow();
        break;
    case 32523: c.ToggleSeparationsWindow(); break;
    case 32524: {
        // The parameter is three int32_t in the order job, page, separation, twelve bytes in all.
        // Without one the call gets 0 for each.
        int32_t row[3] = {0, 0, 0};
        if (param != nullptr)
            std::memcpy(row, param, sizeof row);
        c.ToggleSeparationOpaqueInk(row[0], row[1], row[2]);
        break;
    }
    case 32525: c.RefreshSeparationOrder(); break;
    case 32526: c.BeginProgress(); break;
    case 32528: c.EndProgress(); break;
    case 32531: c.UpdateTrafficLights(); break;

    // The triangles' messages have their own switch in DisclosePanel. A number unknown there too
    // is passed on and makes Obey answer false.
    default:
        if (DisclosePanel(command, param))
            break;
        *passOn = true;
        return false;
    }
    return true;
}

// The three fields exist twice, in a tool bar and in the main window, under the same pane number.
// The text is read from the one that sent the message, given to the core and then copied to the
// other. Command 1116 means pane 116 and tool bar 3; 1126 and 1136 mean panes 126 and 136 and tool
// bar 5.
void CCommandDispatch::EditField(fw::CommandT command)
{
    int const pane = command - 1000;
    int const toolBar = shellwin::ToolBar(command == 1116 ? 3 : 5);
    int const sender = m_Windows.FieldSender(pane);
    // A sender that is not the tool bar counts as the main window, so an unknown sender still
    // gives a valid pair of fields.
    int const from = sender == toolBar ? toolBar : shellwin::kMain;
    int const twin = from == shellwin::kMain ? toolBar : shellwin::kMain;
    if (command == 1126)
        m_Core.SetMaxInkLimit(IntegerOf(m_Windows.FieldText(from, pane)));
    else if (command == 1136)
        m_Core.SetMinInkLimit(IntegerOf(m_Windows.FieldText(from, pane)));
    else {
        double size = 0;
        // Text that is no number leaves the core's grid size alone; the field keeps it, and the
        // copy at the end still takes it to the twin.
        if (ParseDecimal(m_Windows.FieldText(from, pane), &size)) {
            m_Core.SetGridSize(float(size));
            // The core may keep another size than the one asked for, so it is read back. Both
            // sides are compared as float, since a double such as 0.1 would differ from its float
            // by rounding alone. The field is rewritten only on a real difference: a typed "2"
            // stays "2" and does not become "2.0".
            float stored = m_Core.GridSize();
            if (stored != float(size))
                m_Windows.SetFieldText(from, pane, FormatDecimal1(stored));
        }
    }
    // Comes last so that the twin gets the corrected text and not the typed one.
    m_Windows.SetFieldText(twin, pane, m_Windows.FieldText(from, pane));
}

// The colour comes in the parameter, so unlike EditField this needs no sender: the swatches of
// tool bar 5 and the main window are both set, pane 128 for the maximum and 138 for the minimum.
// The parameter must hold a whole fw::RGBColor.
void CCommandDispatch::SwatchColor(fw::CommandT command, void* param)
{
    fw::RGBColor color;
    if (param != nullptr)
        std::memcpy(&color, param, sizeof color);
    int const pane = command - 1000;
    if (command == 1128)
        m_Core.SetMaxInkLimitColor(color);
    else
        m_Core.SetMinInkLimitColor(color);
    m_Windows.SetSwatchColor(shellwin::ToolBar(5), pane, color);
    m_Windows.SetSwatchColor(shellwin::kMain, pane, color);
}

// Takes the choice from the button's current item, not from the message. Tool bar 4 is asked while
// it shows, otherwise the main window, and the marks and the redraw go to that same window.
void CCommandDispatch::PaperColor()
{
    int const window = m_Windows.WindowVisible(shellwin::ToolBar(4)) ? shellwin::ToolBar(4) : shellwin::kMain;
    int const pane = 130;
    int32_t const item = m_Windows.ControlValue(window, pane);
    // Asked first, because submenu items are numbered from 1 as well: without this test the first
    // colour of the submenu would open the colour picker.
    if (m_Windows.SubmenuItemState(window, pane, item)) {
        m_Core.SelectPaperColorFromSubset(item - 1);
        m_Windows.SetSubmenuMarks(window, pane, 1);
    } else if (item == 1) {
        fw::RGBColor chosen;
        // The picker starts from the button's present colour. When it is cancelled the core's
        // paper colour is not touched and just the submenu marks are set anew.
        if (m_Windows.PickColor("Choose the Paper Color:", m_Windows.ButtonColor(window, pane), &chosen)) {
            m_Core.SetPaperColor(chosen);
            m_Windows.SetSubmenuMarks(window, pane, -1);
        } else {
            m_Windows.SetSubmenuMarks(window, pane, 0);
        }
    } else {
        // The listed colours begin at item 4: item 4 gives index 0 and item 6 gives index 2.
        m_Core.SelectPaperColor(item - 4);
        m_Windows.SetSubmenuMarks(window, pane, 1);
    }
    m_Windows.RefreshPane(window, pane);
}

void CCommandDispatch::OutputJob()
{
    int const pane = 3112;
    // A hidden popup counts as item 1, the plain output with mode 0, so an item left over in it
    // has no effect. Item 2 gives mode 1; from item 3 on the mode is 2 and the item's text goes
    // along to name the choice.
    int32_t const item = m_Windows.PaneVisible(shellwin::kMain, pane) ? m_Windows.ControlValue(shellwin::kMain, pane) : 1;
    if (item == 2)
        m_Core.OutputJob(1, std::string());
    else if (item > 2)
        m_Core.OutputJob(2, m_Windows.MenuItemText(shellwin::kMain, pane, item));
    else
        m_Core.OutputJob(0, std::string());
    m_Windows.RefreshPane(shellwin::kMain, pane);
}

// Acts on the row of the last list click, apart from item 5, which works on the selected colorants
// and needs no row.
void CCommandDispatch::SeparationColorMenu(int item)
{
    int32_t const job = m_Row.job, page = m_Row.page, sep = m_Row.separation;
    struct {
        int32_t job, page, separation;
    } const r{job, page, sep};
    switch (item) {
    case 1:
    // The item number doubles as the first argument, so the two items open the manager with 1 and
    // 2.
    case 2: m_Core.OpenColorManager(item, r.job, r.page, r.separation, 1); break;
    case 3: m_Core.ToggleSeparationOpaqueInk(r.job, r.page, r.separation); break;
    case 4: m_Core.MarkColorantMissing(r.job, r.page, r.separation); break;
    case 5: m_Core.MarkSelectedColorantsMissing(); break;
    default:
        // The colours begin at item 7, which gives index 0; item 9 gives index 2. Lower numbers
        // without a case of their own, such as 6 or 0, do nothing.
        if (item >= 7)
            m_Core.SetSeparationColor(item - 7, r.job, r.page, r.separation);
        break;
    }
}

// The front window is an open one, so the core's toggle calls close it here. Going through the
// core, as the menu commands do, keeps its record in step with the window. FindStatus lists the
// same windows for 11291, so a window added here belongs there too.
void CCommandDispatch::CloseFrontWindow()
{
    using namespace shellwin;
    int const front = m_Windows.FrontWindow();
    switch (front) {
    case kTools: m_Core.CloseMeasurementTools(); break;
    case kDuplex: m_Core.ToggleDuplexView(); break;
    case kDotGain: m_Core.ToggleDotGainWindow(); break;
    case kToneCurve: m_Core.ToggleToneCurveWindow(); break;
    case kSpectral: m_Core.ToggleSpectralDataWindow(); break;
    case kLightSource: m_Core.ToggleLightSourceWindow(); break;
    case kMagnifier: m_Core.ToggleMagnifierWindow(); break;
    case kNavigator: m_Core.ToggleNavigatorWindow(); break;
    case kSeparations: m_Core.ToggleSeparationsWindow(); break;
    case kSelection: m_Core.ToggleSelectionWindow(); break;
    default:
        // Tool bar numbers lie 100 apart, so the remainder keeps out numbers that fall between two
        // bars. Other windows in front are left open.
        if (front >= ToolBar(0) && front <= ToolBar(5) && (front - kToolBar0) % 100 == 0)
            m_Windows.CloseToolBarWindow(front);
        break;
    }
}

// Answers true for a triangle's number even when the panel is already as wanted, and false only
// for a number that is no triangle's. The work runs in order: fix what moves with the bottom edge,
// show or hide the panel, resize the window by its height, then set the triangle to match.
bool CCommandDispatch::DisclosePanel(fw::CommandT command, void* param)
{
    using namespace shellwin;
    int window = 0;
    int row = 0; // 0: the first panel, 1: the second, 2: the third
    switch (command) {
    case 6030: window = kDotGain; row = 0; break;
    case 6051: window = kDotGain; row = 1; break;
    case 6071: window = kDotGain; row = 2; break;
    case 6430: window = kSelection; row = 0; break;
    case 6630: window = kToneCurve; row = 0; break;
    case 6651: window = kToneCurve; row = 1; break;
    case 6671: window = kToneCurve; row = 2; break;
    case 9030: window = kSpectral; row = 0; break;
    case 9051: window = kSpectral; row = 1; break;
    case 9071: window = kSpectral; row = 2; break;
    case 9451: window = kLightSource; row = 1; break;
    case 9471: window = kLightSource; row = 2; break;
    default: return false;
    }
    static int const kPanels[3] = {40, 60, 80};
    // The selection window's panel is its last pane: nothing below it moves.
    if (window != kSelection) {
        // Panes below the panel move with the bottom edge; those above stay.
        static bool const kBound[3][3] = {{true, true, true}, {false, true, true}, {false, false, false}};
        // The row picks the settings: opening the second panel (row 1) leaves pane 50 in place and
        // binds 60 and 70 to the bottom edge. This must precede the resizing below, which moves
        // the bound panes.
        static int const kParts[3] = {50, 60, 70};
        for (int i = 0; i < 3; ++i)
            m_Windows.SetBottomBound(window, kParts[i], kBound[row][i]);
    }
    int const panel = kPanels[row];
    // The triangle that sends the command (pane 30, 51 or 71).
    int const triangle = command % 100;
    bool const visible = m_Windows.PaneVisible(window, panel);
    // A triangle's message carries its value, open or closed, and a press is
    // heard twice (the framework's and the triangle's own broadcast): the
    // panel follows the value, so the second message finds it done. Without
    // a value (the program's own command) the panel toggles.
    bool show = param != nullptr ? ValueOf(param) != 0 : !visible;
    // The spectral and light-source panels show only with the main window.
    if (show && (window == kSpectral || window == kLightSource) && !m_Windows.WindowVisible(kMain))
        show = false;
    if (show != visible) {
        // One height serves both directions: a panel of 120 makes the window 120 taller when it
        // opens and 120 shorter when it closes. The comparison above keeps a repeated message from
        // resizing the window twice.
        int const height = m_Windows.PaneHeight(window, panel);
        m_Windows.ShowPane(window, panel, show);
        m_Windows.ResizeWindowBy(window, show ? height : -height);
        // The operator's choice is kept for the next start.
        if (param != nullptr)
            m_Windows.KeepPanels(window);
    }
    // The triangle shows its panel as it is now (closed when it could not
    // open). Its own message comes back here and finds nothing to do.
    int32_t const shown = show ? 1 : 0;
    if (m_Windows.ControlValue(window, triangle) != shown)
        m_Windows.SetControlValue(window, triangle, shown);
    return true;
}

// Describes a menu item from three sources: the core's flag record, the windows themselves and,
// for the cylinder seam, the core directly. A command not listed gives false and leaves status
// untouched.
bool CCommandDispatch::FindStatus(fw::CommandT command, SCommandStates const& states, fw::CommandStatus& status)
{
    unsigned char const* f = states.flags;
    // Only the value 1 counts as on; another nonzero byte reads as off.
    auto on = [f](int k) { return f[k] == 1; };
    auto plain = [&](bool enabled) {
        status.enabled = enabled;
        status.usesMark = false;
        status.mark = fw::kNoMark;
    };
    // usesMark stays true for an unchecked item too, with kNoMark as its mark, which sets it apart
    // from a plain item that uses no marks.
    auto marked = [&](bool enabled, char32_t mark, bool checked) {
        status.enabled = enabled;
        status.usesMark = true;
        status.mark = checked ? mark : fw::kNoMark;
    };
    // The arguments are positions in the flag record: first the one that enables the item, then
    // the one that marks it. The check mark serves options switched on and off, the diamond items
    // chosen from a group, such as the layouts 201 to 203.
    auto check = [&](int e, int c) { marked(on(e), fw::kCheckMark, on(c)); };
    auto diamond = [&](int e, int c) { marked(on(e), fw::kDiamondMark, on(c)); };
    // True from version 0x1000 upward; filter selection and printing are disabled below it.
    bool const system10 = m_Windows.SystemVersion() > 0x0FFF;
    using namespace shellwin;
    switch (command) {
    case 3: plain(on(0) && system10); break;
    case 8: case 9: case 17: case 11295: plain(on(1) && system10); break;
    case 13: {
        // Flag 100 chooses between the docked and the floating navigator. The item needs flag 3 as
        // well as a view that exists, so it is not offered with nothing to copy.
        bool ready = on(100) ? m_Windows.NavigatorViewExists(true)
                             : m_Windows.WindowVisible(kNavigator) && m_Windows.NavigatorViewExists(false);
        plain(on(3) && ready);
        break;
    }
    case 161: case 162: case 163: plain(on(84)); break;
    case 171: case 172: case 173: plain(on(85)); break;
    case 191: case 192: case 193: case 194: case 195: case 196:
        marked(true, fw::kCheckMark, m_Windows.ToolBarShownInStore(command - 191));
        break;
    // The offset from the first number selects both flags: 202 is enabled by flag 16 and marked by
    // flag 98.
    case 201: case 202: case 203: diamond(15 + (command - 201), 97 + (command - 201)); break;
    case 211: case 212: diamond(40 + (command - 211), 108 + (command - 211)); break;
    case 221: plain(on(35)); break;
    case 222: plain(on(34)); break;
    case 223: check(36, 107); break;
    case 231: case 232: case 233: {
        // The seam mode of the page on view: none without a page.
        // The record holds the separation count where the seam mode would be;
        // the seam comes from the core, and only with a page on view.
        int32_t seam = on(4) ? m_Core.CylinderSeam() : 0;
        marked(seam != 0, fw::kDiamondMark, seam == command - 230);
        break;
    }
    case 241: case 242: diamond(63 + (command - 241), 110 + (command - 241)); break;
    case 243: plain(on(65)); break;
    // The three zoom tools share the enabling flag 76 but have marks of their own, 121 to 123.
    case 245: case 246: case 247: diamond(76, 121 + (command - 245)); break;
    case 251: case 252: case 253: case 254: case 255: case 256:
        diamond(66 + (command - 251), 113 + (command - 251));
        break;
    // Kept out of the run above because the enabling flags change places here: 257 uses 73 and 258
    // uses 72, while their marks go on in order.
    case 257: diamond(73, 119); break;
    case 258: diamond(72, 120); break;
    case 4000: plain(on(42)); break;
    case 5000: plain(on(32)); break;
    // The palettes' items are checked while their windows show.
    case 6000: marked(on(43), fw::kCheckMark, m_Windows.WindowVisible(kDotGain)); break;
    case 6400: plain(on(39)); break;
    case 6600: marked(on(44), fw::kCheckMark, m_Windows.WindowVisible(kToneCurve)); break;
    case 9000: case 9400: plain(true); break;
    case 11291: {
        int front = m_Windows.FrontWindow();
        bool floating = front == kTools || front == kDuplex || front == kDotGain || front == kToneCurve ||
                        front == kMagnifier || front == kNavigator || front == kSeparations ||
                        front == kSelection || front == kSpectral || front == kLightSource ||
                        (front >= ToolBar(0) && front <= ToolBar(5) && front % 100 == 0);
        plain(on(2) && floating);
        break;
    }
    case 11293: plain(true); break;
    case 11311: check(4, 86); break;
    case 11312: check(5, 87); break;
    case 11313: check(7, 89); break;
    case 11314: check(8, 90); break;
    case 11315: check(9, 91); break;
    case 11316: check(11, 93); break;
    case 11318: check(18, 100); break;
    case 11319: check(19, 101); break;
    case 11321: check(23, 105); break;
    case 11322: check(24, 106); break;
    case 11323: plain(on(25)); break;
    case 11324: plain(on(26)); break;
    // Flags 29, 30 and 31 enable rotate left, rotate right and mirror, in that order.
    case 11325: case 11326: case 11327: plain(on(29 + (command - 11325))); break;
    case 11328: check(12, 94); break;
    case 11329: check(13, 95); break;
    case 11332: case 11333: plain(on(37)); break;
    case 11335: plain(on(38)); break;
    case 11336: plain(on(45)); break;
    case 12000: plain(on(46)); break;
    case 14000: plain(on(33)); break;
    case 29100: plain(on(48)); break;
    case 29200: plain(on(47)); break;
    case 29500: plain(on(49)); break;
    case 29600: plain(on(50)); break;
    case 113110: case 113111: case 113112: check(20 + (command - 113110), 102 + (command - 113110)); break;
    case 113113: marked(true, fw::kCheckMark, m_Windows.PaneVisible(kMain, 100)); break;
    case 113114: marked(true, fw::kCheckMark, m_Windows.PaneVisible(kMain, 400)); break;
    case 113115: plain(true); break;
    case 113116: check(10, 92); break;
    case 113118: check(80, 125); break;
    case 113119: check(6, 88); break;
    case 113211: check(14, 96); break;
    // The separations window's own menu item: always there, marked while
    // the window shows.
    case kSeparations: marked(true, fw::kCheckMark, m_Windows.WindowVisible(kSeparations)); break;
    default: return false;
    }
    return true;
}

// Answers true when the key is used up. The tests run in order, and a key that meets none of them,
// such as Escape outside full screen, goes back to the caller with false.
bool CCommandDispatch::HandleKey(fw::KeyEvent const& key)
{
    bool const shift = (key.modifiers & fw::kShiftKey) != 0;
    bool const command = (key.modifiers & fw::kCmdKey) != 0;
    // The character alone would not do, since in Mac character codes the Clear key shares it with
    // Escape; the key code tells them apart.
    if (key.charCode == fw::char_Escape && key.keyCode == fw::vkey_Escape && m_Windows.InFullScreen()) {
        m_Windows.ToggleFullScreen();
        return true;
    }
    int const fkey = fw::FunctionKeyNumber(key);
    if (fkey >= 1 && fkey <= 15) {
        // Shift adds 15 and Command adds 30, so the combinations do not overlap: F3 is 3, Shift-F3
        // is 18, Command-F3 is 33 and both together give 48. The numbers run from 1 to 60.
        m_Core.GoToSelection(fkey + (shift ? 15 : 0) + (command ? 30 : 0));
        return true;
    }
    if (key.charCode == fw::char_Enter || key.charCode == fw::char_Return) {
        m_Core.AddDensityToToneCurve();
        return true;
    }
    if (key.charCode == fw::char_LeftArrow || key.charCode == fw::char_RightArrow) {
        using shellwin::kDotGain;
        // The arrows move the dot-gain window's first slider by one step, and only while it can be
        // seen and used. The new value is not limited here.
        if (m_Windows.WindowVisible(kDotGain) && m_Windows.PaneVisible(kDotGain, 61) &&
            m_Windows.PaneEnabled(kDotGain, 61)) {
            int32_t v = m_Windows.ControlValue(kDotGain, 61);
            m_Windows.SetControlValue(kDotGain, 61, key.charCode == fw::char_LeftArrow ? v - 1 : v + 1);
        }
        // The arrow keys are used up even when the slider did not move, so they do not travel on
        // to another handler.
        return true;
    }
    if (key.charCode == ' ') {
        m_Core.SelectHandTool();
        return true;
    }
    return false;
}

// To be called once a key has been dealt with: the key may have changed tools, selection or
// values, and both the menus and the control box show these. HandleKey calls the core without
// going through Obey, so the update at Obey's end has to be brought about here.
void CCommandDispatch::AfterKey()
{
    m_Windows.InvalidateMenus();
    Obey(kRefreshControlBox, nullptr);
}
