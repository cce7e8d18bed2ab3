// The application object over a data folder of its own, with every alert it
// shows recorded (and answered OK) through the modal loop's test driver. A
// test that drives a modal dialog of its own hands its steps to Drive; the
// alerts still go to the record.
#pragma once

#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

class AppFixture : public testing::Test {
protected:
    // Answers for the test's own modal dialogs: called with the dialog and
    // its step (alerts excluded); the message it returns is heard.
    using Driver = std::function<fw::MessageT(fw::Window* dialog, int step)>;

    void SetUp() override
    {
        m_Home = std::filesystem::path(::testing::TempDir()) /
                 (std::string("shell-app-") + testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_Home);
        setenv("QUARRYVIEW_HOME", m_Home.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
        ui_test::ResetFramework();
        m_UI = std::make_unique<CQuarryviewUI>();
        ASSERT_TRUE(m_UI->Init());
        fw::ModalDialogHandler::SetTestDriver(
            [this](fw::Window* dialog, int) -> fw::MessageT {
                if (IsAlert(dialog)) {
                    m_Alerts.push_back(fw::FindPaneByID<fw::StaticText>(dialog, 1)->GetText());
                    return fw::msg_OK;
                }
                if (!m_Driver)
                    return fw::msg_Cancel;
                return m_Driver(dialog, m_Step++);
            },
            200);
    }
    void TearDown() override
    {
        fw::ModalDialogHandler::SetTestDriver(nullptr);
        m_UI.reset();
        ui_test::ResetFramework();
        std::error_code ec;
        std::filesystem::remove_all(m_Home, ec);
    }

    void Drive(Driver driver)
    {
        m_Driver = std::move(driver);
        m_Step = 0;
    }
    static bool IsAlert(fw::Window* dialog)
    {
        fw::PaneIDT const id = dialog->GetPaneID();
        bool const alertLayout = id == 32000 || id == 32100 || id == 32200 || id == 32300;
        return alertLayout && fw::FindPaneByID<fw::StaticText>(dialog, 1) != nullptr;
    }

    CQuarryviewUI& UI() { return *m_UI; }
    std::vector<std::string> const& Alerts() const { return m_Alerts; }
    std::filesystem::path const& Home() const { return m_Home; }

private:
    std::filesystem::path m_Home;
    std::unique_ptr<CQuarryviewUI> m_UI;
    std::vector<std::string> m_Alerts;
    Driver m_Driver;
    int m_Step = 0;
};

} // namespace shell_test
