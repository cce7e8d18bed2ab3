// The application object on a fresh data root of its own, with every
// window made, for the tests of the window hooks and the control box.
#pragma once

#include "shell/MainWindow.h"
#include "shell/QuarryviewUI.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <memory>
#include <string>

namespace shell_test {

class AppOnTempHome : public ::testing::Test {
protected:
    explicit AppOnTempHome(std::string folder) : m_Folder(std::move(folder)) {}
    void SetUp() override
    {
        // One folder per process: ctest runs the cases of one program side by side.
        std::filesystem::path const home =
            std::filesystem::path(::testing::TempDir()) / (m_Folder + "-" + std::to_string(getpid()));
        std::filesystem::remove_all(home);
        setenv("QUARRYVIEW_HOME", home.c_str(), 1);
        unsetenv("XDG_RUNTIME_DIR");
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
        std::filesystem::remove_all(std::filesystem::path(::testing::TempDir()) /
                                        (m_Folder + "-" + std::to_string(getpid())),
                                    ignored);
    }
    QWidget* Main() const { return ui->MainWindow(); }

    std::unique_ptr<CQuarryviewUI> ui;

private:
    std::string m_Folder;
};

} // namespace shell_test
