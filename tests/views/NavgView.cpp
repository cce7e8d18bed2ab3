// The navigator view on the real core, attached through a recording page
// view to the test roam manager: its idle slices on the fake clock, the
// commands it sends, the pointer leaving, drawing in view and image
// coordinates, the clipboard picture, the drag, and the reduction kernel.
#include "views/NavgView.h"

#include "foundation/Memory.h"
#include "raster/BitMap.h"
#include "viewmodel/TileFixtures.h"

#include "support/RecordingPageView.h"
#include "uisupport/ServiceFakes.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <functional>
#include <string>
#include <vector>

namespace {

// Slice codes of the roam manager's reduction.
constexpr int kSliceNone = 0;
constexpr int kSliceRunning = 2;
constexpr int kSliceBusy = 4;
constexpr int kSliceFinished = 5;
constexpr int kSliceStageEnded = 6;

// A navigator whose reduction is scripted: every core step takes the next
// code (the last one again when the script runs out), counts itself, and
// lets the test act (advance the clock, ask for a redraw).
class CScriptedNavgView : public CNavgView {
public:
    using CNavgView::CNavgView;

    struct SStep {
        explicit SStep(int c = kSliceBusy, int l = -1) : code(c), level(l) {}
        int code;
        int level;
        SDownSample state;
    };
    std::vector<SStep> script{SStep{}};
    int steps = 0;
    std::function<void(int step)> onStep;

    int DownSampleSlice(int* level, bool, bool) override
    {
        SStep const& s = Current();
        ++steps;
        *level = s.level;
        m_State = s.state;
        if (onStep)
            onStep(steps);
        return s.code;
    }
    void GetDownSample(SDownSample* state) override { *state = m_State; }

private:
    SStep const& Current() const { return script[std::min<size_t>(size_t(steps), script.size() - 1)]; }
    SDownSample m_State;
};

using SStep = CScriptedNavgView::SStep;

// Commands with what their parameter points at.
class CCommandLog : public fw::Commander {
public:
    struct SEntry {
        fw::CommandT command;
        std::vector<int> values;
        friend bool operator==(SEntry const&, SEntry const&) = default;
        friend void PrintTo(SEntry const& e, std::ostream* os)
        {
            *os << e.command;
            for (int v : e.values)
                *os << " " << v;
        }
    };
    std::vector<SEntry> entries;
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        SEntry e{command, {}};
        if (command == CNavgView::cmd_SwitchZoomLevel && param != nullptr)
            e.values = {*static_cast<int*>(param)};
        if (command == CNavgView::cmd_ProgressUpdate && param != nullptr)
            e.values = {static_cast<SProgress*>(param)->current, static_cast<SProgress*>(param)->maximum};
        entries.push_back(e);
        return true;
    }
    std::vector<fw::CommandT> Commands() const
    {
        std::vector<fw::CommandT> c;
        for (SEntry const& e : entries)
            c.push_back(e.command);
        return c;
    }
};

// A 400 x 300 page at 100 % in a page view of 200 x 150; the navigator is
// 100 x 100 (scale 0.25, thumbnail 100 x 75).
struct SNavigator {
    CFakeTicks clock{1000};
    qvtest::STileView tile{400, 300};
    qvtest::CRecordingPageView page{200, 150, 400, 300};
    CCommandLog commands;
    fw::View window;
    CScriptedNavgView* navg;

    explicit SNavigator(bool show = true, fw::PaneIDT paneID = 0)
    {
        window.resize(140, 120);
        navg = new CScriptedNavgView(fw::MakePaneInfo(paneID), &window, &commands);
        navg->setGeometry(10, 10, 100, 100);
        if (show) {
            EXPECT_TRUE(ui_test::ShowAndActivate(&window));
        }
        tile.Open();
        qvtest::CTestRoamManager& roam = tile.roam;
        for (int i = 0; i < roam.SlotCount(); ++i)
            roam.Manager(i)->SetLevel(roam.ZoomLevelCount() - 1 - roam.ZoomInLevels(), true, true, kLevelComplete);
        page.Attach(&roam, navg, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 1, 1, 0.0f, 0, 0, 0);
        navg->DrawPending();
        commands.entries.clear();
    }
    ~SNavigator() { page.Detach(); }
};

TEST(NavgView, AnIdleSliceRunsUntilSixTicksHavePassed)
{
    SNavigator n;
    ASSERT_TRUE(n.navg->IsIdling()) << "attaching starts the reduction's idle calls";
    n.navg->onStep = [&](int) { n.clock.Advance(1); };
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 6);
    EXPECT_EQ(n.clock.Now(), 1006u);

    // Steps of 4 ticks: the second one ends past the deadline, and the slice with it.
    n.navg->steps = 0;
    n.navg->onStep = [&](int) { n.clock.Advance(4); };
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 2);
}

TEST(NavgView, ASliceEndsWhenTheCoreHasNoMoreWork)
{
    SNavigator n;
    n.navg->script = {SStep{kSliceBusy}, SStep{kSliceBusy}, SStep{kSliceNone}};
    n.navg->SpendTime(); // the clock stands still: only the core's answer ends it
    EXPECT_EQ(n.navg->steps, 3);
}

TEST(NavgView, ARedrawRequestEndsTheSliceAtTheNextCheck)
{
    SNavigator n;
    n.navg->onStep = [&](int step) {
        if (step == 2)
            n.navg->UIRefreshView();
    };
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 2) << "the clock stands still: only the flag ends the slice";
    EXPECT_FALSE(n.navg->RefreshFlag());

    // A request made before the slice: the slice does no work and clears it.
    n.navg->onStep = nullptr;
    n.navg->steps = 0;
    n.navg->UIRefreshView();
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 0);
    EXPECT_FALSE(n.navg->RefreshFlag());

    // The next idle call works again (one tick per step, so it ends).
    n.navg->onStep = [&](int) { n.clock.Advance(1); };
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 6);
}

TEST(NavgView, AHiddenNavigatorTakesOneStepPerIdleCall)
{
    SNavigator n(false);
    ASSERT_FALSE(n.navg->UIVisible());
    n.navg->SpendTime();
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 2) << "the clock stands still, yet each call makes exactly one step";
    n.navg->UIRefreshView();
    n.navg->SpendTime();
    EXPECT_EQ(n.navg->steps, 2) << "a pending redraw skips the step";
    EXPECT_FALSE(n.navg->RefreshFlag());
}

TEST(NavgView, CompletingTheReductionStopsTheIdleCallsOnlyWhenAsked)
{
    SNavigator n;
    ASSERT_TRUE(n.navg->IsIdling());
    n.navg->UICompleteDownSample(false);
    EXPECT_TRUE(n.navg->IsIdling());
    n.navg->UICompleteDownSample(true);
    EXPECT_FALSE(n.navg->IsIdling());
    n.navg->UICommenceDownSample(false);
    EXPECT_TRUE(n.navg->IsIdling()) << "started whatever the flag";
}

TEST(NavgView, CommandsSentUpTheChainWithTheirParameters)
{
    SNavigator n;
    SStep running{kSliceRunning};
    running.state.cur = 30;
    running.state.max = 120;
    SStep finished{kSliceFinished, 2};
    finished.state.finished = 1;
    finished.state.cur = finished.state.max = 120;
    n.navg->script = {running, finished, SStep{kSliceNone}};
    // The progress line's first drawing asks for a redraw, which ends a slice.
    for (int i = 0; i < 3; ++i)
        n.navg->SpendTime();
    using E = CCommandLog::SEntry;
    std::vector<E> const expected = {
        E{32526, {}},        // progress on
        E{32527, {30, 120}}, // progress update: done, total
        E{32528, {}},        // progress off
        E{32512, {}},        // zoom levels complete
        E{32513, {2}},       // switch to the reported level
        E{32531, {}},        // traffic lights
    };
    EXPECT_EQ(n.commands.entries, expected);
}

TEST(NavgView, OnlyTheNavigatorWithPaneIDZeroIsPrimary)
{
    // A stage that ends asks the page view to refresh (and the lights to
    // update) only for the primary navigator.
    for (fw::PaneIDT id : {0, 7}) {
        SCOPED_TRACE(id);
        SNavigator n(true, id);
        EXPECT_EQ(n.navg->IsPrimary(), id == 0);
        SStep ended{kSliceStageEnded};
        ended.state.finished = 1;
        n.navg->script = {ended, SStep{kSliceNone}};
        n.navg->SpendTime();
        std::vector<fw::CommandT> const c = n.commands.Commands();
        bool const lights = std::find(c.begin(), c.end(), 32531) != c.end();
        EXPECT_EQ(lights, id == 0);
    }
}

TEST(NavgView, LeavingResetsTheCoresCursorState)
{
    ui_test::RecordingCursors cursors;
    SNavigator n;
    n.navg->AdjustMouseSelf(n.navg->LocalToPort(QPoint(50, 30)), 0);
    ASSERT_FALSE(cursors.Shown().empty());
    fw::CursorSpec const cross{fw::CursorSpec::Kind::Theme, fw::kThemeCrossCursor};
    fw::CursorSpec const arrow{fw::CursorSpec::Kind::Theme, fw::kThemeArrowCursor};
    EXPECT_EQ(cursors.Shown().back().cursor, cross) << "over the thumbnail";
    n.navg->MouseLeave();
    EXPECT_EQ(cursors.Shown().back().cursor, arrow) << "(-1, -1) lies outside the thumbnail";
    EXPECT_EQ(cursors.Shown().back().over, n.navg);
}

TEST(NavgView, CopiesGoToViewCoordinatesAndFillsToImageCoordinates)
{
    fw::View window;
    window.resize(60, 60);
    auto* navg = new CNavgView(fw::MakePaneInfo(1), &window);
    navg->setGeometry(0, 0, 40, 30);
    navg->ScrollImageTo(5, 7, false);
    navg->DrawPending(); // nothing attached: the core draws nothing

    CBitMap bitmap;
    ASSERT_TRUE(bitmap.Allocate(4, 2, 4));
    for (int i = 0; i < 8; ++i)
        bitmap.Words()[i] = uint32_t(0x102030 * (i + 1));
    navg->UIFocusDraw(true);
    SRect source{0, 0, 4, 2};
    SRect destination{2, 3, 6, 5};
    navg->UIDrawNavg(bitmap, source, destination);
    SRect erased{5, 7, 8, 9}; // image coordinates: local (0, 0) to (3, 2)
    SRect error{15, 17, 17, 18};
    navg->UIErrorNavg(error);
    navg->UIFocusDraw(false);

    QImage const& store = navg->GetCanvas().Image();
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(store.pixel(2 + x, 3 + y) & 0xFFFFFF, bitmap.Words()[y * 4 + x]) << x << ", " << y;
    EXPECT_EQ(store.pixel(10, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(store.pixel(11, 10) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(store.pixel(12, 10) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(store.pixel(10, 11) & 0xFFFFFF, 0xFFFFFFu);

    navg->UIFocusDraw(true);
    navg->UIEraseNavg(erased);
    navg->UIFocusDraw(false);
    EXPECT_EQ(store.pixel(2, 1) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(navg->GetCanvas().Image().pixel(2, 3) & 0xFFFFFF, bitmap.Words()[0]) << "below the erased rows";
}

TEST(NavgView, TheClipboardPictureIsTheNavigatorBitmap)
{
    ui_test::FakeClipboard clipboard;
    SNavigator n;
    CBitMap const* bitmap = n.navg->NavgBitMap();
    ASSERT_TRUE(n.navg->NavgBitMapBuilt());
    ASSERT_NE(bitmap, nullptr);
    clipboard.SetData(fw::kFlavorText, "old", 3);
    n.navg->CopyToClipboard();
    EXPECT_FALSE(clipboard.GetData(fw::kFlavorText, nullptr)) << "the picture replaces what the clipboard held";
    std::vector<uint8_t> png;
    ASSERT_TRUE(clipboard.GetData(fw::kFlavorPicture, &png));
    QImage const image = QImage::fromData(png.data(), int(png.size()), "PNG");
    ASSERT_EQ(image.size(), QSize(bitmap->Width(), bitmap->Height()));
    int differences = 0;
    for (int y = 0; y < bitmap->Height(); ++y)
        for (int x = 0; x < bitmap->Width(); ++x)
            differences += (image.pixel(x, y) & 0xFFFFFF) != (bitmap->Words()[y * bitmap->Width() + x] & 0xFFFFFF);
    EXPECT_EQ(differences, 0);
    // The thumbnail shows a page, not a blank.
    EXPECT_FALSE(ui_test::IsBlank(image));
}

TEST(NavgView, TheThumbnailIsDrawnFromTheBitmap)
{
    SNavigator n;
    CBitMap const* bitmap = n.navg->NavgBitMap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(bitmap->Width(), 100);
    ASSERT_EQ(bitmap->Height(), 75);
    n.navg->InvalidateAll();
    n.navg->DrawPending();
    QImage const& store = n.navg->GetCanvas().Image();
    // Away from the visible-area rectangle (0, 0, 50, 38) and its marks.
    int differences = 0;
    for (int y = 45; y < 75; ++y)
        for (int x = 60; x < 100; ++x)
            differences += (store.pixel(x, y) & 0xFFFFFF) != (bitmap->Words()[y * 100 + x] & 0xFFFFFF);
    EXPECT_EQ(differences, 0);
    EXPECT_EQ(store.pixel(50, 90) & 0xFFFFFF, 0xFFFFFFu) << "below the thumbnail";
}

TEST(NavgView, WithoutABitmapNothingGoesOnTheClipboard)
{
    ui_test::FakeClipboard clipboard;
    clipboard.SetData(fw::kFlavorText, "kept", 4);
    CNavgView navg;
    navg.CopyToClipboard();
    EXPECT_TRUE(clipboard.GetData(fw::kFlavorText, nullptr));
    EXPECT_FALSE(clipboard.GetData(fw::kFlavorPicture, nullptr));
}

TEST(NavgDrag, CarriesTheMarkerAloneUntilTheBitmapIsBuilt)
{
    fw::View window;
    window.resize(160, 200);
    window.move(300, 200);
    auto* navg = new CNavgView(fw::MakePaneInfo(1), &window);
    navg->setGeometry(0, 0, 100, 100);
    ASSERT_FALSE(navg->NavgBitMapBuilt());
    CNavgDrag before(QPoint(400, 250), navg); // the superview encloses it
    ASSERT_EQ(before.Items().size(), 1u);
    std::vector<fw::DragFlavor> const& f = before.Items()[0].Flavors();
    ASSERT_EQ(f.size(), 1u);
    EXPECT_EQ(f[0].type, fw::FourCharCode("vanu"));
    EXPECT_EQ(f[0].data, std::vector<uint8_t>{1});
    EXPECT_TRUE(f[0].senderOnly);
    EXPECT_TRUE(f[0].notSaved);

    // The enclosing view's frame, its top edge at the press, centred on it
    // horizontally, 8 pixels more above and below.
    EXPECT_EQ(before.Outline(), QRect(400 - 80, 250 - 8, 160, 200 + 16));

    SNavigator n;
    ASSERT_TRUE(n.navg->NavgBitMapBuilt());
    CNavgDrag after(QPoint(10, 10), n.navg, &n.window);
    ASSERT_EQ(after.Items().size(), 1u);
    fw::DragItem const& item = after.Items()[0];
    ASSERT_EQ(item.Flavors().size(), 2u);
    EXPECT_EQ(item.Flavors()[0].type, fw::FourCharCode("vanu"));
    std::vector<uint8_t> const* png = item.FlavorData(fw::kFlavorPicture);
    ASSERT_NE(png, nullptr);
    QImage const image = QImage::fromData(png->data(), int(png->size()), "PNG");
    EXPECT_EQ(image.size(), QSize(n.navg->NavgBitMap()->Width(), n.navg->NavgBitMap()->Height()));
}

TEST(ReduceBitMap, EveryPixelTakesTheSourcePixelOfItsScaledPosition)
{
    struct SCase {
        int sw, sh, dw, dh;
    } const cases[] = {{7, 5, 3, 2}, {3, 2, 7, 5}, {6, 6, 6, 6}, {1, 9, 4, 3}, {300, 7, 16, 7}};
    for (SCase const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sw << " x " << c.sh << " -> " << c.dw << " x " << c.dh);
        CBitMap source, destination;
        ASSERT_TRUE(source.Allocate(c.sw, c.sh, 4));
        ASSERT_TRUE(destination.Allocate(c.dw, c.dh, 4));
        for (int i = 0; i < c.sw * c.sh; ++i)
            source.Words()[i] = uint32_t(i * 7919 + 13) & 0xFFFFFF;
        ReduceBitMap(source, destination);
        for (int y = 0; y < c.dh; ++y)
            for (int x = 0; x < c.dw; ++x) {
                // The source position in whole pixels, rounded down.
                int const sx = int(double(x) * c.sw / c.dw + 1e-9);
                int const sy = int(double(y) * c.sh / c.dh + 1e-9);
                ASSERT_EQ(destination.Words()[y * c.dw + x], source.Words()[sy * c.sw + sx]) << x << ", " << y;
            }
    }
}

TEST(ReduceBitMap, EmptyOrPlanarBitmapsAreLeftAlone)
{
    CBitMap source, destination, planar(true);
    ASSERT_TRUE(destination.Allocate(2, 2, 4));
    for (int i = 0; i < 4; ++i)
        destination.Words()[i] = 0xABCDEF;
    ReduceBitMap(source, destination); // no source pixels
    ASSERT_TRUE(planar.Allocate(4, 4, 3));
    ReduceBitMap(planar, destination);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(destination.Words()[i], 0xABCDEFu);
}

} // namespace
