#include "inputs/JobTransfer.h"

#include "foundation/Folders.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "platform/Volumes.h"

#include <sys/stat.h>
#include <utility>

namespace {

// Which file stands at a path (the name itself, never a link's target).
struct SIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;

    bool operator==(SIdentity const& other) const
    {
        return exists == other.exists && (!exists || (device == other.device && inode == other.inode));
    }
};

SIdentity Identify(std::string const& hfs)
{
    SIdentity id;
    std::string posix;
    struct stat st;
    if (PlatformHFSToPOSIX(hfs.c_str(), &posix)) {
        while (posix.size() > 1 && posix.back() == '/')
            posix.pop_back();
        if (lstat(posix.c_str(), &st) == 0) {
            id.exists = true;
            id.device = st.st_dev;
            id.inode = st.st_ino;
        }
    }
    return id;
}

bool Remove(std::string const& path)
{
    return DeletePath(path.c_str());
}

} // namespace

bool MoveWholeFile(std::string const& from, std::string const& to, CCoreHelperBase* progress, bool keepArrival)
{
    SIdentity const before = Identify(to);
    std::string source = from, destination = to;
    if (MoveFileTo(source.data(), destination.data(), progress))
        return true;
    SIdentity const left = Identify(from);
    SIdentity const arrived = Identify(to);
    if (!left.exists)
        return arrived.exists && !(arrived == before); // it went after all
    if (!arrived.exists || arrived == before)
        return false; // nothing arrived: the file is where it was
    // A complete copy arrived and the source stayed: one of them goes.
    if (keepArrival && Remove(from))
        return true;
    Remove(to);
    return false;
}

bool RemoveEmptyFolder(std::string const& folder)
{
    std::string path = folder;
    if (path.empty() || path.back() != ':')
        path += ':';
    CFolderIterator items;
    int status = 0;
    if (!items.Open(path.data(), &status, true))
        return false;
    for (;;) {
        char* name = nullptr;
        bool isFile = false, error = false;
        if (!items.NextItem(&name, &isFile, nullptr, &error, &status)) {
            if (error)
                return false;
            break;
        }
        if (!isFile || CompareStrings(name, ".DS_Store") != 0)
            return false;
    }
    return DeleteFolder(path.data());
}

CJobTransfer::CJobTransfer(bool keepExtension) : m_Keep(keepExtension) {}

std::string CJobTransfer::TemporaryPath(std::string const& path, bool keepExtension)
{
    // ".tmp" adds at most four bytes; the point a kept extension loses makes room.
    std::vector<char> buffer(path.size() + 8, '\0');
    CopyStringN(buffer.data(), path.c_str(), static_cast<int>(buffer.size()));
    ChangeExtension(buffer.data(), ".tmp", keepExtension);
    return buffer.data();
}

std::string CJobTransfer::SubFolderOf(char const* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    size_t const colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return "";
    return name.substr(0, colon + 1);
}

std::string CJobTransfer::WithoutSubFolder(char const* fileName)
{
    std::string name = fileName != nullptr ? fileName : "";
    size_t const colon = name.find(':');
    if (colon == std::string::npos || colon == 0)
        return name;
    return name.substr(colon + 1);
}

void CJobTransfer::Add(int page, int sep, std::string source, std::string destination, bool copy)
{
    SFile file;
    file.page = page;
    file.sep = sep;
    file.temporary = TemporaryPath(destination, m_Keep);
    file.source = std::move(source);
    file.destination = std::move(destination);
    file.copy = copy;
    file.replaces = FileExists(file.destination.c_str());
    m_Files.push_back(std::move(file));
}

int CJobTransfer::SameDestination(size_t i) const
{
    SFile const& file = m_Files[i];
    for (size_t k = 0; k < m_Files.size(); ++k) {
        if (k == i)
            continue;
        SFile const& other = m_Files[k];
        // Either one's temporary name would meet the other too.
        if (other.destination == file.destination || other.temporary == file.temporary ||
            other.destination == file.temporary || other.temporary == file.destination)
            return static_cast<int>(k);
    }
    return -1;
}

void CJobTransfer::NeedFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != ':')
        folder += ':';
    for (std::string const& needed : m_Needed)
        if (needed == folder)
            return;
    m_Needed.push_back(std::move(folder));
}

bool CJobTransfer::MakeFolders(std::string* failed)
{
    for (std::string const& folder : m_Needed) {
        std::string path = folder;
        if (FolderExists(path.data()))
            continue;
        // Every missing parent is made too; remember them, innermost last.
        std::vector<std::string> missing;
        for (std::string up = folder;;) {
            std::string probe = up;
            if (FolderExists(probe.data()))
                break;
            missing.push_back(up);
            std::string parent, name;
            if (!SplitLastName(up.c_str(), &parent, &name))
                break;
            up = parent;
        }
        bool const made = CreateFolder(path.data());
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            std::string probe = *it;
            if (FolderExists(probe.data()))
                m_Made.push_back(*it);
        }
        if (!made) {
            if (failed != nullptr)
                *failed = folder;
            return false;
        }
    }
    return true;
}

bool CJobTransfer::Transfer(size_t i, CCoreHelperBase* progress, Step_Type* failed, bool* stranded)
{
    SFile& file = m_Files[i];
    if (failed != nullptr)
        *failed = kStepNone;
    if (stranded != nullptr)
        *stranded = false;
    bool moved;
    if (file.copy) {
        // Complete or nothing: a copy that fails leaves no temporary file.
        std::string source = file.source, temporary = file.temporary;
        moved = CopyFileTo(source.data(), temporary.data(), progress);
    } else {
        moved = MoveWholeFile(file.source, file.temporary, progress, false);
    }
    if (!moved) {
        if (failed != nullptr)
            *failed = kStepTemporary;
        return false;
    }
    file.place = kAtTemporary;
    // Within one folder: a rename, which replaces an older file at once.
    if (MoveWholeFile(file.temporary, file.destination, progress, true)) {
        file.place = kAtDestination;
        return true;
    }
    if (failed != nullptr)
        *failed = kStepRename;
    bool const back = file.copy ? Remove(file.temporary) : MoveWholeFile(file.temporary, file.source, nullptr, true);
    if (back || file.copy)
        file.place = kAtSource; // a copy's source never moved
    if (!back && !file.copy && stranded != nullptr)
        *stranded = true;
    return false;
}

bool CJobTransfer::Undo(std::string* stranded)
{
    bool whole = true;
    for (size_t k = m_Files.size(); k-- > 0;) {
        SFile& file = m_Files[k];
        if (file.place == kAtSource)
            continue;
        std::string const& at = file.place == kAtDestination ? file.destination : file.temporary;
        bool back;
        if (file.copy)
            back = (file.place == kAtDestination && file.replaces) || Remove(at);
        else
            back = MoveWholeFile(at, file.source, nullptr, true);
        if (back) {
            file.place = kAtSource;
            continue;
        }
        if (whole && stranded != nullptr)
            *stranded = at;
        whole = false;
    }
    for (size_t k = m_Made.size(); k-- > 0;)
        RemoveEmptyFolder(m_Made[k]);
    return whole;
}
