// A RIP's page-buffer folder for the tests of the RIP input, written straight
// to disk like CFolderTree (never through the fault layer's hooks):
//
//     qvtest::CRIPFolder rip(scratch.Posix("PageBuffers"));
//     rip.Control()                             // the "CNTL" marker file
//        .Held()                                // "BKWHold.txt": hold mode
//        .ScanFolders()                         // BKWHold, BKWApproved, ...
//        .File("BKWHold/Proof/0000002A.PGB", bytes);
//     input.SetImagePath(rip.HFS().c_str());
//
// WriteConfigureRIP puts the RIP's own settings file, "SW/Config/ConfigureRIP"
// with a "/PGBPrefix" entry, under a folder (where the program's folder or
// its parent would be).
#pragma once

#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"

#include <filesystem>
#include <string>

namespace qvtest {

class CRIPFolder {
public:
    explicit CRIPFolder(std::string posixRoot) : m_Tree(std::move(posixRoot)) {}

    CRIPFolder& Control()
    {
        m_Tree.File("CNTL", "");
        return *this;
    }
    CRIPFolder& Held()
    {
        m_Tree.File("BKWHold.txt", "");
        return *this;
    }
    // The folders a scan of the input walks.
    CRIPFolder& ScanFolders()
    {
        for (char const* folder : {"BKWHold", "BKWApproved", "BKWRejected", "MediaSavingDir", "BKWBackup"})
            m_Tree.Folder(folder);
        return *this;
    }
    CRIPFolder& Folder(std::string const& relative)
    {
        m_Tree.Folder(relative);
        return *this;
    }
    CRIPFolder& File(std::string const& relative, std::string const& bytes)
    {
        m_Tree.File(relative, bytes);
        return *this;
    }

    std::string Posix(std::string const& relative = "") const { return m_Tree.Posix(relative); }
    std::string HFS(std::string const& relative = "") const { return m_Tree.HFS(relative); }
    CFolderTree& Tree() { return m_Tree; }

private:
    CFolderTree m_Tree;
};

// "<folder>/SW/Config/ConfigureRIP" holding a "/PGBPrefix" entry among
// others; prefixToken is written as it stands, e.g. "(%os%PageBuffer/)".
inline void WriteConfigureRIP(std::string const& posixFolder, std::string const& prefixToken)
{
    std::filesystem::create_directories(posixFolder + "/SW/Config");
    WriteWholeFile(posixFolder + "/SW/Config/ConfigureRIP",
                   "%!PS-Adobe-3.0\n<<\n  /Password 0\n  /PGBPrefix " + prefixToken +
                       "\n  /PGBDevice (%pagebuffer%)\n>> setsystemparams\n");
}

} // namespace qvtest
