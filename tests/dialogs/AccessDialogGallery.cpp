// The eight windows of the users, sites, held page setups and colour library
// dialogs with sample data, drawn offscreen and kept as pictures in the build
// folder (gallery/dialogs/<layout>.png) for a look by eye; each must load from
// its shipped layout and draw something.
#include "dialogs/ColorDialogs.h"
#include "dialogs/PageSetupDialogs.h"
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"

#include "AccessDialogFixture.h"

#include "database/Color.h"
#include "database/ColorLibrary.h"
#include "support/FakeRIP.h"

#include <filesystem>
#include "qv_test_paths.h"

namespace {

// Draws each dialog from its layout with sample data and saves the picture under the layout's
// number. The single test builds one set of users, sites, inputs and colours, then opens the
// windows one after another and passes each to Keep. The user and site dialogs are not opened
// directly: the test selects a row in their manager window and sends it the edit message, as a
// user would.
class AccessDialogGallery : public CAccessDialogFixture {
protected:
    void Keep(QWidget* window, int layout)
    {
        ASSERT_NE(window, nullptr) << layout;
        // This image serves the blank check alone; GrabPng below draws the window again for the
        // file.
        QImage const image = ui_test::Grab(window);
        EXPECT_FALSE(ui_test::IsBlank(image)) << layout;
        std::filesystem::path const folder = std::filesystem::path(QV_BINARY_DIR) / "gallery" / "dialogs";
        std::filesystem::create_directories(folder);
        EXPECT_TRUE(ui_test::GrabPng(window, (folder / (std::to_string(layout) + ".png")).string())) << layout;
    }
};

TEST_F(AccessDialogGallery, TheEightWindows)
{
    qvtest::SFakeRIPSetup setup;
    setup.pageSetups = {"Proof", "Plate (A2)", "Film negative, emulsion down, 2400 dpi"};
    // Must exist before the RIP input is added, which needs its port, and stay alive while the
    // dialogs ask it for page setups.
    qvtest::CFakeRIP rip(setup);
    AddSite("Annex");
    AddSite("Night Desk");
    AddUser("Day", "Local Installation");
    AddUser("Night", "Night Desk")->SetCanOutput(true);
    users.SetCurrentUserIndex(1);
    AddInput("Proofs", {"Plates", "Covers", "Inserts"});
    AddRIPInput("Press 1", rip.Port());

    auto* userManager = Open<CUserManagerDialog>(CUserManagerDialog::kLayoutID);
    userManager->SetManagers(&users, &sites, 0, &inputs);
    Keep(userManager, CUserManagerDialog::kLayoutID);
    // The edit message works on the selected row, so the selection comes first; OpenUserDialog
    // then gives the window that the message opened.
    userManager->Table()->SelectCell({3, 1});
    userManager->ListenToMessage(msg_EditUser, nullptr);
    Keep(userManager->OpenUserDialog(), CUserDialog::kLayoutID);

    auto* siteManager = Open<CSiteManagerDialog>(CSiteManagerDialog::kLayoutID);
    siteManager->SetManagers(&users, &sites, 0, &inputs);
    Keep(siteManager, CSiteManagerDialog::kLayoutID);
    siteManager->Table()->SelectCell({2, 1});
    siteManager->ListenToMessage(msg_EditSite, nullptr);
    siteManager->OpenSiteDialog()->ListenToMessage(msg_SiteRefresh, nullptr);
    Keep(siteManager->OpenSiteDialog(), CSiteDialog::kLayoutID);

    auto* held = Open<CPageSetupManagerDialog>(CPageSetupManagerDialog::kLayoutID);
    held->SetConnections(&inputs);
    // Sent before the picture, so that the list is drawn with the page setups asked from the fake
    // RIP, the long third name included.
    held->ListenToMessage(msg_HeldRefresh, nullptr);
    Keep(held, CPageSetupManagerDialog::kLayoutID);

    CColorManager colors;
    for (auto const& [name, r, g, b] : {std::tuple{"PANTONE 185 C", 0.9f, 0.0f, 0.2f}, std::tuple{"Process Cyan", 0.0f, 0.6f, 0.9f},
                                        std::tuple{"Warm Grey 11", 0.4f, 0.37f, 0.35f}}) {
        CColor c;
        c.SetColorName(name);
        c.SetRGB(r, g, b);
        ASSERT_TRUE(colors.InsertColor(colors.NumberColors(), &c));
    }
    auto* library = Open<CColorDialog>(CColorDialog::kLayoutID);
    library->SetColorManager(&colors, 0);
    Keep(library, CColorDialog::kLayoutID);

    for (int layout : {kColorNameLayout, kColorAliasLayout}) {
        // The two questions need no class of their own and are opened as plain dialog boxes. No
        // modal loop runs them here, so the test shows them itself.
        auto* question = Open<fw::DialogBox>(layout);
        question->show();
        Keep(question, layout);
    }
}

} // namespace
