// The command table's calls answered by a real core (recording its hooks):
// colours scaled from 16-bit components, the separation layouts as the core's
// hand speeds, the cylinder seam read back, and one command-state record for
// the control box and the menus.
#include "shell/ShellCoreCalls.h"

#include "core/CommandStates.h"
#include "database/Color.h"
#include "database/Status.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "support/InputsCore.h"
#include "support/ViewCore.h"

#include <gtest/gtest.h>

namespace {

TEST(ShellCoreCalls, ColoursAreScaledFrom16BitComponents)
{
    qvtest::CViewCore core;
    core.ShowPage({"A.pgb"});
    CShellCoreCallsOfCore calls(core);
    calls.SetMaxInkLimitColor({65535, 0, 32768});
    calls.SetMinInkLimitColor({0, 13107, 65535});
    CColor const* max = core.MaxInkLimitColor();
    CColor const* min = core.MinInkLimitColor();
    EXPECT_FLOAT_EQ(max->fRed, 1.0f);
    EXPECT_FLOAT_EQ(max->fGreen, 0.0f);
    EXPECT_FLOAT_EQ(max->fBlue, 32768 / 65535.0f);
    EXPECT_FLOAT_EQ(min->fGreen, 0.2f); // 13107 / 65535
    EXPECT_FLOAT_EQ(min->fBlue, 1.0f);
}

TEST(ShellCoreCalls, LayoutsSeamAndTheRecord)
{
    qvtest::CViewCore core;
    core.ShowPage({"A.pgb"});
    CShellCoreCallsOfCore calls(core);
    // Separation layouts 1 to 3 are the core's hand speeds (checked by
    // bytes 97 to 99); in the order 2, 3, 1 each one is a change.
    for (int layout : {2, 3, 1}) {
        calls.SetSeparationLayout(layout);
        EXPECT_EQ(core.HandSpeed(), layout);
    }
    calls.SetCylinderSeam(3);
    EXPECT_EQ(calls.CylinderSeam(), 3);

    core.ClearCalls();
    calls.UpdateControlBox();
    auto set = core.CallsOf("UISetCommandStates");
    auto box = core.CallsOf("UIUpdateControlBox");
    ASSERT_EQ(set.size(), 1u);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(set[0].args, box[0].args); // the same record
}

// The main window's activation and deactivation redraw the input title of
// the input on screen: a TIFF client input with its kind, not "No Input -
// Client"; a local one and no input as before.
TEST(ShellCoreCalls, TheActivatedWindowsTitleNamesTheCurrentInputsKind)
{
    qvtest::CInputsFixture f;
    qvtest::CInputsCore& core = f.core;
    CTIFFConnection tiff;
    tiff.SetID(40);
    tiff.SetName("Plates");
    ASSERT_TRUE(core.VisibleInputs()->InsertConnection(0, &tiff, kConnectionTIFF));
    CShellCoreCallsOfCore calls(core);
    struct SRow {
        char const* what;
        int index, clientKind, clientID;
        unsigned inactive;
        char const* text;
    } const rows[] = {
        {"a TIFF client input, window activated", 0, kConnectionTIFF, 40, 0, "TIFF Input - Client"},
        {"a TIFF client input, window deactivated", 0, kConnectionTIFF, 40, 1, "TIFF Input - Client"},
        {"a local TIFF input", 0, 0, -1, 0, "TIFF Input"},
        {"no input", -2, 0, -1, 0, "No Input"},
    };
    for (SRow const& r : rows) {
        core.SetInputState(r.index, false, r.clientKind, false, r.clientID);
        core.StatusManager()->RIPMode = 0;
        core.ClearCalls();
        calls.ShowInputTitle(0, r.inactive);
        auto const shown = core.CallsOf("UISetInputTitle");
        ASSERT_FALSE(shown.empty()) << r.what;
        ASSERT_FALSE(shown.back().args.empty()) << r.what;
        EXPECT_EQ(shown.back().args[0], r.text) << r.what;
    }
}

// The page row's menu: "Select All Separations" selects every separation
// of the row's page (and nothing else), "Select No Separations" none of
// them; the page list and the view follow at once.
TEST(ShellCoreCalls, ThePageRowsMenuSelectsAllOrNoneOfItsSeparations)
{
    qvtest::CViewCore core;
    core.ShowPage({"A.pgb", "B.pgb", "C.pgb"});
    CShellCoreCallsOfCore calls(core);
    CRIPPage* page = core.jobs->GetJob(0)->GetPage(0);
    ASSERT_GE(page->GetSepCount(), 3);
    auto selected = [&] {
        std::vector<int> on;
        for (int s = 0; s < page->GetSepCount(); ++s)
            if (page->GetSep(s)->Selected())
                on.push_back(s);
        return on;
    };
    core.ClearCalls();
    calls.SelectPageSeparations(0, 0, 0);
    EXPECT_TRUE(selected().empty());
    EXPECT_FALSE(core.CallsOf("UIUpdatePageList").empty()) << "the list does not show it";
    core.ClearCalls();
    calls.SelectPageSeparations(0, 0, 1);
    EXPECT_EQ(selected().size(), size_t(page->GetSepCount()));
    EXPECT_FALSE(core.CallsOf("UIUpdatePageList").empty());
    // A row that is not there changes nothing.
    core.ClearCalls();
    calls.SelectPageSeparations(0, 9, 0);
    calls.SelectPageSeparations(5, 0, 0);
    EXPECT_EQ(selected().size(), size_t(page->GetSepCount()));
    EXPECT_TRUE(core.CallsOf("UIUpdatePageList").empty());
}

} // namespace
