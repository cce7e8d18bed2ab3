// Folder trees for input, scan and job tests, written straight to disk (never
// through the file calls that the fault layer watches, so building a fixture
// never counts as a step of the code under test):
//
//     CFolderTree tree(scratch.Posix("Input"));
//     tree.File("Job 1 (Cyan).tif", 4096)             // 4096 pattern bytes
//         .File("Setup A/Job 2.tif", "header bytes")  // given bytes; folders made
//         .Folder("BKWApproved")
//         .Strays()                                   // .DS_Store and Read Me.txt
//         .Age("Job 1 (Cyan).tif", 3600);             // an hour old
//     std::string input = tree.HFS();                 // "Root:...:Input:"
//     auto before = tree.Snapshot();
//     ...                                             // code under test
//     EXPECT_EQ(tree.Snapshot(), before);
//
// Relative paths use "/" between names. Pattern bytes differ per file name,
// so a file moved over another shows up in a snapshot.
#pragma once

#include <map>
#include <string>

class CFolderTree {
public:
    // The root folder, created with its parents.
    explicit CFolderTree(std::string posixRoot);

    CFolderTree& Folder(std::string const& relative);
    CFolderTree& File(std::string const& relative, size_t size);
    CFolderTree& File(std::string const& relative, std::string const& bytes);
    // The stray files a share collects: ".DS_Store" and "Read Me.txt" in a
    // folder (the root by default).
    CFolderTree& Strays(std::string const& folder = "");
    // Modification date in Unix seconds, or so many seconds before now.
    CFolderTree& Date(std::string const& relative, long long unixSeconds);
    CFolderTree& Age(std::string const& relative, long long seconds);

    std::string Posix(std::string const& relative = "") const;
    // The HFS path; a folder's (and the root's) ends in ":".
    std::string HFS(std::string const& relative = "") const;
    // Every item under the root: files by relative path with their bytes,
    // folders as "path/" with "", symbolic links as "path@" with their target.
    std::map<std::string, std::string> Snapshot() const;

private:
    std::string m_Root;
};
