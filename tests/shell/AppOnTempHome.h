// The application object on a fresh data root of its own, with every
// window made, for the tests of the window hooks and the control box.
#pragma once

#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "ScratchHome.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

namespace shell_test {

class AppOnTempHome : public ::testing::Test {
protected:
    explicit AppOnTempHome(std::string folder) : m_Folder(std::move(folder)) {}
    void SetUp() override
    {
        m_Home = UseScratchHome(m_Folder);
        ui_test::ResetFramework();
        ui = std::make_unique<CQuarryviewUI>();
        ASSERT_TRUE(ui->Init());
        ui->CreateWindows();
    }
    void TearDown() override
    {
        ui.reset();
        ui_test::ResetFramework();
        std::error_code ignored;
        std::filesystem::remove_all(m_Home, ignored);
    }
    QWidget* Main() const { return ui->MainWindow(); }
    // The program again on the same home, as a later start finds it, its
    // main window up.
    void StartAgain()
    {
        ui.reset();
        ui_test::ResetFramework();
        ui = std::make_unique<CQuarryviewUI>();
        ASSERT_TRUE(ui->Init());
        ui->CreateWindows();
        ASSERT_TRUE(ui_test::ShowAndActivate(Main()));
    }

    std::unique_ptr<CQuarryviewUI> ui;

private:
    std::string m_Folder;
    std::filesystem::path m_Home;
};

} // namespace shell_test
