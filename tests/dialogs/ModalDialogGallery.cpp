// Pictures of the page-operation dialogs of every kind, the multi-selection
// dialog with jobs in both lists, the event log with events and the options
// dialog on each of its panels. Each must draw something; with
// QV_DIALOG_GALLERY set to a folder the pictures are written there for review.
#include "dialogs/ConfigureDialog.h"
#include "dialogs/LogViewDialog.h"
#include "dialogs/MultiSelectionDialog.h"
#include "dialogs/OperateDialog.h"

#include "ModalDialogFixture.h"

#include "database/EventLog.h"
#include "database/Options.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <cstdlib>

namespace {

// Fills dialogs with sample data, draws them and fails when a picture comes out blank. Each test
// builds its data source, opens the dialog through the fixture's Open, hands over the source by
// address and then calls Picture. The fixture holds one window at a time, so a picture has to be
// taken before the next Open replaces the dialog.
class ModalDialogGallery : public CModalDialogFixture {
protected:
    // A blank picture is recorded with EXPECT, so the remaining ones are still drawn. The file
    // comes from a second grab, attempted even if the first was blank; the name is its stem and
    // must differ between pictures.
    void Picture(QWidget* w, std::string const& name)
    {
        w->show();
        QImage image = ui_test::Grab(w);
        EXPECT_FALSE(ui_test::IsBlank(image)) << name;
        if (char const* folder = std::getenv("QV_DIALOG_GALLERY"))
            EXPECT_TRUE(ui_test::GrabPng(w, std::string(folder) + "/" + name + ".png")) << name;
    }
};

TEST_F(ModalDialogGallery, EveryPageOperation)
{
    // Relies on the kinds being consecutive integers, with modify first and knockout last.
    for (int kind = kOperationTypeModify; kind <= kOperationTypeKnockout; ++kind) {
        SOperationDetails d = OperationRecord(kind, "PANTONE 485 C", "Brochure_0012_p04_485.tif", "Brochure_0012");
        d.rotation = 90;
        d.mirror = kind == kOperationTypeRotate;
        d.replaceOriginal = kind == kOperationTypeClean;
        auto* dialog = Open<COperateDialog>(COperateDialog::LayoutForKind(kind));
        ASSERT_NE(dialog, nullptr);
        dialog->SetDetails(&d);
        Picture(dialog, std::to_string(COperateDialog::LayoutForKind(kind)) + "-operate");
    }
}

TEST_F(ModalDialogGallery, MultiSelectionWithJobs)
{
    CTestJobManager jobs;
    char const* names[] = {"Brochure_0012", "Brochure_0013", "Leaflet_A5_0420", "Poster_B1_0007_with_a_long_name_to_fit",
                           "Menu_0031"};
    for (int i = 0; i < 5; ++i) {
        CRIPJob job = qvtest::MakeJob(i + 1, names[i], 0, {qvtest::MakePage(1, 1)});
        // Jobs 0 and 3 go to the right list, 0 as the current job and 3 as a selected one; 1, 2
        // and 4 fill the left list.
        if (i == 0 || i == 3)
            job.Select();
        else
            job.Deselect();
        ASSERT_TRUE(jobs.InsertJob(i, job));
    }
    auto* dialog = Open<CMultiSelectionDialog>(CMultiSelectionDialog::kLayoutID);
    ASSERT_NE(dialog, nullptr);
    dialog->SetJobManager(&jobs, 0);
    dialog->FillLists();
    // Row 2 of the left list is job 2, so the picture includes a highlighted row.
    dialog->LeftList()->SelectCell({2, 1});
    Picture(dialog, "28000-multi-selection");
}

TEST_F(ModalDialogGallery, EventLogWithEvents)
{
    // The type values are single bits: 16 is bit 4, which the type popup lists as item 6,
    // "Successful Logons".
    CEventLogManager log;
    struct {
        int type;
        char const* op;
        char const* site;
        char const* details;
    } const events[] = {{16, "Bea", "Annex", ""}, {64, "Bea", "Annex", "Brochure_0012 page 4"},
                        {256, "Al", "Main", "Leaflet_A5_0420"}, {512, "Admin", "Main", "Site Annex"}};
    for (auto const& e : events)
        ASSERT_TRUE(AppendEvent(log, e.type, e.op, e.site, e.details));
    auto* dialog = Open<CLogViewDialog>(CLogViewDialog::kLayoutID);
    ASSERT_NE(dialog, nullptr);
    dialog->SetEventLogManager(&log);
    Picture(dialog, "29600-event-log");
}

TEST_F(ModalDialogGallery, OptionsOnEachPanel)
{
    COptionsManager options;
    options.SetExtendedViews(false);
    auto* dialog = Open<CConfigureDialog>(CConfigureDialog::kLayoutID);
    ASSERT_NE(dialog, nullptr);
    dialog->LoadOptions(&options);
    // One dialog serves all five pictures; setting pane 2 switches the panel.
    for (int panel = 1; panel <= 5; ++panel) {
        ControlOf(2)->SetValue(panel);
        Picture(dialog, "4000-options-" + std::to_string(panel));
    }
}

} // namespace
