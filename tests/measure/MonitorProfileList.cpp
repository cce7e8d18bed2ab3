// The list of monitor profiles the options offer: the lookup's folders in its
// order, RGB display profiles only, each description once as the lookup finds it.
#include "measure/colour/ProfileLookup.h"
#include "support/FilesTestSupport.h"
#include "support/IccProfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace qvtest;

namespace {

// The list without what the machine itself has installed (the colord folder
// is always searched): the test's profiles are all named "QV List ...".
std::vector<std::string> TestProfilesListed()
{
    std::vector<std::string> all = ListMonitorProfiles();
    std::vector<std::string> ours;
    std::copy_if(all.begin(), all.end(), std::back_inserter(ours),
                 [](std::string const& n) { return n.rfind("QV List ", 0) == 0; });
    return ours;
}

TEST(MonitorProfileList, LookupOrderEachDescriptionOnceRGBDisplaysOnly)
{
    CScratchFolder root;
    ASSERT_TRUE(root.Valid());
    // "second" comes first in the path, so it is walked first.
    CProfileFolders folders(root.Posix(), {"second", "first"});
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), "QV List A", "first/a.icc"));
    ASSERT_TRUE(folders.Install(MakeOutputClassProfile(), "QV List Output", "first/b.icc"));
    ASSERT_TRUE(folders.Install(MakeGreyDisplayProfile(), "QV List Grey", "first/c.icc"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), "", "first/e.icc"));
    ASSERT_TRUE(folders.Install(MakeNarrowProfile(), "QV List E", "first/f.icm"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), "QV List Text", "first/g.txt"));
    // Within a folder a sub-folder is walked where its name sorts.
    ASSERT_TRUE(folders.Install(MakeNarrowProfile(), "QV List A", "second/d/m.icc"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), "QV List B", "second/z.ICC"));
    ASSERT_TRUE(folders.Install(MakeSRGBProfile(), "QV List Out", "outside/o.icc"));
    std::filesystem::create_symlink(folders.Path("outside/o.icc"), folders.Path("second/link-out.icc"));

    std::vector<std::string> const expected = {"QV List A", "QV List B", "QV List E"};
    EXPECT_EQ(TestProfilesListed(), expected);

    // The one listed of two equal descriptions is the file the lookup takes.
    std::string found;
    ASSERT_TRUE(FindMonitorProfileFile("QV List A", &found));
    EXPECT_EQ(found, std::filesystem::canonical(folders.Path("second/d/m.icc")).string());
}

} // namespace
