// Test entry point of the user interface's suites: runs them on Qt's
// offscreen platform unless QT_QPA_PLATFORM says otherwise (a virtual display
// under xvfb-run), with one application object for the whole program (the
// framework's, whose event guard the program runs under too), the Fusion
// style and DejaVu Sans, so that sizes and pictures are the same everywhere.
// Before each test the framework's global state is put back: no target, no
// top commander, the real platform services.
#include "platform/ui/EventGuard.h"
#include "support/TestRun.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>

namespace {

class CResetFramework : public testing::EmptyTestEventListener {
    void OnTestStart(testing::TestInfo const&) override { ui_test::ResetFramework(); }
    void OnTestEnd(testing::TestInfo const&) override { ui_test::ResetFramework(); }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    fw::Application app(argc, argv);
    ui_test::UseStandardLook();
    testing::UnitTest::GetInstance()->listeners().Append(new CResetFramework);
    return RunAllTestsInFreshHome(argc, argv);
}
