// The data-set windows: dot gain, tone curve, spectral data, light source.
#include "shell/DataSetViewHooks.h"

#include "controls/ColorPanes.h"
#include "controls/TextFields.h"
#include "controls/TrafficLights.h"
#include "core/Quarryview.h"
#include "database/DotGain.h"
#include "database/Status.h"
#include "database/ToneCurve.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "measure/device/Scanner.h"
#include "measure/spectral/SpectralData.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"
#include "shell/DataSetHooks.h"
#include "shell/QuarryviewUI.h"
#include "viewmodel/RoamManager.h"
#include "views/CurveViews.h"

#include <QGraphicsOpacityEffect>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace datasetviews {

namespace {

constexpr int kMostEntries = 32;

template <class T>
T* Pane(QWidget* window, fw::PaneIDT id)
{
    return fw::GetPane<T>(window, id);
}

// Works through the base pane class, so one call serves check boxes, sliders and popups alike.
void SetEnabled(QWidget* window, fw::PaneIDT id, bool enabled)
{
    fw::Pane* p = Pane<fw::Pane>(window, id);
    enabled ? p->Enable() : p->Disable();
}

// A value control of a palette with a note: a greyed control tells why in
// its help tag. A slider is drawn faded besides, since the window system's
// disabled slider hardly differs from a live one.
void SetValueControl(QWidget* window, fw::PaneIDT id, bool enabled, std::string const& note)
{
    SetEnabled(window, id, enabled);
    QWidget* w = Pane<fw::Pane>(window, id)->Widget();
    // An enabled control gets an empty tip, which removes the note left from when it was greyed.
    w->setToolTip(enabled ? QString() : QString::fromStdString(note));
    if (dynamic_cast<fw::Slider*>(w) != nullptr) {
        if (enabled) {
            // Qt deletes the installed effect when it is replaced by null, so nothing else has to
            // free it.
            w->setGraphicsEffect(nullptr);
        } else if (w->graphicsEffect() == nullptr) {
            // Made only if the slider has no effect yet, so repeated updates while it is greyed
            // keep the same one. The widget takes ownership of it.
            auto* faded = new QGraphicsOpacityEffect(w);
            faded->setOpacity(0.35);
            w->setGraphicsEffect(faded);
        }
    }
}

// A greyed number field shows its text grey on the window's colour: with
// the text traits' colours in every state it would look as live as an
// editable one. The free row's In field is greyed only until the pointer
// reaches it (its read-out then hands it over): while the points are
// editable it looks live (looksLive).
void GreyWhenDisabled(QWidget* field, bool looksLive = false)
{
    // Only the Disabled colours are written, and they are derived from the Active ones, which stay
    // untouched. A field can therefore change between the live and the grey look any number of
    // times.
    QPalette palette = field->palette();
    QColor const grey = looksLive ? palette.color(QPalette::Active, QPalette::Text) : QColor(150, 150, 150);
    QColor const back = palette.color(QPalette::Active, looksLive ? QPalette::Base : QPalette::Window);
    // When both colours are already right the palette is not set again; the windows are updated
    // often with nothing changed in most fields.
    if (palette.color(QPalette::Disabled, QPalette::Text) == grey &&
        palette.color(QPalette::Disabled, QPalette::Base) == back)
        return;
    palette.setColor(QPalette::Disabled, QPalette::Text, grey);
    palette.setColor(QPalette::Disabled, QPalette::Base, back);
    field->setPalette(palette);
}

// The text is set only when it differs, while the tool tip is set every time. An empty note clears
// both.
void SetNote(QWidget* window, std::string const& note)
{
    auto* text = Pane<fw::StaticText>(window, kNotePane);
    if (text->GetText() != note)
        text->SetText(note);
    text->Widget()->setToolTip(QString::fromStdString(note));
}

// The value is set in silence, so showing the core's state is not taken for a click by the
// operator.
void SetCheckBox(QWidget* window, fw::PaneIDT id, bool on)
{
    auto* box = Pane<fw::Control>(window, id);
    fw::StopBroadcastingScope quiet(*box);
    box->SetValue(on ? 1 : 0);
}

// The value is an item number counted from 1, and it is passed on unchecked.
void SetPopupValue(QWidget* window, fw::PaneIDT id, int value)
{
    auto* popup = Pane<fw::PopupMenu>(window, id);
    fw::StopBroadcastingScope quiet(*popup);
    popup->SetValue(value);
}

// The windows' own buttons.
void Toggle(QWidget* window, fw::PaneIDT id, bool on, bool enabled)
{
    datasets::SetToggleButton(window, id, 30000, 30001, 30002, 30003, 30004, 30005, on, enabled);
}

// The three icons are numbered in a row as normal, pushed and disabled: 30002 to 30004 by default,
// or 30011 to 30013 when first is 30011.
void Button(QWidget* window, fw::PaneIDT id, bool enabled, int first = 30002)
{
    datasets::SetIconButton(window, id, first, first + 1, first + 2, enabled);
}

// Qt's keyboard focus or being the framework's current target is enough to count, so that
// SetPairedValue does not hide or disable a field in use.
bool Focused(QWidget* field)
{
    return field->hasFocus() || fw::Commander::GetTarget() == dynamic_cast<fw::Commander*>(field);
}

// raise() changes the stacking order only; it does not itself ask for the keyboard focus.
void ShowAndFront(QWidget* window)
{
    if (window->isHidden())
        window->show();
    window->raise();
}

// An edit field paired with its read-out, as a tone-curve point row: the
// field gives way to its read-out for a set value; a focused field keeps
// its visibility and enabled state.
void SetPairedValue(CEditText* field, CStaticText* readout, double value, bool editable, bool enableForUnset)
{
    // A negative value means unset; 0 is a real value and is shown.
    bool const set = value >= 0;
    // The two are unpaired while they are changed and paired again at the end, so hiding, showing
    // and setting text act on panes that do not know of one another.
    field->SetPairedStaticText(nullptr);
    readout->SetPairedEditText(nullptr);
    // Read once, before anything is hidden or disabled, so that the visibility and the enabled
    // state are decided by the same answer.
    bool const focused = Focused(field);
    if (!focused)
        set ? field->Hide() : field->Show();
    readout->Show();
    // Both panes get the same content, whichever is visible. This holds for a focused field too:
    // it keeps its visibility and enabled state, not its text.
    if (set) {
        field->SetDecimal1Value(float(value));
        readout->SetDecimal1Value(float(value));
    } else {
        field->SetText("");
        readout->SetText("");
    }
    if (editable) {
        // With enableForUnset false an editable but unset field is shown empty and disabled, while
        // its read-out stays enabled.
        if (!focused)
            (set || enableForUnset) ? field->Enable() : field->Disable();
        readout->Enable();
    } else {
        if (!focused)
            field->Disable();
        readout->Disable();
    }
    field->SetPairedStaticText(readout);
    readout->SetPairedEditText(field);
}

void SetSamples(QWidget* window, CSpectralDataData const* entry, bool editable)
{
    for (int i = 0; i < kSpectralSamples; ++i) {
        auto* field = Pane<CEditText>(window, fw::PaneIDT(kFirstSampleField + i));
        // The start value of -1 means no sample, so a null entry, or a sample the entry does not
        // supply, leaves the field empty instead of showing 0.
        double v = -1;
        if (entry != nullptr)
            entry->GetSpectralValue(i, &v);
        if (v >= 0)
            field->SetDecimal2Value(float(v));
        else
            field->SetText("");
        editable ? field->Enable() : field->Disable();
    }
}

void SetSpectralPlot(QWidget* window, CSpectralDataData const* entry)
{
    // The view fills in the scale as it takes the data, so the text beside it can only be set
    // afterwards.
    int scale = 0;
    Pane<CSpectralView>(window, 81)->SetSpectralData(entry, &scale);
    Pane<fw::StaticText>(window, 82)->SetText(std::to_string(scale));
}

} // namespace

// The popup must be filled first, since the refill makes its items anew. With 31 names all items
// stay enabled; from 32 on, item 32 is disabled.
void FillColorPopup(QWidget* window, std::vector<std::string> const& names, int active)
{
    datasets::FillPopup(window, datasets::kColorPopup, names, active);
    if (int(names.size()) >= kMostEntries)
        Pane<fw::PopupMenu>(window, datasets::kColorPopup)->EnableItem(kMostEntries, false);
}

// Without a device manager the popup is emptied and its value is 0. The chosen index is counted
// from 0, as in FillPopup.
void FillDevicePopup(QWidget* window, fw::PaneIDT popup, CScannerManager* devices, int chosen)
{
    std::vector<std::string> names;
    int const n = devices != nullptr ? devices->NumberScanners() : 0;
    for (int i = 0; i < n; ++i)
        names.push_back(datasets::ItemText(devices->GetScanner(i)->Name()));
    datasets::FillPopup(window, popup, names, chosen);
}

// A laser dot of 4 reaches the end of the slider: with a maximum of 200, a value of 1 gives
// position 50. Fractions are cut off.
int LaserDotPosition(int maximum, float laserDot) { return int(double(maximum) * double(laserDot) * 0.25); }

// Here an exposure of 1 is the end of the slider: with a maximum of 200, 0.25 gives position 50.
int ExposurePosition(int maximum, float exposure) { return int(double(maximum) * double(exposure)); }

// A positive second gain is shown with one decimal, such as 12.34 as 12.3. Without it, "?.?" tells
// that the first gain is set and the second still lacking, and "n/a" that there is neither.
std::string SecondGainText(double firstGain, double secondGain)
{
    if (secondGain > 0) {
        char text[64];
        std::snprintf(text, sizeof text, "%.1f", secondGain);
        return text;
    }
    return firstGain > 0 ? "?.?" : "n/a";
}

namespace {

// The sentences of one palette's note, in the order ReadOnlyNote tries them.
struct SNoteTexts {
    char const* editButton;
    char const* noPage;
    char const* otherDepth;
    char const* displayOff;
};

constexpr SNoteTexts kDotGainNotes{
    "Read only: press the edit button (top right) to change the values.",
    "Read only: dot gain is edited against a 1-bit page on view.",
    "Read only: dot gain applies to 1-bit pages; the page on view is not 1-bit.",
    "Read only: turn on View > Dot Gain to edit.",
};
constexpr SNoteTexts kToneCurveNotes{
    "Read only: press the edit button (top right) to change the points.",
    "Read only: tone curves are edited against an 8-bit page on view.",
    "Read only: tone curves apply to 8-bit pages; the page on view is not 8-bit.",
    "Read only: turn on View > Tone Curve to edit.",
};

// The first sentence that applies wins. An edit button that can be pressed comes first, as
// pressing it is all that is needed; otherwise the block tells why the button is greyed, and the
// page is tested before its depth. While editing, the note is empty.
std::string ReadOnlyNote(SNoteTexts const& texts, bool editing, bool editToggle, SEditBlock const& block)
{
    char const* text = nullptr;
    if (editing)
        return {};
    if (editToggle)
        text = texts.editButton;
    else if (!block.pageOnView)
        text = texts.noPage;
    else if (!block.rightDepth)
        text = texts.otherDepth;
    else if (block.displayOff)
        text = texts.displayOff;
    else if (block.zoomedOut)
        text = "Read only: zoom to Actual Pixels or closer to edit.";
    else
        text = "Read only.";
    return TranslateMessage(text);
}

} // namespace

std::string DotGainNote(bool editing, bool editToggle, SEditBlock const& block)
{
    return ReadOnlyNote(kDotGainNotes, editing, editToggle, block);
}

std::string ToneCurveNote(bool editing, bool editToggle, SEditBlock const& block)
{
    return ReadOnlyNote(kToneCurveNotes, editing, editToggle, block);
}

// The flags go by position: 0 shows the window, 1 to 3 enable the two sliders and popup 64, 4
// enables the edit toggle, 5 and 6 the buttons 20 and 42, 7 the check box, and 8 is the toggle's
// value. The array needs at least 9 bytes.
void UpdateDotGain(QWidget* window, unsigned char const* f, CDotGainSet* set, std::string const& note)
{
    if (!f[0] || set == nullptr) {
        window->hide();
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < set->NumberColors(); ++i)
        names.push_back(datasets::ItemText(set->GetColor(i).ColorName()));
    FillColorPopup(window, names, set->ActiveColor());
    // An empty set leaves the values of these controls as they were; their enabled states are
    // still set below.
    if (set->NumberColors() > 0) {
        // The active index is clamped so that there is an entry to show. With three colours and an
        // active index of -1, the popup shows no item while the controls show the first colour.
        CDotGainData const& entry = set->GetColor(std::clamp(set->ActiveColor(), 0, set->NumberColors() - 1));
        SetCheckBox(window, 43, entry.EnableColor());
        for (auto [id, laser] : {std::pair{fw::PaneIDT(61), true}, std::pair{fw::PaneIDT(62), false}}) {
            auto* slider = Pane<fw::Control>(window, id);
            fw::StopBroadcastingScope quiet(*slider);
            // Positions are worked out from the slider's own maximum, so they follow the range its
            // layout gives it.
            int const max = slider->GetMaxValue();
            slider->SetValue(laser ? LaserDotPosition(max, entry.LaserDot()) : ExposurePosition(max, entry.Exposure()));
        }
        SetPopupValue(window, 64, entry.DotSense() ? 1 : 2);
    }
    Pane<CGainView>(window, 81)->SetDotGainSet(set);
    SetValueControl(window, 61, f[1], note);
    SetValueControl(window, 62, f[2], note);
    SetValueControl(window, 64, f[3], note);
    SetValueControl(window, 43, f[7], note);
    SetNote(window, note);
    Toggle(window, 63, f[8], f[4]);
    Button(window, 20, f[5]);
    Button(window, 42, f[6]);
    ShowAndFront(window);
}

// Flag 0 shows the window, 1 makes the points editable, 2 to 4 enable the toggle and the buttons
// 20 and 42, 5 to 8 the value controls, and 9 is the toggle's value. Rows come in three kinds: the
// curve's points, one free row for a new point, and inert rows below.
void UpdateToneCurve(QWidget* window, unsigned char const* f, CToneCurveSet* set, std::string const& note)
{
    if (!f[0] || set == nullptr) {
        if (!window->isHidden())
            window->hide();
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < set->NumberCurves(); ++i)
        names.push_back(datasets::ItemText(set->GetCurve(i).ColorName()));
    FillColorPopup(window, names, set->ActiveCurve());
    CToneCurveData const* curve = nullptr;
    if (set->NumberCurves() > 0)
        curve = &set->GetCurve(std::clamp(set->ActiveCurve(), 0, set->NumberCurves() - 1));
    bool const editable = f[1] != 0;
    if (curve != nullptr) {
        // Units of 100 select item 1 and anything else item 2; for the type, 0 is item 1.
        SetPopupValue(window, 61, curve->Units() == 100 ? 1 : 2);
        SetPopupValue(window, 64, curve->Type() != 0 ? 2 : 1);
        SetCheckBox(window, 43, curve->EnableColor());
        SetCheckBox(window, 62, curve->InvertColor());
    }
    // The count is held to the rows the window has. Without a curve it is 0, which makes the first
    // row the free one; with every row taken there is no free row.
    int const points = curve != nullptr ? std::clamp(curve->NumberPoints(), 0, kToneCurveRows) : 0;
    for (int i = 0; i < kToneCurveRows; ++i) {
        // A row's three panes share its index: row 2 has its input in pane 102, its output in 202
        // and its read-out in 302.
        auto* input = Pane<CEditText>(window, fw::PaneIDT(100 + i));
        auto* output = Pane<CEditText>(window, fw::PaneIDT(200 + i));
        auto* readout = Pane<CStaticText>(window, fw::PaneIDT(300 + i));
        if (i < points) {
            // Both start as unset, so a half that GetPoint does not fill in is shown empty.
            float in = -1, out = -1;
            curve->GetPoint(i, &in, &out);
            SetPairedValue(input, readout, in, editable, false);
            if (out >= 0)
                output->SetDecimal1Value(out);
            else
                output->SetText("");
            editable ? output->Enable() : output->Disable();
        } else if (i == points) {
            // The place of a new point.
            SetPairedValue(input, readout, -1, editable, false);
            // An input in focus keeps its enabled state here too, as in SetPairedValue.
            if (!Focused(input))
                input->Disable();
            output->SetText("");
            output->Disable();
        } else {
            // Inert rows.
            input->SetPairedStaticText(nullptr);
            readout->SetPairedEditText(nullptr);
            input->Show();
            readout->Hide();
            input->SetText("");
            readout->SetText("");
            output->SetText("");
            input->Disable();
            readout->Disable();
            output->Disable();
            input->SetPairedStaticText(readout);
            readout->SetPairedEditText(input);
        }
    }
    Pane<CCurveView>(window, 81)->SetCurve(curve);
    // The fields tell why they are read only just while they are; once they are editable the empty
    // text removes the tip.
    QString const why = editable ? QString() : QString::fromStdString(note);
    for (int i = 0; i < kToneCurveRows; ++i)
        for (int column : {100, 200, 300}) {
            QWidget* field = Pane<fw::Pane>(window, fw::PaneIDT(column + i))->Widget();
            field->setToolTip(why);
            if (column != 300)
                GreyWhenDisabled(field, editable && column == 100 && i == points);
        }
    SetValueControl(window, 43, f[5], note);
    SetValueControl(window, 61, f[6], note);
    SetValueControl(window, 64, f[7], note);
    SetValueControl(window, 62, f[8], note);
    SetNote(window, note);
    Toggle(window, 63, f[9], f[2]);
    Button(window, 20, f[3]);
    Button(window, 42, f[4]);
    ShowAndFront(window);
}

// Flag 0 shows the window, 1 makes the samples editable, 2 to 4 enable the toggle and the buttons
// 20 and 42, 5 the check box, 6 the gain field, 7 and 8 the buttons 62 and 66, and 13 is the
// toggle's value, so the array needs at least 14 bytes.
void UpdateSpectralData(QWidget* window, unsigned char const* f, CSpectralDataSet* set, int packed,
                        CScannerManager* devices, int device)
{
    if (!f[0] || set == nullptr) {
        if (!window->isHidden())
            window->hide();
        return;
    }
    std::vector<std::string> names;
    for (int i = 0; i < set->NumberColors(); ++i)
        names.push_back(datasets::ItemText(set->GetSpectralDataData(i)->ColorName()));
    FillColorPopup(window, names, set->ActiveColor());
    FillDevicePopup(window, 61, devices, device);

    // The lowest byte is the first colour component and the top byte the state of the light.
    // 0x01204080 gives the components 32768, 16384 and 8192 and a red light. Being unsigned, the
    // value shifts down without copies of a sign bit.
    uint32_t const bits = uint32_t(packed);
    Pane<CColorPane>(window, 67)->SetColor({uint16_t((bits & 0xFF) * 256), uint16_t(((bits >> 8) & 0xFF) * 256),
                                            uint16_t(((bits >> 16) & 0xFF) * 256)});
    switch (bits >> 24) {
    case 0: Pane<CTrafficLights>(window, 68)->SetState(true, CTrafficLights::kGreen, false); break;
    case 1: Pane<CTrafficLights>(window, 68)->SetState(true, CTrafficLights::kRed, false); break;
    case 2: Pane<CTrafficLights>(window, 68)->SetState(true, CTrafficLights::kAmber, false); break;
    default: break; // another state leaves the light as it is
    }

    // Stays null for an empty set, which clears the samples and the check box and makes both gains
    // 0.
    CSpectralDataData const* entry = nullptr;
    if (set->NumberColors() > 0)
        entry = set->GetSpectralDataData(std::clamp(set->ActiveColor(), 0, set->NumberColors() - 1));
    SetCheckBox(window, 43, entry != nullptr && entry->EnableColor());
    SetSamples(window, entry, f[1] != 0);
    SetSpectralPlot(window, entry);

    auto* gainField = Pane<CEditText>(window, 63);
    gainField->SetNumericMode(1);
    double const first = entry != nullptr ? entry->GainLabel() : 0;
    double const second = entry != nullptr ? entry->GainValue() : 0;
    // A gain of 0 means none here, but SetPairedValue would show 0 as a set value, so it is turned
    // into -1.
    SetPairedValue(gainField, Pane<CStaticText>(window, 64), first > 0 ? first : -1, f[6] != 0, false);
    Pane<fw::StaticText>(window, 65)->SetText(SecondGainText(first, second));

    SetEnabled(window, 43, f[5]);
    Toggle(window, 69, f[13], f[2]);
    Button(window, 20, f[3]);
    Button(window, 42, f[4]);
    Button(window, 62, f[7], 30011);
    Button(window, 66, f[8], 30014);
    ShowAndFront(window);
}

// The flags have the same positions as for the spectral data window, though fewer are read; the
// toggle's value is again number 13.
void UpdateLightSource(QWidget* window, unsigned char const* f, CSpectralDataSet* set, CScannerManager* devices,
                       int device)
{
    if (!f[0] || set == nullptr) {
        if (!window->isHidden())
            window->hide();
        return;
    }
    FillDevicePopup(window, 64, devices, device);
    // A light source is the first entry of its set; there is no colour popup and the active colour
    // plays no part.
    CSpectralDataData const* light = set->NumberColors() > 0 ? set->GetSpectralDataData(0) : nullptr;
    SetSamples(window, light, f[1] != 0);
    SetSpectralPlot(window, light);
    Toggle(window, 63, f[13], f[2]);
    Button(window, 20, f[3]);
    Button(window, 65, f[7], 30011);
    ShowAndFront(window);
}

} // namespace datasetviews

namespace {

// What keeps the kind's edit button greyed, from the program's state.
datasetviews::SEditBlock EditBlock(CQuarryview& core, int depth, int display)
{
    datasetviews::SEditBlock block;
    CRoamManager* roam = core.RoamManager();
    // The roam manager is part of this test, so the zoom test below, which begins with pageOnView,
    // does not reach a null pointer.
    block.pageOnView = core.PageOnView() && roam != nullptr;
    block.rightDepth = core.SelectedSeparationsAre(depth, 0);
    // Higher levels are further out: if ZoomInLevels answers 4, level 4 still allows editing and
    // level 5 does not.
    block.zoomedOut = block.pageOnView && core.ZoomLevel() > roam->ZoomInLevels();
    block.displayOff = display == 2;
    return block;
}

} // namespace

void CQuarryviewUI::UIUpdateDotGainView(unsigned char* flags, CDotGainSet* set)
{
    QWidget* w = DataSetWindow(datasets::kDotGainWindow);
    if (w == nullptr || flags == nullptr)
        return;
    std::string note;
    // The note is worked out only for a window that will be shown. Flags 8 and 4 are the edit
    // toggle's value and enabled state, and the page has to be 1 bit deep.
    if (flags[0] && StatusManager() != nullptr)
        note = datasetviews::DotGainNote(flags[8] != 0, flags[4] != 0, EditBlock(*this, 1, StatusManager()->DotGain));
    datasetviews::UpdateDotGain(w, flags, set, note);
}

void CQuarryviewUI::UIUpdateToneCurveView(unsigned char* flags, CToneCurveSet* set)
{
    QWidget* w = DataSetWindow(datasets::kToneCurveWindow);
    if (w == nullptr || flags == nullptr)
        return;
    std::string note;
    // The toggle's value and enabled state are flags 9 and 2 here, not 8 and 4 as for dot gain,
    // and the depth wanted is 8 bits.
    if (flags[0] && StatusManager() != nullptr)
        note = datasetviews::ToneCurveNote(flags[9] != 0, flags[2] != 0,
                                           EditBlock(*this, 8, StatusManager()->ToneCurve));
    datasetviews::UpdateToneCurve(w, flags, set, note);
}

void CQuarryviewUI::UIUpdateSpectralDataView(unsigned char* flags, CSpectralDataSet* set, int color,
                                             CScannerManager* devices, int device)
{
    // Null flags leave the window as it is; to hide it, the core passes flags whose first byte is
    // 0.
    if (QWidget* w = DataSetWindow(datasets::kSpectralWindow); w != nullptr && flags != nullptr)
        datasetviews::UpdateSpectralData(w, flags, set, color, devices, device);
}

void CQuarryviewUI::UIUpdateLightSourceView(unsigned char* flags, CSpectralDataSet* set, CScannerManager* devices,
                                            int device)
{
    if (QWidget* w = DataSetWindow(datasets::kLightSourceWindow); w != nullptr && flags != nullptr)
        datasetviews::UpdateLightSource(w, flags, set, devices, device);
}
