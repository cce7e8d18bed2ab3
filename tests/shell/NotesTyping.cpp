// What the operator types at once after Modify Notes: through the real core's
// notes of a job (number 7, in the input folder of a test input over a
// scratch folder), the real notes panel and keys as typed, the text lands on
// the line below the new signed heading that ends the notes, on a job
// without notes and on one with earlier entries; and the heading of a second
// note starts a line of its own though the first was stored as typed,
// without a line end.
#include "database/Options.h"
#include "inputs/Connection.h"
#include "inputs/MultiConnectionManager.h"
#include "inputs/RIPJob.h"
#include "inputs/ScanPaths.h"
#include "platform/ui/LayerPanes.h"
#include "shell/AppOnTempHome.h"
#include "shell/QuarryviewUI.h"
#include "support/FilesTestSupport.h"
#include "support/TestKind.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <string>

namespace {

constexpr fw::CommandT kModifyNotes = 10101;

// The application with the test kind among its inputs' kinds, so that a
// job of a test input can be made current.
class CNotesApp : public CQuarryviewUI {
public:
    int MakeInputKindManagers(CConnectionManager** managers) override
    {
        int const n = CQuarryview::MakeInputKindManagers(managers);
        if (n <= 0 || n >= kMaxInputKinds)
            return n;
        managers[n] = new CTestConnectionManager();
        return n + 1;
    }

    // Job 7 in the input folder of an input over that folder (HFS), the
    // current job of the current input; the administrator logged on.
    bool UseJob(std::string const& folderHFS)
    {
        CTestConnection input;
        input.SetName("Proofs");
        input.SetImagePath(folderHFS.c_str());
        if (!VisibleInputs()->InsertConnection(0, &input, kTestConnectionType))
            return false;
        CConnection* stored = VisibleInputs()->GetConnection(0, kConnectionAll);
        if (stored == nullptr)
            return false;
        auto* jobs = new CTestJobManager();
        CRIPJob job;
        job.SetJobNumber(7);
        job.SetLocation(kScanPathInput);
        jobs->InsertJob(0, job);
        jobs->SetContext(nullptr, stored, nullptr, nullptr, nullptr, 0);
        delete m_JobManager;
        m_JobManager = jobs;
        stored->SetCurrentJob(0);
        m_CurrentInput = 0;
        return m_CurrentUser.SetUserName("Administrator");
    }
};

class NotesTyping : public testing::Test {
protected:
    void SetUp() override
    {
        m_Home = shell_test::UseScratchHome("notes-typing-home");
        ui_test::ResetFramework();
        ui = std::make_unique<CNotesApp>();
        ASSERT_TRUE(ui->Init());
        ui->CreateWindows();
        std::filesystem::create_directories(m_Home);
        scratch = std::make_unique<qvtest::CScratchFolder>(m_Home.string());
        ASSERT_TRUE(scratch->Valid());
        ASSERT_TRUE(ui->UseJob(scratch->HFS()));
        ui->OptionsManager()->SetDisableJobNotes(false);
        ui->UIUpdateDockTabs(true);
        ASSERT_TRUE(ui_test::ShowAndActivate(ui->MainWindow()));
        auto* dock = fw::FindPaneByID<fw::MultiPanelView>(ui->MainWindow(), 340);
        ASSERT_NE(dock, nullptr);
        dock->SwitchToPanel(ui->mNotesPanel);
        ui->UpdateControlBox();
    }
    void TearDown() override
    {
        ui.reset();
        scratch.reset();
        ui_test::ResetFramework();
        std::error_code ignored;
        std::filesystem::remove_all(m_Home, ignored);
    }

    std::string NotesPath() const { return scratch->Posix("00000007.txt"); }

    // Modify Notes, the text typed where the keyboard is, Modify Notes again.
    void WriteNote(std::string const& text)
    {
        ui->ObeyCommand(kModifyNotes, nullptr);
        QApplication::processEvents();
        QWidget* typing = QApplication::focusWidget();
        ASSERT_NE(typing, nullptr);
        ASSERT_NE(dynamic_cast<fw::TextEditView*>(typing), nullptr) << "the notes do not have the keyboard";
        ui_test::TypeText(typing, QString::fromStdString(text));
        ui->ObeyCommand(kModifyNotes, nullptr);
        QApplication::processEvents();
    }

    std::unique_ptr<CNotesApp> ui;
    std::unique_ptr<qvtest::CScratchFolder> scratch;

private:
    std::filesystem::path m_Home;
};

// A signed heading line: "[", the author, ": ", the date and time, "]" and
// its carriage return.
std::string const kHeading = R"(\[Admin: [^\]\r]+\]\r)";

TEST_F(NotesTyping, WhatIsTypedAtOnceLandsUnderTheNewHeading)
{
    struct SCase {
        char const* what;
        std::string before;
    };
    SCase const cases[] = {
        {"a job without notes", ""},
        {"a job with an earlier entry", "[JS: 09:12, 12/15/26]\rPlates checked\r"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(NotesPath());
        if (!c.before.empty())
            std::ofstream(NotesPath(), std::ios::binary) << c.before;
        WriteNote("Approved by day operator: density C40 ok");
        std::string const notes = qvtest::ReadWholeFile(NotesPath());
        ASSERT_GE(notes.size(), c.before.size());
        EXPECT_EQ(notes.substr(0, c.before.size()), c.before);
        std::string const added = notes.substr(c.before.size());
        EXPECT_TRUE(std::regex_match(added, std::regex(kHeading + "Approved by day operator: density C40 ok")))
            << "added: " << added;
    }
}

TEST_F(NotesTyping, ASecondNoteHasAHeadingLineOfItsOwn)
{
    WriteNote("Cyan plate remade");
    WriteNote("Second proof ok");
    std::string const notes = qvtest::ReadWholeFile(NotesPath());
    EXPECT_TRUE(std::regex_match(notes, std::regex(kHeading + "Cyan plate remade\r" + kHeading + "Second proof ok")))
        << "notes: " << notes;
}

} // namespace
