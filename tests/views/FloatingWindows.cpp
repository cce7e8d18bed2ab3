// The floating palettes, one table over the nine: the close box, the close
// asked of the window system and a caption double click all send the
// window's toggle command and leave the window alive; the operator's moves
// and resizes reach the user's window layout (and its file) under the
// window's kind, position only or position and size; nothing is written
// while there is no layout. The selection window hands accepted edits on in
// pixels and nothing for a field that is no number.
#include "dialogs/SelectionTestClasses.h"

#include "controls/ColorPanes.h"
#include "controls/TrafficLights.h"
#include "database/DataBase.h"
#include "database/WindowLayout.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/StdControls.h"
#include "uisupport/UiTestSupport.h"
#include "views/FloatingWindows.h"
#include "views/ListPageListTable.h"
#include "views/PaletteFixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>

#include <functional>
#include <memory>

namespace {

struct SPalette {
    char const* name;
    fw::ClassIDT classID;
    std::function<CFloatingPalette*(fw::Commander*)> make;
    fw::CommandT toggle;
    int kind;
    bool keepsSize;
};

// The window of its class ID, as the registry builds it.
template <class T>
std::function<CFloatingPalette*(fw::Commander*)> Maker()
{
    return [](fw::Commander* super) -> CFloatingPalette* {
        fw::PaneInfo info;
        info.classID = T::class_ID;
        QWidget* built = fw::CreatePane(info, nullptr);
        auto* w = dynamic_cast<T*>(built);
        EXPECT_NE(w, nullptr);
        if (w == nullptr) {
            delete built;
            return new T({}, super);
        }
        w->SetSuperCommander(super);
        return w;
    };
}

std::vector<SPalette> const& Palettes()
{
    static std::vector<SPalette> const table = {
        {"tools", fw::FourCharCode("FTOL"), Maker<CFTolWindow>(), 32515, 2, true},
        {"magnifier", fw::FourCharCode("FMAG"), Maker<CFMagWindow>(), 32517, 3, false},
        {"dot gain", fw::FourCharCode("FDOT"), Maker<CFDotWindow>(), 32516, 4, false},
        {"duplex", fw::FourCharCode("FDUP"), Maker<CFDupWindow>(), 32519, 5, true},
        {"selection", fw::FourCharCode("FSEL"), Maker<CFSelWindow>(), 6400, 6, false},
        {"tone curve", fw::FourCharCode("FTON"), Maker<CFTonWindow>(), 32521, 7, false},
        {"separations", fw::FourCharCode("FSEP"), Maker<CFSepWindow>(), 32523, 8, true},
        {"spectral", fw::FourCharCode("FSPE"), Maker<CSpectralWindow>(), 32529, 9, false},
        {"light source", fw::FourCharCode("FLIG"), Maker<CLightSourceWindow>(), 32530, 10, false},
    };
    return table;
}

class FloatingWindowsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        selection_test::RegisterEntryClasses();
        RegisterFloatingWindowClasses();
        static int n = 0;
        db.SetUserSpace(4100 + n++);
        gWindowLayout = nullptr;
    }
    void TearDown() override { gWindowLayout = nullptr; }

    // The window shown at a place the program chose.
    static std::unique_ptr<CFloatingPalette> Shown(SPalette const& p, fw::Commander* super, QRect bounds)
    {
        std::unique_ptr<CFloatingPalette> w(p.make(super));
        w->SetTitle(p.name);
        w->SetBoundsByProgram(bounds);
        ui_test::ShowAndActivate(w.get());
        QApplication::processEvents();
        return w;
    }

    static SWindowPosition Record(CWindowLayout& layout, int kind)
    {
        SWindowPosition pos;
        EXPECT_TRUE(layout.GetWindowPosition(unsigned(kind), &pos));
        return pos;
    }

    CDataBase db;
};

TEST_F(FloatingWindowsTest, CloseBoxCloseRequestAndDoubleClickSendTheToggleAndTheWindowLivesOn)
{
    for (SPalette const& p : Palettes()) {
        SCOPED_TRACE(p.name);
        ui_test::RecordingCommander app("app");
        app.Obey(p.toggle);
        auto w = Shown(p, &app, QRect(120, 120, 220, 160));
        EXPECT_EQ(fw::PaneOf(w.get())->GetClassID(), p.classID);
        EXPECT_EQ(w->WindowKind(), p.kind);
        EXPECT_EQ(w->KeepsSize(), p.keepsSize);
        EXPECT_EQ(w->ToggleCommand(), p.toggle);

        fw::CaptionBar* caption = w->Caption();
        // A single click on the caption is a drag, not a toggle.
        ui_test::Click(caption, QPoint(caption->width() - 20, caption->height() / 2));
        EXPECT_TRUE(app.Obeyed().empty());

        ui_test::Click(caption, caption->CloseBoxRect().center());
        EXPECT_EQ(app.Obeyed(), std::vector<fw::CommandT>{p.toggle});

        EXPECT_FALSE(w->close()); // the window system's close
        EXPECT_EQ(app.Obeyed(), (std::vector<fw::CommandT>{p.toggle, p.toggle}));

        ui_test::DoubleClick(caption, QPoint(caption->width() / 2, caption->height() / 2));
        EXPECT_EQ(app.Obeyed(), (std::vector<fw::CommandT>(3, p.toggle)));
        // Hiding is the application's: the window is still there and shown.
        EXPECT_TRUE(w->isVisible());
    }
}

// An application that hides and shows the palette on its toggle command.
class CHidingApp : public fw::Commander {
public:
    QWidget* window = nullptr;
    fw::CommandT toggle = 0;
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        if (command != toggle)
            return fw::Commander::ObeyCommand(command, param);
        window->setVisible(!window->isVisible());
        return true;
    }
};

TEST_F(FloatingWindowsTest, ADoubleClickHidesThePaletteAndItReopensInItsPlace)
{
    CWindowLayout layout;
    ASSERT_TRUE(layout.SetDataBase(&db));
    gWindowLayout = &layout;
    CHidingApp app;
    app.toggle = 32523;
    auto w = Shown(Palettes()[6], &app, QRect(200, 220, 240, 180));
    app.window = w.get();
    QRect before = w->geometry();
    fw::CaptionBar* caption = w->Caption();
    ui_test::DoubleClick(caption, QPoint(caption->width() / 2, caption->height() / 2));
    QApplication::processEvents();
    EXPECT_FALSE(w->isVisible());
    app.ObeyCommand(app.toggle, nullptr); // chosen from the menu
    QApplication::processEvents();
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->geometry(), before);
    // Hiding and showing is no move of the operator's.
    EXPECT_EQ(Record(layout, 8).valid, 0);
}

TEST_F(FloatingWindowsTest, WithoutASuperCommanderClosingDoesNothing)
{
    QPointer<CFloatingPalette> w = Shown(Palettes()[1], nullptr, QRect(100, 100, 200, 150)).release();
    EXPECT_FALSE(w->close());
    w->AttemptClose();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    delete w.data();
}

TEST_F(FloatingWindowsTest, TheOperatorsMovesAndResizesAreSavedUnderTheWindowsKind)
{
    for (SPalette const& p : Palettes()) {
        SCOPED_TRACE(p.name);
        static int space = 4500;
        db.SetUserSpace(space++); // a user of its own for each window
        CWindowLayout layout;
        ASSERT_TRUE(layout.SetDataBase(&db));
        // A stored place with its own size.
        SWindowPosition before = Record(layout, p.kind);
        before.valid = kWindowPositionSet | kWindowSizeSet;
        before.left = 1;
        before.top = 2;
        before.width = 333;
        before.height = 444;
        ASSERT_TRUE(layout.UpdateWindowPosition(p.kind, &before));
        gWindowLayout = &layout;

        ui_test::RecordingCommander app("app");
        auto w = Shown(p, &app, QRect(100, 100, 200, 150));
        // The program's placing is not the operator's.
        SWindowPosition placed = Record(layout, p.kind);
        EXPECT_EQ(placed.left, 1);
        EXPECT_EQ(placed.width, 333);

        w->move(130, 140);
        QApplication::processEvents();
        SWindowPosition moved = Record(layout, p.kind);
        EXPECT_EQ(moved.stamp, before.stamp);
        EXPECT_EQ(moved.left, w->geometry().left());
        EXPECT_EQ(moved.top, w->geometry().top());
        EXPECT_EQ(moved.left, 130);
        EXPECT_EQ(moved.valid & kWindowPositionSet, kWindowPositionSet);
        EXPECT_EQ(moved.width, p.keepsSize ? 200 : 333);
        EXPECT_EQ(moved.height, p.keepsSize ? 150 : 444);

        w->resize(260, 170);
        QApplication::processEvents();
        SWindowPosition resized = Record(layout, p.kind);
        EXPECT_EQ(resized.width, p.keepsSize ? 260 : 333);
        EXPECT_EQ(resized.height, p.keepsSize ? 170 : 444);

        // The layout wrote it: the next login reads it back.
        gWindowLayout = nullptr;
        CWindowLayout again;
        ASSERT_TRUE(again.SetDataBase(&db));
        SWindowPosition read = Record(again, p.kind);
        EXPECT_EQ(read.left, 130);
        EXPECT_EQ(read.top, 140);
        EXPECT_EQ(read.width, resized.width);
        EXPECT_EQ(read.height, resized.height);

        // Other kinds are untouched.
        for (int kind = 0; kind < int(kWindowKinds); ++kind)
            if (kind != p.kind)
                EXPECT_EQ(Record(again, kind).valid, 0) << kind;
    }
}

TEST_F(FloatingWindowsTest, NothingIsSavedWhileThereIsNoLayout)
{
    CWindowLayout layout;
    ASSERT_TRUE(layout.SetDataBase(&db));
    ui_test::RecordingCommander app("app");
    for (SPalette const& p : Palettes()) {
        SCOPED_TRACE(p.name);
        auto w = Shown(p, &app, QRect(100, 100, 200, 150));
        w->setGeometry(150, 160, 240, 180);
        QApplication::processEvents();
        EXPECT_EQ(Record(layout, p.kind).valid, 0);
    }
    CWindowLayout again;
    ASSERT_TRUE(again.SetDataBase(&db));
    for (SPalette const& p : Palettes())
        EXPECT_EQ(Record(again, p.kind).valid, 0) << p.name;
}

// What the application's hooks look up in each layout: pane IDs and their
// classes, the items of the fixed popups, and the nesting the section
// commands rely on (panel 80 moves with the part 70 above it).
struct SLayoutNeeds {
    int layout;
    fw::ClassIDT root;
    std::vector<std::pair<std::vector<fw::PaneIDT>, char const*>> panes;
    std::vector<std::pair<fw::PaneIDT, std::vector<std::string>>> items;
    bool sections;
};

std::vector<fw::PaneIDT> Range(fw::PaneIDT first, fw::PaneIDT last)
{
    std::vector<fw::PaneIDT> ids;
    for (fw::PaneIDT id = first; id <= last; ++id)
        ids.push_back(id);
    return ids;
}

TEST_F(FloatingWindowsTest, EachLayoutHoldsThePanesItsHooksLookUp)
{
    qvtest::RegisterPaletteContentClasses();
    std::vector<std::string> const units = {"Inches", "Centimetres", "Millimetres", "Pixels", "Points"};
    std::vector<fw::PaneIDT> const views = {40, 50, 60, 70, 80};
    SLayoutNeeds const table[] = {
        {6100, CFMagWindow::class_ID, {{{1}, "MAGN"}}, {}, false},
        {6300, CFDupWindow::class_ID, {{{1}, "HTBU"}, {{2}, "slid"}, {{3}, "FXPB"}}, {{3, {"Left to right", "Top to bottom"}}}, false},
        {6000,
         CFDotWindow::class_ID,
         {{{10, 41, 64}, "FXPB"}, {{20, 42}, "HCIC"}, {{43}, "cbox"}, {{61, 62}, "slid"}, {{63}, "HTBU"},
          {{81}, "GAIN"}, {{30, 51, 71}, "FIXT"}, {views, "view"}},
         {{64, {"Positive", "Negative"}}},
         true},
        {6400,
         CFSelWindow::class_ID,
         {{{10, 11, 80}, "FXPB"}, {{20, 21}, "HCIC"}, {{23}, "HTBU"}, {{30}, "FIXT"}, {{40}, "view"}, {{81}, "CSTX"},
          {Range(83, 86), "FTXT"}},
         {{80, units}},
         false},
        {6600,
         CFTonWindow::class_ID,
         {{{10, 41, 61, 64}, "FXPB"}, {{20, 42}, "HCIC"}, {{43, 62}, "cbox"}, {{63}, "HTBU"}, {{81}, "TONE"},
          {Range(100, 123), "FTXT"}, {Range(200, 223), "FTXT"}, {Range(300, 323), "CSTX"}, {{30, 51, 71}, "FIXT"},
          {views, "view"}},
         {{61, {"Percent", "Levels"}}, {64, {"Absolute", "Relative"}}},
         true},
        {1300, CFSepWindow::class_ID, {{{12}, "LPGL"}, {{22}, "SEPS"}, {{23, 24}, "pane"}}, {}, false},
        {9000,
         CSpectralWindow::class_ID,
         {{{10, 41, 61}, "FXPB"}, {{20, 42, 62, 66}, "HCIC"}, {{43}, "cbox"}, {{63}, "FTXT"}, {{64, 65, 82}, "CSTX"},
          {{67}, "COLP"}, {{68}, "TRAF"}, {{69}, "HTBU"}, {{81}, "SPEC"}, {Range(200, 235), "FTXT"},
          {{30, 51, 71}, "FIXT"}, {views, "view"}},
         {},
         true},
        {9400,
         CLightSourceWindow::class_ID,
         {{{10, 64}, "FXPB"}, {{20, 65}, "HCIC"}, {{63}, "HTBU"}, {{81}, "SPEC"}, {{82}, "CSTX"},
          {Range(200, 235), "FTXT"}, {{51, 71}, "FIXT"}, {{50, 60, 70, 80}, "view"}},
         {},
         true},
        {32500,
         CCropOperateDialog::class_ID,
         {{{1, 2, 80}, "FXPB"}, {{12}, "FTXT"}, {{13, 14}, "cbox"}, {{15, 16, 17}, "pbut"}, {{81}, "CSTX"},
          {Range(83, 86), "FTXT"}},
         {{80, units}},
         false},
    };
    for (SLayoutNeeds const& n : table) {
        SCOPED_TRACE(n.layout);
        std::unique_ptr<fw::Window> w(fw::MakeWindow(n.layout, nullptr));
        ASSERT_NE(w, nullptr) << fw::LastLayoutError();
        EXPECT_EQ(fw::PaneOf(w.get())->GetClassID(), n.root);
        for (auto const& [ids, cls] : n.panes)
            for (fw::PaneIDT id : ids) {
                fw::Pane* p = fw::FindPaneByID(w.get(), id);
                ASSERT_NE(p, nullptr) << id;
                EXPECT_EQ(p->GetClassID(), fw::ClassIDOfText(QString::fromLatin1(cls))) << id;
            }
        for (auto const& [id, texts] : n.items) {
            auto* popup = fw::GetPane<fw::PopupMenu>(w.get(), id);
            std::vector<std::string> shown;
            for (int i = 1; i <= popup->CountItems(); ++i)
                shown.push_back(popup->GetItemText(i));
            EXPECT_EQ(shown, texts) << id;
        }
        if (n.sections) {
            fw::Pane* part = fw::FindPaneByID(w.get(), 70);
            ASSERT_NE(part, nullptr);
            EXPECT_NE(fw::FindPaneByID(part->Widget(), 80), nullptr);
        }
    }
}

// A frame stored by an earlier run that is thinner than the palette's
// layout (a strip of its caption, or a sliver of its width) comes back at a
// size the operator can use; its place is kept, and a larger frame is kept
// whole. The layouts' own sizes are written here as the files give them.
TEST_F(FloatingWindowsTest, AThinStoredFrameComesBackAtTheLayoutsSize)
{
    fw::RegisterPaneClass(CListPageListTable::class_ID, [](fw::PaneInfo const& i, QWidget* p) -> QWidget* {
        return new CListPageListTable(i, nullptr, p);
    });
    struct SCase {
        int layout;
        QSize size;
    } const palettes[] = {{6100, {200, 216}}, {1300, {260, 388}}};
    for (SCase const& c : palettes) {
        SCOPED_TRACE(c.layout);
        std::unique_ptr<fw::Window> built(fw::MakeWindow(c.layout, nullptr));
        ASSERT_NE(built, nullptr) << fw::LastLayoutError();
        auto* palette = dynamic_cast<CFloatingPalette*>(built.get());
        ASSERT_NE(palette, nullptr);
        QSize const layout = c.size;
        EXPECT_EQ(palette->LayoutSize(), layout);
        struct SStored {
            QRect frame;
            QSize comes;
        } const stored[] = {
            {QRect(900, 300, layout.width(), 16), layout},                            // the caption alone
            {QRect(900, 300, 12, layout.height()), layout},                           // a sliver
            {QRect(900, 300, 5, 5), layout},                                          // next to nothing
            {QRect(900, 300, layout.width() + 40, 16), {layout.width() + 40, layout.height()}},
            {QRect(900, 300, layout.width() + 40, layout.height() + 60), layout + QSize(40, 60)},
        };
        for (SStored const& s : stored) {
            QRect const got = palette->RestoredFrame(s.frame);
            EXPECT_EQ(got.topLeft(), s.frame.topLeft());
            EXPECT_EQ(got.size(), s.comes) << s.frame.width() << "x" << s.frame.height();
        }
    }
    // A palette made without a layout has none to hold to: the frame stays.
    CFMagWindow bare;
    EXPECT_EQ(bare.RestoredFrame(QRect(1, 2, 3, 4)), QRect(1, 2, 3, 4));
}

class SelectionWindowTest : public FloatingWindowsTest {
protected:
    void SetUp() override
    {
        FloatingWindowsTest::SetUp();
        window.reset(dynamic_cast<CFSelWindow*>(fw::MakeWindow(CFSelWindow::kLayoutID, &app)));
        ASSERT_NE(window, nullptr) << fw::LastLayoutError();
        window->SetBoundsSink([this](int l, int t, int w, int h, double x, double y) {
            sent.push_back({l, t, w, h});
            resolutions.push_back({x, y});
        });
        window->SetPageSize(2000, 4000, 200, 400);
        window->SetSelection(10, 20, 30, 40, 200, 400, true);
    }
    fw::EditText* Field(fw::PaneIDT id) { return fw::GetPane<fw::EditText>(window.get(), id); }
    void Fill(std::vector<std::string> const& texts)
    {
        for (size_t i = 0; i < texts.size(); ++i)
            Field(CSelectionBaseDlg::kPaneLeft + fw::PaneIDT(i))->SetText(texts[i]);
    }

    ui_test::RecordingCommander app{"app"};
    std::unique_ptr<CFSelWindow> window;
    std::vector<std::vector<int>> sent;
    std::vector<std::pair<double, double>> resolutions;
    CRecordingDialogs alerts;
};

TEST_F(SelectionWindowTest, AnEditReachesThePageViewInPixels)
{
    window->SelectUnit(UM_Inches);
    window->ShowReadouts();
    EXPECT_EQ(Field(CSelectionBaseDlg::kPaneLeft)->GetText(), "0.0500"); // 10 / 200
    EXPECT_EQ(Field(CSelectionBaseDlg::kPaneHeight)->GetText(), "0.1000"); // 40 / 400
    Fill({"0.5", "0.25", "1.5", "2"});
    window->ListenToMessage(CSelectionBaseDlg::msg_LeftChanged + 1, nullptr);
    // Left and width at 200 dpi, top and height at 400.
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], (std::vector<int>{100, 100, 300, 800}));
    EXPECT_EQ(resolutions[0], (std::pair<double, double>{200, 400}));
    EXPECT_TRUE(alerts.Texts().empty());
}

TEST_F(SelectionWindowTest, AnUnreadableFieldSendsNothing)
{
    Fill({"1", "2", "abc", "4"});
    window->ListenToMessage(CSelectionBaseDlg::msg_LeftChanged + 2, nullptr);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(alerts.Texts(), std::vector<std::string>{"Please enter a valid value for Width."});
}

TEST_F(SelectionWindowTest, AFieldTellsItsEditOnceTheOperatorIsDone)
{
    ui_test::RecordingListener heard;
    Field(CSelectionBaseDlg::kPaneTop)->AddListener(&heard);
    ASSERT_TRUE(ui_test::ShowAndActivate(window.get()));
    fw::EditText* top = Field(CSelectionBaseDlg::kPaneTop);
    top->setFocus();
    top->selectAll();
    ui_test::TypeText(top, "-");
    EXPECT_TRUE(heard.Heard().empty()); // not yet a number, and not done
    ui_test::TypeText(top, "5");
    ui_test::TypeKey(top, Qt::Key_Return);
    ASSERT_EQ(heard.Heard().size(), 1u);
    EXPECT_EQ(heard.Heard()[0].message, CSelectionBaseDlg::msg_LeftChanged + 1);
    // Setting a field from data tells nothing.
    heard.Clear();
    window->ShowReadouts();
    top->clearFocus();
    QApplication::processEvents();
    EXPECT_TRUE(heard.Heard().empty());
}

TEST_F(SelectionWindowTest, TheUnitPopupRedrawsWithoutStoringAndWithoutSending)
{
    auto* units = fw::GetPane<fw::PopupMenu>(window.get(), CSelectionBaseDlg::kPaneUnits);
    units->SetValue(CSelectionBaseDlg::ItemOfUnit(UM_Millimeters));
    window->ListenToMessage(CSelectionBaseDlg::msg_UnitChanged, nullptr);
    EXPECT_EQ(Field(CSelectionBaseDlg::kPaneWidth)->GetText(), "3.81"); // 30 / 200 * 25.4
    EXPECT_EQ(fw::GetPane<fw::StaticText>(window.get(), CSelectionBaseDlg::kPanePageSize)->GetText(),
              "254.00 x 254.00"); // 2000 / 200 and 4000 / 400 inches
    EXPECT_EQ(window->StoredUnit(), UM_Pixels);
    EXPECT_TRUE(sent.empty());
}

} // namespace

// A palette's first place: beside the main window where the screen has room,
// else inside it below the menu bar and the tool strip; never above the
// bar's bottom; each kind a step further so that palettes opened together
// stay apart. The expected places are the rule worked out by hand.
TEST(PaletteFirstPlace, BesideTheMainWindowOrInsideItBelowItsMenuBar)
{
    struct SCase {
        char const* what;
        QSize palette;
        QRect main;
        int barBottom;
        QRect screen;
        int kind;
        QPoint expected;
    };
    SCase const cases[] = {
        // A main window of columns 0 to 1179 on a 1600 screen: 1187 + 300 fits.
        {"room on the right", {300, 290}, {0, 0, 1180, 711}, 19, {0, 0, 1600, 1200}, 2, {1179 + 8, 19 + 48}},
        {"kind 0 at the bar's bottom", {300, 290}, {0, 0, 1180, 711}, 19, {0, 0, 1600, 1200}, 0, {1179 + 8, 19}},
        // A 1280 screen has no room beside: inside, 8 from the right edge,
        // a step left per kind, below the bar and the strip.
        {"no room: inside", {300, 290}, {0, 0, 1180, 711}, 19, {0, 0, 1280, 800}, 2,
         {1179 - 8 - 300 - 48, 19 + 40 + 48}},
        // A short screen: up to its bottom, never above the bar.
        {"short screen", {300, 290}, {0, 0, 1180, 300}, 19, {0, 0, 1280, 320}, 7, {1179 - 8 - 300 - 168, 29}},
        {"tiny screen: below the bar all the same", {300, 290}, {0, 0, 1180, 300}, 19, {0, 0, 1280, 200}, 3,
         {1179 - 8 - 300 - 72, 20}},
        // A main window moved down and right on a wide screen.
        {"main window elsewhere", {200, 100}, {300, 200, 800, 600}, 222, {0, 0, 1920, 1080}, 4, {1099 + 8, 222 + 96}},
    };
    for (SCase const& c : cases) {
        QPoint const got = CFloatingPalette::FirstPlace(c.palette, c.main, c.barBottom, c.screen, c.kind);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.x() << "," << got.y();
        EXPECT_GT(got.y(), c.barBottom - 1) << c.what;
    }
}

// Palettes opened one after another: each first place keeps clear of those
// already on screen and of the main window's menu bar. The frames are what
// the operator's trial saw: the stepped places of one column overlap.
TEST(PaletteFirstPlace, APaletteOpenedBesideOthersCoversNoneOfThemNorTheMenuBar)
{
    QRect const main(0, 0, 1180, 711), screen(0, 0, 1600, 1200);
    int const bar = 19;
    // Separations (8), Measurement Tools (2), Magnifier (3), Dot Gain (4).
    struct SPalette {
        int kind;
        QSize size;
    } const palettes[] = {{8, {240, 320}}, {2, {300, 290}}, {3, {260, 280}}, {4, {320, 300}}};
    std::vector<QRect> taken;
    for (SPalette const& p : palettes) {
        QPoint const at = CFloatingPalette::FirstPlace(p.size, main, bar, screen, p.kind, taken);
        QRect const frame(at, p.size);
        EXPECT_TRUE(screen.contains(frame)) << "kind " << p.kind;
        EXPECT_FALSE(frame.intersects(QRect(QPoint(0, 0), QPoint(main.right(), bar)))) << "kind " << p.kind;
        for (QRect const& t : taken)
            EXPECT_FALSE(frame.intersects(t)) << "kind " << p.kind << " at " << at.x() << "," << at.y();
        taken.push_back(frame);
    }
    // Worked by hand: each stepped place lies on an earlier palette, and
    // the nearest free place beside the main window is below the last one
    // in the column; the fourth finds no room there and goes inside the
    // main window below its bar and tool strip, beside the column.
    EXPECT_EQ(taken[0].topLeft(), QPoint(1187, 19));
    EXPECT_EQ(taken[1].topLeft(), QPoint(1187, 346));
    EXPECT_EQ(taken[2].topLeft(), QPoint(1187, 643));
    EXPECT_EQ(taken[3].topLeft(), QPoint(1187 - 8 - 320, 59));
}

// Its largest size first, then its present size, then the stepped place: a
// Light Source palette (316 x 518 with its panels open, 316 x 94 closed) on
// a 1280 x 800 screen the main window fills, with two bands of palettes
// leaving a free strip across the screen. Worked by hand: kind 10 steps 48
// left of the main window's right edge less 8 and its width (907), 48 below
// the bar and the strip (107); the strip's first free row is 8 below the
// upper band.
TEST(PaletteFirstPlace, WhereItsLargestFitsNowhereItTakesAFreePlaceAsItIs)
{
    QRect const main(0, 0, 1280, 800), screen(0, 0, 1280, 800);
    int const bar = 19;
    QSize const largest(316, 518), present(316, 94);
    QRect const upper(0, 59, 1280, 341); // rows 59 to 399
    struct SCase {
        char const* what;
        std::vector<QRect> taken;
        QRect expected;
    } const cases[] = {
        {"nothing open: its largest at the stepped place", {}, {907, 107, 316, 518}},
        {"a strip of 120 rows free: as it is, in the strip", {upper, {0, 520, 1280, 280}}, {907, 407, 316, 94}},
        {"a strip of 80 rows: the stepped place at its largest", {upper, {0, 480, 1280, 320}}, {907, 107, 316, 518}},
    };
    for (SCase const& c : cases) {
        QRect const got = CFloatingPalette::FirstFrame(largest, main, bar, screen, 10, c.taken, present);
        EXPECT_EQ(got, c.expected) << c.what << ": got " << got.x() << "," << got.y() << " " << got.width() << "x"
                                   << got.height();
        EXPECT_EQ(CFloatingPalette::FirstPlace(largest, main, bar, screen, 10, c.taken, present), got.topLeft())
            << c.what;
    }
}

