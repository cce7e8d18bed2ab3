// Test entry point shared by every suite: points the data root at a fresh
// temporary folder so no test ever touches a real installation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int argc, char** argv)
{
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "qvtest-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (dir == nullptr)
        return 2;
    setenv("QUARRYVIEW_HOME", dir, 1);
    setenv("XDG_DATA_HOME", dir, 1);

    testing::InitGoogleTest(&argc, argv);
    int rc = RUN_ALL_TESTS();

    std::error_code ec;
    fs::remove_all(dir, ec);
    return rc;
}
