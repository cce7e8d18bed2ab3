// The command table's window work on real windows offscreen: the main
// window's layout with a tool bar window's twin fields, and a data-set style
// window whose panels are disclosed.
#include "controls/ColorPanes.h"
#include "database/WindowLayout.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "shell/CommandDispatch.h"
#include "shell/QuarryviewUI.h"
#include "shell/RecordingShellCore.h"
#include "shell/ShellWindows.h"
#include "uisupport/UiFakes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Calls = std::vector<std::string>;

class CommandWindows : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui_test::ResetFramework();
        CQuarryviewUI::RegisterClasses();
        main.reset(fw::MakeWindow(1000, nullptr));
        ASSERT_NE(main, nullptr) << fw::LastLayoutError();
        windows.RegisterWindow(shellwin::kMain, main.get());
        // Tool bar windows 4 and 6 (2300, 2500) with their copies of the fields.
        for (int id : {2300, 2500}) {
            auto bar = std::make_unique<fw::Window>(fw::MakePaneInfo(id));
            windows.RegisterWindow(id, bar.get());
            bars.push_back(std::move(bar));
        }
        new fw::EditText(fw::MakePaneInfo(116), bars[0].get(), 0, 8, nullptr, bars[0].get());
        new fw::EditText(fw::MakePaneInfo(126), bars[1].get(), 0, 8, nullptr, bars[1].get());
        new fw::EditText(fw::MakePaneInfo(136), bars[1].get(), 0, 8, nullptr, bars[1].get());
    }
    void TearDown() override
    {
        bars.clear();
        main.reset();
        ui_test::ResetFramework();
    }
    std::string Text(int window, int pane) { return windows.FieldText(window, pane); }
    Calls Run(fw::CommandT command)
    {
        core.calls.clear();
        dispatch.Obey(command, nullptr);
        return core.Operations();
    }

    shell_test::RecordingCoreCalls core;
    CShellWindowsOfApp windows;
    int32_t job = 0, page = 0, separation = 0;
    CCommandDispatch dispatch{core, windows, SContextRow{job, page, separation}};
    std::unique_ptr<fw::Window> main;
    std::vector<std::unique_ptr<fw::Window>> bars;
};

TEST_F(CommandWindows, GridSizeFieldAndItsTwin)
{
    core.gridSize = 5;
    windows.SetFieldText(shellwin::kMain, 116, "abc");
    EXPECT_EQ(Run(1116), Calls{});
    EXPECT_EQ(core.gridSize, 5);
    EXPECT_EQ(Text(2300, 116), "abc");

    windows.SetFieldText(shellwin::kMain, 116, "12.345");
    EXPECT_EQ(Run(1116), Calls{"SetGridSize(12.345)"});
    EXPECT_EQ(Text(shellwin::kMain, 116), "12.3");
    EXPECT_EQ(Text(2300, 116), "12.3");
}

TEST_F(CommandWindows, InkLimitFromTheToolBarWritesTheMainWindowsTwin)
{
    windows.SetFieldText(shellwin::kMain, 126, "300");
    windows.SetFieldText(2500, 126, "280");
    bars[1]->show();
    // The tool bar's field is being edited: it sent the message.
    auto* field = dynamic_cast<fw::EditText*>(fw::FindPaneByID(bars[1].get(), 126));
    ASSERT_NE(field, nullptr);
    fw::Commander::SwitchTarget(field);
    EXPECT_EQ(Run(1126), Calls{"SetMaxInkLimit(280)"});
    EXPECT_EQ(Text(shellwin::kMain, 126), "280");
    EXPECT_EQ(Text(2500, 126), "280");
    fw::Commander::SwitchTarget(nullptr);

    // From the main window's field the tool bar's copy follows.
    windows.SetFieldText(shellwin::kMain, 136, "12");
    EXPECT_EQ(Run(1136), Calls{"SetMinInkLimit(12)"});
    EXPECT_EQ(Text(2500, 136), "12");
}

// The main window's ink-limit swatches: a colour chosen with the picker
// reaches the core as the message's colour, and the tool bar's twin takes it
// without answering again.
TEST_F(CommandWindows, InkLimitColourChosenOnTheMainWindowsSwatch)
{
    struct ToDispatch : fw::Listener {
        CCommandDispatch& dispatch;
        int heard = 0;
        explicit ToDispatch(CCommandDispatch& d) : dispatch(d) {}
        void ListenToMessage(fw::MessageT message, void* param) override
        {
            ++heard;
            dispatch.Obey(message, param);
        }
    } application(dispatch);
    fw::LinkListenerToControls(&application, main.get());
    auto* twin = new CGAColorSwatchControl(fw::MakePaneInfo(128), 1128, {}, {}, bars[1].get());
    new CGAColorSwatchControl(fw::MakePaneInfo(138), 1138, {}, {}, bars[1].get());
    twin->AddListener(&application);
    auto* swatch = fw::GetPane<CGAColorSwatchControl>(main.get(), 128);
    main->resize(1200, 800);
    ASSERT_TRUE(ui_test::ShowAndActivate(main.get()));

    ui_test::FakeColorPicker picker;
    picker.QueueChoice({0xFFFF, 0x8000, 0x0101});
    ui_test::Click(swatch, swatch->rect().center());
    EXPECT_EQ(core.Operations(), Calls{"SetMaxInkLimitColor(65535/32768/257)"});
    EXPECT_EQ(application.heard, 1);
    EXPECT_EQ(twin->GetSwatchColor(), (fw::RGBColor{0xFFFF, 0x8000, 0x0101}));
    EXPECT_EQ(swatch->GetSwatchColor(), (fw::RGBColor{0xFFFF, 0x8000, 0x0101}));
}

TEST_F(CommandWindows, AMissingPaneEndsTheCommand)
{
    // The selection window was never made: its panel command throws.
    EXPECT_THROW(Run(6430), fw::Error);
    EXPECT_FALSE(windows.WindowVisible(shellwin::kSelection));
}

TEST_F(CommandWindows, SpectralPanelsOnARealWindow)
{
    auto spectral = std::make_unique<fw::Window>(fw::MakePaneInfo(shellwin::kSpectral));
    spectral->resize(300, 400);
    int const heights[] = {40, 50, 60, 70, 80};
    for (int pane : heights) {
        auto* v = new fw::View(fw::MakePaneInfo(pane), spectral.get());
        v->resize(300, pane == 40 || pane == 60 || pane == 80 ? 30 : 20);
    }
    // Its triangles, open as a layout makes them.
    for (int triangle : {30, 51, 71})
        new fw::DisclosureTriangle(fw::MakePaneInfo(triangle), fw::msg_Nothing, 1, spectral.get());
    windows.RegisterWindow(shellwin::kSpectral, spectral.get());
    spectral->show();
    // The main window is hidden: each command hides its panel once.
    for (int round = 0; round < 2; ++round)
        for (fw::CommandT c : {9030, 9051, 9071})
            Run(c);
    EXPECT_EQ(spectral->height(), 400 - 3 * 30);
    for (int panel : {40, 60, 80})
        EXPECT_FALSE(windows.PaneVisible(shellwin::kSpectral, panel)) << panel;
    for (int triangle : {30, 51, 71})
        EXPECT_EQ(windows.ControlValue(shellwin::kSpectral, triangle), 0) << "triangle " << triangle << " shows open";
    // The last command (9071) leaves 50, 60 and 70 unbound at the bottom.
    for (int pane : {50, 60, 70})
        EXPECT_FALSE(fw::FindPaneByID(spectral.get(), pane)->GetFrameBinding().bottom) << pane;
    // With the main window shown, a panel comes back and the window grows.
    main->show();
    Run(9051);
    EXPECT_TRUE(windows.PaneVisible(shellwin::kSpectral, 60));
    EXPECT_EQ(spectral->height(), 400 - 2 * 30);
    EXPECT_TRUE(fw::FindPaneByID(spectral.get(), 60)->GetFrameBinding().bottom);
    EXPECT_FALSE(fw::FindPaneByID(spectral.get(), 50)->GetFrameBinding().bottom);
    windows.RegisterWindow(shellwin::kSpectral, nullptr);
}

// A section of a palette shown and hidden again by its command changes the
// palette's size, which is the program's doing: no place of the operator's
// is kept for it (it would stand there at every later start).
TEST_F(CommandWindows, ASectionShownOrHiddenKeepsNoPlaceOfTheOperators)
{
    CWindowLayout layout;
    CWindowLayout* const before = gWindowLayout;
    gWindowLayout = &layout;
    std::unique_ptr<fw::Window> spectral(fw::MakeWindow(shellwin::kSpectral, nullptr));
    ASSERT_NE(spectral, nullptr) << fw::LastLayoutError();
    windows.RegisterWindow(shellwin::kSpectral, spectral.get());
    main->show();
    spectral->show();
    int const height = spectral->height();
    Run(9051);
    EXPECT_NE(spectral->height(), height);
    Run(9051);
    EXPECT_EQ(spectral->height(), height);
    SWindowPosition pos;
    ASSERT_TRUE(layout.GetWindowPosition(9, &pos));
    EXPECT_EQ(pos.valid & kWindowPositionSet, 0);
    windows.RegisterWindow(shellwin::kSpectral, nullptr);
    gWindowLayout = before;
}

} // namespace
