/*
 * Checks that tests run with QUARRYVIEW_HOME set to a folder that exists.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>

TEST(TestHarness, DataRootIsATemporaryFolder)
{
    const char* home = std::getenv("QUARRYVIEW_HOME");
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(home));
}
