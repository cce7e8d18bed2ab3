/*
 * Tests looking up numbered strings in text files, one file per list id and one item per line,
 * through GetIndString and CountIndStrings. The fixture owns a temporary resource folder; tests
 * write lists into it and read them back through Item, which also checks for writes past the
 * buffer. Lists stay cached, so a file changed after it was read needs FlushStringLists.
 */
#include "platform/StringList.h"
#include "support/TempResources.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class StringListTest : public testing::Test
{
protected:
    void Write(int id, std::string const& text) { fResources.WriteList(id, text); }

    static std::string Item(int id, int index, int capacity = 256)
    {
        // Four guard bytes follow the capacity: with 5 the buffer holds 9, and the last 4 must
        // stay 0x5A.
        std::string buf(static_cast<std::size_t>(capacity) + 4, '\x5A');
        bool ok = GetIndString(buf.data(), capacity, id, index);
        EXPECT_EQ(buf.substr(static_cast<std::size_t>(capacity)), std::string(4, '\x5A')) << "wrote past the buffer";
        // A failed lookup must leave an empty string, since the tests expect exactly "!" with no
        // filler after it.
        return (ok ? "" : "!") + std::string(buf.c_str());
    }

    CTempResources fResources{"resources-lists"};
};

TEST_F(StringListTest, FolderComesFromTheEnvironment)
{
    EXPECT_EQ(std::string(ResourceFolder()), fResources.Folder().string());
    unsetenv("QUARRYVIEW_RESOURCES");
    // The build-time folder is the one this source tree ships.
    EXPECT_TRUE(fs::exists(fs::path(ResourceFolder()) / "strings" / "1000.txt")) << ResourceFolder();
}

TEST_F(StringListTest, ItemsEscapesAndComments)
{
    // The byte order mark must be skipped before the # is looked for, or the header would count as
    // an item. The empty line does count, and the last line needs no newline.
    Write(128, "\xEF\xBB\xBF# header comment\n"
               "first\n"
               "\n"
               "tab\\there\\nnewline\\\\slash\r\n"
               "\\# not a comment\n"
               "  # indented hash is text\n"
               "# another comment\n"
               "back\\slash \\q and trailing\\\n"
               "caf\xC3\xA9");
    EXPECT_EQ(CountIndStrings(128), 7);
    struct Case
    {
        int index;
        std::string want; // "!" marks a false result
    };
    Case const cases[] = {
        {1, "first"},
        {2, ""},
        {3, "tab\there\nnewline\\slash"},
        {4, "# not a comment"},
        {5, "  # indented hash is text"},
        {6, "back\\slash \\q and trailing\\"},
        {7, "caf\xC3\xA9"},
        {8, "!"},
        {0, "!"},
        {-1, "!"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Item(128, c.index), c.want) << "item " << c.index;
}

TEST_F(StringListTest, MissingOrUnreadableListsHaveNoItems)
{
    EXPECT_EQ(CountIndStrings(4242), 0);
    EXPECT_EQ(Item(4242, 1), "!");
    fs::create_directories(fResources.ListPath(77)); // a folder, not a file
    FlushStringLists();
    EXPECT_EQ(CountIndStrings(77), 0);
    EXPECT_EQ(Item(77, 1), "!");
    char one[1] = {'x'};
    EXPECT_FALSE(GetIndString(one, 0, 77, 1)) << "no room: nothing written";
    EXPECT_EQ(one[0], 'x');
}

TEST_F(StringListTest, CutsToTheBufferOnACharacterBoundary)
{
    Write(5, "Caf\xC3\xA9s\n\xE2\x82\xAC\xE2\x82\xAC\n");
    // One byte goes to the terminator: capacity 5 leaves 4, which would split the two-byte letter,
    // so only "Caf" is kept and the call still succeeds.
    EXPECT_EQ(Item(5, 1, 5), "Caf");
    EXPECT_EQ(Item(5, 1, 6), "Caf\xC3\xA9");
    EXPECT_EQ(Item(5, 1, 1), "");
    EXPECT_EQ(Item(5, 2, 6), "\xE2\x82\xAC");
    EXPECT_EQ(Item(5, 2, 3), "");
}

TEST_F(StringListTest, ListsAreReadOnceUntilFlushed)
{
    Write(9, "old\n");
    EXPECT_EQ(Item(9, 1), "old");
    // Bypasses the fixture's Write, so that only the explicit flush below can refresh the list.
    std::ofstream(fResources.ListPath(9), std::ios::binary) << "new\n";
    EXPECT_EQ(Item(9, 1), "old");
    FlushStringLists();
    EXPECT_EQ(Item(9, 1), "new");
}

} // namespace
