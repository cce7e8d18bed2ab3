// Pictures of the dialogs in their states: the wizard at every step, both
// filter dialogs, each input kind's configuration on every panel and the
// input manager with sample inputs. Each must draw something; with
// QV_DIALOG_GALLERY set to a folder the pictures are written there for
// review.
#include "database/DataBase.h"
#include "database/Filters.h"
#include "dialogs/ConfigureInputDialog.h"
#include "dialogs/ConnectionManagerDialog.h"
#include "dialogs/DialogTestSupport.h"
#include "dialogs/FilterWizardDialog.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/len/LENConnection.h"
#include "inputs/pdi/PDIConnection.h"
#include "inputs/ras/RASConnection.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/rip/RIPConnectionManager.h"
#include "inputs/tiff/TIFFConnection.h"
#include "inputs/tiff/TIFFConnectionManager.h"
#include "platform/RecordingDialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/LayerPanes.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Picture shows a window, grabs it and fails on a blank image, so each test only has to bring a
// dialog into the wanted state and name it. The dialogs run without a modal loop and are moved on
// by messages and control values.
class GalleryTest : public testing::Test {
protected:
    void SetUp() override
    {
        dialog_test::RegisterClasses();
        // Deleting the file before the database is set gives the manager the ready-made filters,
        // so the pictures do not depend on what an earlier run saved.
        ASSERT_TRUE(m_Db.DeleteFiltersFile());
        ASSERT_TRUE(m_Filters.SetDataBase(&m_Db));
    }
    void Picture(QWidget* w, std::string const& name)
    {
        w->show();
        QImage image = ui_test::Grab(w);
        EXPECT_FALSE(ui_test::IsBlank(image)) << name;
        // The blank check runs in any case; only the writing needs the variable. A picture that
        // cannot be written fails the test, so a wrong folder does not pass unnoticed.
        if (char const* folder = std::getenv("QV_DIALOG_GALLERY"))
            EXPECT_TRUE(ui_test::GrabPng(w, std::string(folder) + "/" + name + ".png")) << name;
    }

    CDataBase m_Db;
    CFilterManager m_Filters;
    ui_test::RecordingCommander m_App{"app"};
    CRecordingDialogs m_Alerts;
};

TEST_F(GalleryTest, TheWizardAtEveryStep)
{
    std::unique_ptr<fw::Window> w(fw::MakeWindow(CFilterWizardDialog::kLayoutID, &m_App));
    auto* wiz = dynamic_cast<CFilterWizardDialog*>(w.get());
    ASSERT_NE(wiz, nullptr);
    Picture(wiz, "17000-step0");
    wiz->ListenToMessage(CFilterWizardDialog::msg_Next, nullptr);
    fw::GetPane<fw::EditText>(wiz, 201)->SetText("Brochure_0012_p04_Cyan.tif");
    // Setting the text by code is followed by the message that tells the wizard to read it; Next
    // then has an example to work on.
    wiz->ListenToMessage(CFilterWizardDialog::msg_Example, nullptr);
    Picture(wiz, "17000-step1");
    wiz->ListenToMessage(CFilterWizardDialog::msg_Next, nullptr);
    fw::GetPane<CStyleEditText>(wiz, 301)->SetSelection(10, 14);
    fw::GetPane<fw::Control>(wiz, 302)->SetValue(2);
    // While marking, Next adds the selection as a piece and stays on the step, so the picture of
    // step 2 shows two pieces already marked. Only Finish moves on to the name.
    wiz->ListenToMessage(CFilterWizardDialog::msg_Next, nullptr);
    fw::GetPane<CStyleEditText>(wiz, 301)->SetSelection(22, 26);
    fw::GetPane<fw::Control>(wiz, 302)->SetValue(6);
    wiz->ListenToMessage(CFilterWizardDialog::msg_Next, nullptr);
    Picture(wiz, "17000-step2");
    wiz->ListenToMessage(CFilterWizardDialog::msg_Finish, nullptr);
    Picture(wiz, "17000-step3");
}

TEST_F(GalleryTest, BothFilterDialogs)
{
    std::unique_ptr<fw::Window> w(fw::MakeWindow(CFilterManagerDialog::kLayoutID, &m_App));
    auto* manager = dynamic_cast<CFilterManagerDialog*>(w.get());
    ASSERT_NE(manager, nullptr);
    manager->SetFilterManager(&m_Filters);
    Picture(manager, "14000-FLMD");
    // Edit works on the one selected row, so the selection must come first or there is no filter
    // dialog to picture.
    manager->Table()->SelectCell({2, 1});
    manager->ListenToMessage(CFilterManagerDialog::msg_Edit, nullptr);
    ASSERT_NE(manager->FilterDialog(), nullptr);
    Picture(manager->FilterDialog(), "15000-FLCD");
}

TEST_F(GalleryTest, EachInputKindOnEveryPanel)
{
    CRIPConnection rip;
    CTIFFConnection tiff;
    CLENConnection len;
    CPDIConnection pdi;
    CRASConnection ras;
    // The list is of base pointers because the five kinds differ in class; each supplies its
    // layout through its connection type.
    for (CConnection* c : std::initializer_list<CConnection*>{&rip, &tiff, &len, &pdi, &ras}) {
        c->SetName("Sample");
        c->SetImagePath("Disk:Jobs:");
        int layout = CConfigureInputDialog::LayoutOfKind(c->ConnectionType());
        std::unique_ptr<fw::Window> w(fw::MakeWindow(layout, &m_App));
        auto* d = dynamic_cast<CConfigureInputDialog*>(w.get());
        ASSERT_NE(d, nullptr) << layout;
        // Comes before the panels are switched, so they are pictured with the sample's values in
        // them.
        d->SetConnection(c, &m_Filters);
        auto* panels = fw::GetPane<fw::MultiPanelView>(d, 1);
        for (int p = 1; p <= panels->CountPanels(); ++p) {
            // The value of pane 9 chooses the panel, counted from 1. The check that follows keeps
            // one panel from being pictured repeatedly under different names.
            fw::GetPane<fw::Control>(d, 9)->SetValue(p);
            EXPECT_EQ(panels->GetCurrentIndex(), p) << layout;
            // The layout number keeps the names of different kinds apart, as each counts its
            // panels from 1.
            Picture(d, std::to_string(layout) + "-panel" + std::to_string(p));
        }
    }
}

TEST_F(GalleryTest, TheInputManagerWithSampleInputs)
{
    m_Db.SetUserSpace(8700);
    CMultiConnectionManager inputs;
    CConnectionManager* kinds[] = {new CRIPConnectionManager, new CTIFFConnectionManager};
    ASSERT_EQ(inputs.Init(&m_Db, nullptr, nullptr, nullptr, 2, kinds, false), 2);
    CTIFFConnection a;
    a.SetName("Plates A");
    // One input is set valid and the other is left as constructed, so the table shows both states.
    a.SetValid(true);
    CTIFFConnection b;
    // Longer than its cell, to have the shortening of names in the picture.
    b.SetName("Proofs with a rather long name that will not fit");
    // Both go in after Init, which gives the manager its kinds, and before the dialog receives the
    // manager, so its table has rows from the start.
    ASSERT_TRUE(inputs.InsertConnection(0, &a, kConnectionTIFF));
    ASSERT_TRUE(inputs.InsertConnection(1, &b, kConnectionTIFF));
    std::unique_ptr<fw::Window> w(fw::MakeWindow(CConnectionManagerDialog::kLayoutID, &m_App));
    auto* d = dynamic_cast<CConnectionManagerDialog*>(w.get());
    ASSERT_NE(d, nullptr);
    d->SetConnectionManager(&inputs, &m_Filters, UM_Inches, UM_Inches, UM_Inches, UM_ReadOut5);
    Picture(d, "5000-CNMD");
}

} // namespace
