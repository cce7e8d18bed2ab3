// The data-set windows on their layouts: the full colour popup, the tone
// curve's point rows (points, the new-point row, inert rows, a focused
// field), the spectral samples and gains, the swatch and gamut light, the
// dot-gain sliders, and showing and hiding by flag byte 0. Nothing filled
// in is broadcast.
#include "controls/ColorPanes.h"
#include "controls/TextFields.h"
#include "controls/TrafficLights.h"
#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "measure/spectral/SpectralData.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/Commander.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "shell/DataSetHooks.h"
#include "shell/DataSetViewHooks.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QGraphicsOpacityEffect>
#include <QRegularExpression>

#include <array>
#include <memory>
#include <string>
#include <vector>

namespace dv = datasetviews;

namespace {

using Flags = std::array<unsigned char, 16>;

// Tests start from this full set and clear single bytes, so a changed expectation can be traced to
// the bytes that were cleared.
Flags AllOn()
{
    Flags f;
    f.fill(1);
    return f;
}

// The fixture owns the windows a test makes and listens to their broadcasters. Tests end by
// expecting nothing in heard, since filling a pane from the data must not look like an operator's
// change.
class DataSetViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first so that the registrations are made in the fresh framework; Make
        // can then build layouts that hold the program's own pane classes, such as CEditText.
        ui_test::ResetFramework();
        CQuarryviewUI::RegisterClasses();
    }
    void TearDown() override
    {
        // A test may leave a field of one of these windows as the target. The target is dropped
        // before the windows are destroyed, so the commander is not left pointing at a dead field.
        fw::Commander::SwitchTarget(nullptr);
        windows.clear();
        ui_test::ResetFramework();
    }
    // The returned pointer is borrowed: the window stays owned by the fixture and lives until
    // TearDown. Each call adds a window, so one test can hold several.
    fw::Window* Make(int id)
    {
        windows.emplace_back(fw::MakeWindow(id, nullptr));
        EXPECT_NE(windows.back(), nullptr) << fw::LastLayoutError();
        fw::Window* w = windows.back().get();
        // findChildren searches the whole widget tree, not just direct children. Broadcaster is
        // not a QWidget base, so a dynamic_cast picks out the widgets that are also broadcasters.
        // Listening starts before the first update, so a broadcast during filling is caught.
        for (auto* c : w->findChildren<QWidget*>()) {
            if (auto* b = dynamic_cast<fw::Broadcaster*>(c))
                b->AddListener(&heard);
        }
        return w;
    }
    // isHidden tells whether this widget itself was hidden. isVisible would also be false for each
    // pane of a window that is not on screen and would say nothing about the pane.
    static bool Shown(QWidget* w, fw::PaneIDT id) { return !fw::GetPane<fw::Pane>(w, id)->Widget()->isHidden(); }
    // In Qt a widget also counts as disabled when one of its ancestors is, so a true answer covers
    // the enclosing panes too.
    static bool Enabled(QWidget* w, fw::PaneIDT id) { return fw::GetPane<fw::Pane>(w, id)->Widget()->isEnabled(); }
    static std::string Field(QWidget* w, fw::PaneIDT id) { return fw::GetPane<fw::EditText>(w, id)->GetText(); }
    static std::string Label(QWidget* w, fw::PaneIDT id) { return fw::GetPane<fw::StaticText>(w, id)->GetText(); }

    // Members are destroyed in reverse order, so heard would go before the windows that broadcast
    // to it; TearDown avoids this by clearing the windows while heard still exists.
    std::vector<std::unique_ptr<fw::Window>> windows;
    ui_test::RecordingListener heard;
};

TEST_F(DataSetViews, AFullSetDisablesItsThirtySecondColourItem)
{
    for (int id : {datasets::kDotGainWindow, datasets::kToneCurveWindow, datasets::kSpectralWindow}) {
        fw::Window* w = Make(id);
        auto* popup = fw::GetPane<fw::PopupMenu>(w, datasets::kColorPopup);
        // Both counts run on the same window, so the second fill must replace the first: 32 items
        // afterwards, not 63. With 31 names the "<New...>" entry is item 31 and stays enabled;
        // with 32 it is item 32 and is disabled.
        for (int count : {31, 32}) {
            std::vector<std::string> names;
            for (int i = 0; i < count; ++i)
                names.push_back(i + 1 == count ? "<New...>" : "C" + std::to_string(i));
            // The colour index counts from 0 and popup items from 1, so index 3 must select item
            // 4.
            dv::FillColorPopup(w, names, 3);
            ASSERT_EQ(popup->CountItems(), count);
            EXPECT_EQ(popup->GetValue(), 4);
            for (int item = 1; item <= count; ++item)
                EXPECT_EQ(popup->IsItemEnabled(item), item != 32) << id << " " << count << " item " << item;
        }
    }
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(DataSetViews, ToneCurveRowsForPointsNewPointAndInertRows)
{
    fw::Window* w = Make(datasets::kToneCurveWindow);
    CToneCurveSet set;
    CToneCurveData& curve = set.GetCurve(set.ActiveCurve());
    // A new curve already has points, so it is emptied first. Removing index 0 until none is left
    // works for whatever number there is.
    while (curve.NumberPoints() > 0)
        curve.RemovePoint(0);
    Flags f = AllOn();

    // No points: row 0 takes a new point, the others are inert.
    dv::UpdateToneCurve(w, f.data(), &set);
    // Row i has its In field at 100 + i, its Out field at 200 + i and the In field's read-out at
    // 300 + i. In the new-point row the In field is shown but disabled, while the read-out is
    // enabled.
    EXPECT_TRUE(Shown(w, 100));
    EXPECT_FALSE(Enabled(w, 100));
    EXPECT_TRUE(Shown(w, 300));
    EXPECT_TRUE(Enabled(w, 300));
    EXPECT_FALSE(Enabled(w, 200));
    for (int i = 1; i < dv::kToneCurveRows; ++i) {
        EXPECT_TRUE(Shown(w, fw::PaneIDT(100 + i))) << i;
        EXPECT_FALSE(Shown(w, fw::PaneIDT(300 + i))) << i;
        EXPECT_FALSE(Enabled(w, fw::PaneIDT(100 + i))) << i;
        EXPECT_FALSE(Enabled(w, fw::PaneIDT(200 + i))) << i;
        EXPECT_EQ(Field(w, fw::PaneIDT(100 + i)), "") << i;
    }
    // Without editing the new-point row's read-out is disabled too.
    f[1] = 0;
    dv::UpdateToneCurve(w, f.data(), &set);
    EXPECT_FALSE(Enabled(w, 300));
    f[1] = 1;

    // 24 points: every row a point, no new-point row.
    for (int i = 0; i < dv::kToneCurveRows; ++i)
        ASSERT_TRUE(curve.InsertPoint(i, float(i * 4), float(i * 4 + 1)));
    dv::UpdateToneCurve(w, f.data(), &set);
    for (int i = 0; i < dv::kToneCurveRows; ++i) {
        EXPECT_FALSE(Shown(w, fw::PaneIDT(100 + i))) << i; // a set value shows in its read-out
        EXPECT_TRUE(Shown(w, fw::PaneIDT(300 + i))) << i;
        EXPECT_TRUE(Enabled(w, fw::PaneIDT(100 + i))) << i;
        EXPECT_TRUE(Enabled(w, fw::PaneIDT(200 + i))) << i;
        EXPECT_FALSE(Field(w, fw::PaneIDT(200 + i)).empty()) << i;
        // Comparing floats for equality is sound here: these small whole numbers are exact both in
        // float and with one decimal.
        EXPECT_EQ(fw::GetPane<CEditText>(w, fw::PaneIDT(100 + i))->GetDecimal1Value(), float(i * 4)) << i;
        EXPECT_EQ(fw::GetPane<CEditText>(w, fw::PaneIDT(200 + i))->GetDecimal1Value(), float(i * 4 + 1)) << i;
        // The pairing is restored.
        EXPECT_EQ(fw::GetPane<CEditText>(w, fw::PaneIDT(100 + i))->GetPairedStaticText(),
                  fw::GetPane<CStaticText>(w, fw::PaneIDT(300 + i)));
    }
    // Editing off: every field disabled.
    f[1] = 0;
    dv::UpdateToneCurve(w, f.data(), &set);
    // Row 5 stands for the rest, with one pane from each of the three columns.
    EXPECT_FALSE(Enabled(w, 105));
    EXPECT_FALSE(Enabled(w, 205));
    EXPECT_FALSE(Enabled(w, 305));
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(DataSetViews, AFocusedPointFieldKeepsItsStateWhileItsValueIsRewritten)
{
    fw::Window* w = Make(datasets::kToneCurveWindow);
    CToneCurveSet set;
    CToneCurveData& curve = set.GetCurve(set.ActiveCurve());
    while (curve.NumberPoints() > 0)
        curve.RemovePoint(0);
    ASSERT_TRUE(curve.InsertPoint(0, 10, 20));
    ASSERT_TRUE(curve.InsertPoint(1, 50, 60));
    Flags f = AllOn();
    dv::UpdateToneCurve(w, f.data(), &set);
    auto* field = fw::GetPane<CEditText>(w, 101);
    // A field with a value hides behind its read-out. This confirms the starting state, so the
    // later check that the field is visible depends on ShowField and not on the layout.
    ASSERT_TRUE(field->isHidden());
    // The operator is editing row 1: its field is shown and the target.
    field->ShowField();
    fw::Commander::SwitchTarget(field);
    ASSERT_FALSE(field->isHidden());
    // The new value differs from the first one, 50, so the check for 55 proves that the update
    // wrote into the focused field although it left its shown and enabled state alone.
    curve.SetPoint(1, 55, 65);
    f[1] = 0; // even a change of the editing flag leaves the focused field
    dv::UpdateToneCurve(w, f.data(), &set);
    EXPECT_FALSE(field->isHidden());
    EXPECT_TRUE(field->isEnabled());
    EXPECT_EQ(field->GetDecimal1Value(), 55.0f);
    // An unfocused field follows the flags.
    EXPECT_FALSE(Enabled(w, 100));
}

TEST_F(DataSetViews, SpectralSamplesGainsSwatchAndGamutLight)
{
    fw::Window* w = Make(datasets::kSpectralWindow);
    CSpectralDataSet set;
    CSpectralDataData* entry = set.GetSpectralDataData(0);
    // A sample of -1 counts as unset. Only samples 0 and 1 get values, so fields 202 to 235 must
    // come out empty.
    entry->FillSpectralValues(-1);
    entry->SetSpectralValue(0, 0.0);
    entry->SetSpectralValue(1, 0.5);
    Flags f = AllOn();
    auto* light = fw::GetPane<CTrafficLights>(w, 68);

    struct Case {
        double first, second;
        char const* readout;
    } const gains[] = {{5, 0, "?.?"}, {0, 0, "n/a"}, {-1, 0, "n/a"}, {5, 2.5, "2.5"}, {0, 7.5, "7.5"}};
    // A second gain other than 0 is printed whatever the first is, as {0, 7.5} shows. With a
    // second gain of 0 the first decides: positive gives "?.?", zero or negative gives "n/a".
    for (Case const& c : gains) {
        entry->SetGainLabel(c.first);
        entry->SetGainValue(c.second);
        // The packed colour holds the gamut state in its top byte, then blue, green and red:
        // 0x02A0B0C0 is state 2 with blue A0, green B0 and red C0.
        dv::UpdateSpectralData(w, f.data(), &set, 0x02A0B0C0, nullptr, -1);
        EXPECT_EQ(Label(w, 65), c.readout) << c.first << " " << c.second;
        // Pane 63 follows the first gain only. A positive gain leaves it enabled but hidden; zero
        // or less leaves it shown but disabled, even where the second gain has a value.
        EXPECT_EQ(Shown(w, 63), !(c.first > 0)) << c.first;
        EXPECT_EQ(Enabled(w, 63), c.first > 0) << c.first;
    }
    EXPECT_EQ(dv::SecondGainText(5, 0), "?.?");
    EXPECT_EQ(dv::SecondGainText(0, 0), "n/a");

    // A sample of exactly 0 shows zero with two decimals; unset shows empty.
    EXPECT_TRUE(QRegularExpression("^0[^0-9]00$").match(QString::fromStdString(Field(w, 200))).hasMatch())
        << Field(w, 200);
    EXPECT_TRUE(QRegularExpression("^0[^0-9]50$").match(QString::fromStdString(Field(w, 201))).hasMatch())
        << Field(w, 201);
    for (fw::PaneIDT id = 202; id <= 235; ++id)
        EXPECT_EQ(Field(w, id), "") << id;
    EXPECT_TRUE(Enabled(w, 210));

    // Swatch: each byte times 256, red lowest.
    EXPECT_EQ(fw::GetPane<CColorPane>(w, 67)->GetColor(), (fw::RGBColor{0xC000, 0xB000, 0xA000}));

    // Gamut states 0, 1, 2 set the light; 3 and above leave it.
    struct Gamut {
        int state;
        int colour;
    } const states[] = {{0, CTrafficLights::kGreen}, {1, CTrafficLights::kRed}, {2, CTrafficLights::kAmber}};
    for (Gamut const& g : states) {
        // The light is hidden before each state, so IsShown can only turn true through the update,
        // not through what the previous state left behind.
        light->SetState(false, 7, true);
        dv::UpdateSpectralData(w, f.data(), &set, (g.state << 24) | 0x102030, nullptr, -1);
        EXPECT_TRUE(light->IsShown()) << g.state;
        EXPECT_EQ(light->GetColour(), g.colour) << g.state;
        EXPECT_FALSE(light->IsRepeating()) << g.state;
    }
    // State 200 sets the top bit, which makes the packed int negative. It must still be taken as a
    // state above 2 and leave the light hidden with its colour 7.
    for (int state : {3, 200}) {
        light->SetState(false, 7, true);
        dv::UpdateSpectralData(w, f.data(), &set, (state << 24) | 0x102030, nullptr, -1);
        EXPECT_FALSE(light->IsShown());
        EXPECT_EQ(light->GetColour(), 7);
    }
    // Sample fields follow byte 1.
    f[1] = 0;
    dv::UpdateSpectralData(w, f.data(), &set, 0, nullptr, -1);
    // Panes 200 and 235 are the first and the last of the 36 sample fields, so a loop that stops
    // one short would show.
    EXPECT_FALSE(Enabled(w, 200));
    EXPECT_FALSE(Enabled(w, 235));
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(DataSetViews, DotGainSlidersAndDotSense)
{
    fw::Window* w = Make(datasets::kDotGainWindow);
    CDotGainSet set;
    set.SetActiveColor(0);
    CDotGainData& entry = set.GetColor(0);
    entry.SetLaserDot(0.5f);
    entry.SetExposure(0.379f);
    entry.SetDotSense(false);
    entry.SetEnableColor(true);
    Flags f = AllOn();
    dv::UpdateDotGain(w, f.data(), &set);
    int const max61 = fw::GetPane<fw::Control>(w, 61)->GetMaxValue();
    int const max62 = fw::GetPane<fw::Control>(w, 62)->GetMaxValue();
    // With a maximum of 0 both expected positions would be 0 and the comparisons below would prove
    // nothing.
    ASSERT_GT(max61, 0);
    // Written out: maximum × laser dot × 0.25 and maximum × exposure, truncated.
    EXPECT_EQ(fw::GetPane<fw::Control>(w, 61)->GetValue(), int(max61 * 0.5 * 0.25));
    EXPECT_EQ(fw::GetPane<fw::Control>(w, 62)->GetValue(), int(max62 * 0.379f));
    EXPECT_EQ(dv::LaserDotPosition(1000, 0.5f), 125);
    // 100 × 0.5 × 0.25 is 12.5 and becomes 12; 100 × 0.379 is about 37.9 and becomes 37. Rounding
    // instead of truncating would fail the second, giving 38.
    EXPECT_EQ(dv::LaserDotPosition(100, 0.5f), 12);
    EXPECT_EQ(dv::ExposurePosition(100, 0.379f), 37);
    // The control in pane 64 counts from 1: a false dot sense is value 2, and a true one is value
    // 1.
    EXPECT_EQ(fw::GetPane<fw::Control>(w, 64)->GetValue(), 2);
    EXPECT_EQ(fw::GetPane<fw::Control>(w, 43)->GetValue(), 1);
    entry.SetDotSense(true);
    dv::UpdateDotGain(w, f.data(), &set);
    EXPECT_EQ(fw::GetPane<fw::Control>(w, 64)->GetValue(), 1);
    // Flag bytes enable the controls one by one.
    f[1] = 0;
    f[3] = 0;
    dv::UpdateDotGain(w, f.data(), &set);
    EXPECT_FALSE(Enabled(w, 61));
    EXPECT_TRUE(Enabled(w, 62));
    EXPECT_FALSE(Enabled(w, 64));
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(DataSetViews, ByteZeroShowsOrHidesTheWindow)
{
    for (int id : {datasets::kDotGainWindow, datasets::kToneCurveWindow, datasets::kSpectralWindow,
                   datasets::kLightSourceWindow}) {
        fw::Window* w = Make(id);
        CDotGainSet dot;
        CToneCurveSet tone;
        CSpectralDataSet spectral;
        // The four updates take different arguments, so the lambda picks the call by window ID.
        // The light-source window is filled from the spectral set, like the spectral one.
        auto update = [&](Flags const& f) {
            switch (id) {
            case datasets::kDotGainWindow: dv::UpdateDotGain(w, f.data(), &dot); break;
            case datasets::kToneCurveWindow: dv::UpdateToneCurve(w, f.data(), &tone); break;
            case datasets::kSpectralWindow: dv::UpdateSpectralData(w, f.data(), &spectral, 0, nullptr, -1); break;
            default: dv::UpdateLightSource(w, f.data(), &spectral, nullptr, -1); break;
            }
        };
        Flags f = AllOn();
        update(f);
        EXPECT_FALSE(w->isHidden()) << id;
        f[0] = 0;
        update(f);
        EXPECT_TRUE(w->isHidden()) << id;
        // The same flags a second time must leave the window hidden: byte 0 states the wanted
        // visibility and does not toggle it.
        update(f);
        EXPECT_TRUE(w->isHidden()) << id;
        w->hide();
    }
}

// A palette whose values cannot be changed says why, in its note and in the
// help tags of its greyed controls; the reason follows what the operator can
// do about it, the first that applies.
TEST_F(DataSetViews, ReadOnlyPalettesSayWhy)
{
    struct SCase {
        char const* name;
        bool editing, toggle;
        dv::SEditBlock block;
        char const* dotGain;   // a part of the dot-gain note; empty: no note
        char const* toneCurve; // the same for the tone-curve note
    };
    // Read by position with the cases below, the flags are: a page on view, its depth right,
    // zoomed out, display off. Where several reasons hold, the earlier one wins: a page of the
    // other depth with both last flags set is still reported for its depth, and display off comes
    // before zoomed out.
    dv::SEditBlock const ready{true, true, false, false};
    SCase const cases[] = {
        {"editing", true, true, ready, "", ""},
        {"editing though the page went", true, false, {}, "", ""},
        {"edit button live", false, true, ready, "press the edit button", "press the edit button"},
        {"no page", false, false, {false, true, false, false}, "1-bit page on view", "8-bit page on view"},
        {"page of the other depth", false, false, {true, false, true, true}, "to 1-bit pages;",
         "to 8-bit pages;"},
        {"display off", false, false, {true, true, true, true}, "View > Dot Gain", "View > Tone Curve"},
        {"zoomed out", false, false, {true, true, true, false}, "Actual Pixels", "Actual Pixels"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string const dot = dv::DotGainNote(c.editing, c.toggle, c.block);
        std::string const tone = dv::ToneCurveNote(c.editing, c.toggle, c.block);
        // An empty dot-gain text stands for both palettes, so both notes must be empty. Editing
        // suppresses the note even where the block says that no page is on view.
        if (*c.dotGain == '\0') {
            EXPECT_EQ(dot, "");
            EXPECT_EQ(tone, "");
            continue;
        }
        EXPECT_NE(dot.find("Read only"), std::string::npos) << dot;
        EXPECT_NE(dot.find(c.dotGain), std::string::npos) << dot;
        EXPECT_NE(tone.find("Read only"), std::string::npos) << tone;
        EXPECT_NE(tone.find(c.toneCurve), std::string::npos) << tone;
    }
}

TEST_F(DataSetViews, GreyedDotGainControlsLookGreyedAndTellWhy)
{
    fw::Window* w = Make(datasets::kDotGainWindow);
    CDotGainSet set;
    set.SetActiveColor(0);
    Flags f = AllOn();
    // Byte 0 stays set, so the window is still shown while its controls are greyed.
    for (int b : {1, 2, 3, 7, 8})
        f[size_t(b)] = 0; // not editing, the edit button live
    std::string const note = "Read only: press the edit button (top right) to change the values.";
    dv::UpdateDotGain(w, f.data(), &set, note);
    EXPECT_EQ(Label(w, dv::kNotePane), note);
    EXPECT_TRUE(Shown(w, dv::kNotePane));
    for (fw::PaneIDT id : {61, 62, 64, 43}) {
        QWidget* c = fw::GetPane<fw::Pane>(w, id)->Widget();
        EXPECT_FALSE(c->isEnabled()) << id;
        EXPECT_EQ(c->toolTip().toStdString(), note) << id;
    }
    // The sliders are drawn faded while greyed.
    for (fw::PaneIDT id : {61, 62}) {
        // graphicsEffect returns null for a widget without an effect, and qobject_cast then gives
        // null as well, so the assertion guards the opacity read after it.
        auto* faded = qobject_cast<QGraphicsOpacityEffect*>(fw::GetPane<fw::Pane>(w, id)->Widget()->graphicsEffect());
        ASSERT_NE(faded, nullptr) << id;
        EXPECT_LT(faded->opacity(), 0.6) << id;
    }
    // Editing: live controls, no note, no fading; the note is the caller's.
    dv::UpdateDotGain(w, AllOn().data(), &set, "");
    EXPECT_EQ(Label(w, dv::kNotePane), "");
    for (fw::PaneIDT id : {61, 62, 64, 43}) {
        QWidget* c = fw::GetPane<fw::Pane>(w, id)->Widget();
        EXPECT_TRUE(c->isEnabled()) << id;
        EXPECT_TRUE(c->toolTip().isEmpty()) << id;
        // The effect must be gone altogether; one left in place at full opacity would fail.
        EXPECT_EQ(c->graphicsEffect(), nullptr) << id;
    }
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(DataSetViews, GreyedToneCurvePointsTellWhy)
{
    fw::Window* w = Make(datasets::kToneCurveWindow);
    CToneCurveSet set;
    Flags f = AllOn();
    for (int b : {1, 5, 6, 7, 8, 9})
        f[size_t(b)] = 0;
    std::string const note = "Read only: press the edit button (top right) to change the points.";
    dv::UpdateToneCurve(w, f.data(), &set, note);
    EXPECT_EQ(Label(w, dv::kNotePane), note);
    // The panes cover both point rows, a read-out, the last inert row (223) and the controls
    // outside the rows, so each kind must carry the note.
    for (fw::PaneIDT id : {100, 101, 200, 201, 300, 223, 43, 61, 62, 64})
        EXPECT_EQ(fw::GetPane<fw::Pane>(w, id)->Widget()->toolTip().toStdString(), note) << id;
    // A greyed Out field with its value is drawn grey, not as a live one.
    QWidget* out = fw::GetPane<fw::Pane>(w, 201)->Widget();
    ASSERT_FALSE(out->isEnabled());
    // The new set's second point has the output 100.0. The field must hold a value, since the
    // check is about how a greyed value looks.
    ASSERT_EQ(Field(w, 201), "100.0");
    QColor const text = out->palette().color(QPalette::Disabled, QPalette::Text);
    EXPECT_NE(text, out->palette().color(QPalette::Active, QPalette::Text));
    // qGray runs from 0 for black to 255 for white, so this rules out text that differs from the
    // live colour but is still nearly black.
    EXPECT_GT(qGray(text.rgb()), 100);
    // A greyed field takes the window's colour as its background, so it no longer stands out as a
    // box to type in.
    EXPECT_EQ(out->palette().color(QPalette::Disabled, QPalette::Base),
              out->palette().color(QPalette::Active, QPalette::Window));
    // The free row's In field (row 2 below the two points) is greyed like the rest.
    QWidget* free = fw::GetPane<fw::Pane>(w, 102)->Widget();
    EXPECT_EQ(free->palette().color(QPalette::Disabled, QPalette::Text), text);
    dv::UpdateToneCurve(w, AllOn().data(), &set, "");
    EXPECT_EQ(Label(w, dv::kNotePane), "");
    for (fw::PaneIDT id : {100, 101, 200, 201, 300, 223, 43, 61, 62, 64})
        EXPECT_TRUE(fw::GetPane<fw::Pane>(w, id)->Widget()->toolTip().isEmpty()) << id;
    // While editing it waits for the pointer, disabled, but looks live; an
    // inert row's field still looks greyed.
    ASSERT_FALSE(free->isEnabled());
    EXPECT_EQ(free->palette().color(QPalette::Disabled, QPalette::Text),
              free->palette().color(QPalette::Active, QPalette::Text));
    EXPECT_EQ(free->palette().color(QPalette::Disabled, QPalette::Base),
              free->palette().color(QPalette::Active, QPalette::Base));
    // Row 3 is the first inert row after two points and the free row. Its colour is compared with
    // the grey kept from the read-only state, so inert rows look the same whether or not editing
    // is on.
    EXPECT_EQ(fw::GetPane<fw::Pane>(w, 103)->Widget()->palette().color(QPalette::Disabled, QPalette::Text), text);
    EXPECT_TRUE(heard.Heard().empty());
}

} // namespace
