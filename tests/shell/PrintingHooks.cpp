// Printing: the resolution chosen from what the printer lists, the checked
// setting, the three print commands on a fresh copy of the page format, Page
// Setup on the kept format only, and the printing dialog with its Cancel.
#include "platform/ui/DialogBox.h"
#include "shell/PrintingHooks.h"
#include "shell/ShellAppFixture.h"
#include "uisupport/ServiceFakes.h"

#include <QMarginsF>
#include <QPageSize>

#include <optional>

namespace {

using shell_test::AppFixture;
using R = fw::PrinterResolution;

// A printer that tells its minimum and maximum square resolution itself (not
// necessarily entries of its list), and whose dialogs change the format as an
// operator would.
class ScriptedPrinter : public ui_test::FakePrintSystem {
public:
    std::optional<R> minimum, maximum;
    std::optional<QPageLayout> setupResult, printResult;
    int setups = 0;

    bool GetMinSquareResolution(R* r) override
    {
        if (!minimum)
            return fw::PrintSystem::GetMinSquareResolution(r);
        *r = *minimum;
        return true;
    }
    bool GetMaxSquareResolution(R* r) override
    {
        if (!maximum)
            return fw::PrintSystem::GetMaxSquareResolution(r);
        *r = *maximum;
        return true;
    }
    bool RunPageSetupDialog() override
    {
        ++setups;
        if (setupAccepted && setupResult)
            layout = *setupResult;
        return setupAccepted;
    }
    bool RunPrintDialog() override
    {
        bool const accepted = FakePrintSystem::RunPrintDialog();
        if (printResult)
            layout = *printResult;
        return accepted;
    }
};

class PrintingTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        m_Printer = std::make_unique<ScriptedPrinter>(); // after the framework's reset
        m_Printer->layout = QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10));
    }
    void TearDown() override
    {
        m_Printer.reset();
        AppFixture::TearDown();
    }
    ScriptedPrinter& Printer() { return *m_Printer; }

private:
    std::unique_ptr<ScriptedPrinter> m_Printer;
};

TEST_F(PrintingTest, TheResolutionIsOneThePrinterLists)
{
    struct SCase {
        char const* name;
        std::vector<R> list;
        std::optional<R> minimum, maximum, readBack;
        bool validateFails;
        std::optional<R> set; // the resolution set, if any
        char const* warning;  // "" for none
    };
    char const* const getFailed = "Failed to Get Printer Resolution";
    char const* const setFailed = "Failed to Set Printer Resolution";
    std::vector<SCase> const cases = {
        {"one listed entry wins over minimum and maximum", {{600, 600}}, R{300, 300}, R{1200, 1200}, {}, false,
         R{600, 600}, ""},
        {"a listed minimum", {{1200, 1200}, {300, 300}, {600, 600}}, R{300, 300}, R{1200, 1200}, {}, false,
         R{300, 300}, ""},
        {"the minimum found in the list by the printer's own answer", {{720, 360}, {360, 360}, {720, 720}}, {}, {},
         {}, false, R{360, 360}, ""},
        {"only the maximum listed", {{600, 600}, {1200, 1200}}, R{150, 150}, R{1200, 1200}, {}, false,
         R{1200, 1200}, ""},
        {"neither listed", {{600, 600}, {1200, 1200}}, R{150, 150}, R{2400, 2400}, {}, false, {}, getFailed},
        {"nothing listed", {}, {}, {}, {}, false, {}, getFailed},
        {"read back otherwise", {{600, 600}}, {}, {}, R{600, 300}, false, R{600, 600}, setFailed},
        {"refused by validation", {{600, 600}}, {}, {}, {}, true, R{600, 600}, setFailed},
    };
    int alerts = 0;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        Printer().resolutions = c.list;
        Printer().minimum = c.minimum;
        Printer().maximum = c.maximum;
        Printer().readBack = c.readBack;
        Printer().validateFails = c.validateFails;
        Printer().setCalls.clear();
        Printer().printDialogs = 0;
        UI().DoPrint();
        if (c.set) {
            ASSERT_EQ(Printer().setCalls.size(), 1u);
            EXPECT_EQ(Printer().setCalls[0], *c.set);
        } else {
            EXPECT_TRUE(Printer().setCalls.empty());
        }
        bool const fails = c.warning[0] != 0;
        EXPECT_EQ(Printer().printDialogs, fails ? 0 : 1) << "a failure ends the command before the dialog";
        if (fails) {
            ASSERT_EQ(Alerts().size(), size_t(alerts + 1));
            EXPECT_EQ(Alerts().back(), c.warning);
            ++alerts;
        }
        EXPECT_EQ(Alerts().size(), size_t(alerts));
    }
}

TEST_F(PrintingTest, PrintOneUsesEveryPageOnceWithoutADialog)
{
    Printer().resolutions = {{300, 300}};
    Printer().SetPages(2, 5);
    Printer().SetCopies(3);
    UI().DoPrintOne();
    EXPECT_EQ(Printer().printDialogs, 0);
    EXPECT_EQ(Printer().FirstPage(), 1);
    EXPECT_EQ(Printer().LastPage(), 9999);
    EXPECT_EQ(Printer().Copies(), 1);
    EXPECT_EQ(Printer().setCalls, (std::vector<R>{{300, 300}}));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(PrintingTest, PageSetupChangesTheKeptFormatAndAPrintJobOnlyItsCopy)
{
    QPageLayout const landscape(QPageSize(QPageSize::A3), QPageLayout::Landscape, QMarginsF(5, 5, 5, 5));
    QPageLayout const letter(QPageSize(QPageSize::Letter), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20));
    Printer().resolutions = {{600, 600}};

    // Page Setup (command 8, through the dispatch table).
    Printer().setupResult = landscape;
    UI().ObeyCommand(8, nullptr);
    EXPECT_EQ(Printer().setups, 1);
    EXPECT_TRUE(UI().mPageFormat.pageFormat.isEquivalentTo(landscape));
    EXPECT_FALSE(UI().mPrintRecord.valid) << "no print job yet";

    // A print job starts from the kept format; its dialog's changes stay in the job's record.
    Printer().layout = letter; // what the system held before: replaced by the kept format
    Printer().printResult = letter;
    UI().ObeyCommand(9, nullptr);
    EXPECT_EQ(Printer().printDialogs, 1);
    EXPECT_TRUE(UI().mPrintRecord.pageFormat.isEquivalentTo(letter));
    EXPECT_TRUE(UI().mPageFormat.pageFormat.isEquivalentTo(landscape));

    // The next job starts from the kept format again.
    Printer().printResult.reset();
    Printer().printAccepted = false;
    UI().ObeyCommand(11295, nullptr);
    EXPECT_EQ(Printer().printDialogs, 2);
    EXPECT_TRUE(UI().mPrintRecord.pageFormat.isEquivalentTo(landscape));

    // A cancelled Page Setup keeps the format.
    Printer().setupAccepted = false;
    Printer().setupResult = letter;
    UI().ObeyCommand(8, nullptr);
    EXPECT_TRUE(UI().mPageFormat.pageFormat.isEquivalentTo(landscape));
    EXPECT_TRUE(Alerts().empty());
}

TEST_F(PrintingTest, ThePrintingDialogsCancelEndsThePrintJobAndClosesIt)
{
    UI().UIShowPrintingDialog();
    fw::Window* dialog = fw::FindWindowByID(1002);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    UI().UIShowPrintingDialog(); // a second print while the first is pending
    int shown = 0;
    for (fw::Window* w : fw::WindowList())
        shown += w->GetPaneID() == 1002;
    EXPECT_EQ(shown, 1);
    ASSERT_TRUE(fw::PressControl(dialog, 3));
    EXPECT_EQ(fw::FindWindowByID(1002), nullptr) << "-1003 reached the core, which hid the dialog";
    // Hiding again (the core hides on two paths) finds nothing to do.
    UI().UIHidePrintingDialog();
    EXPECT_TRUE(Alerts().empty());
}

} // namespace
