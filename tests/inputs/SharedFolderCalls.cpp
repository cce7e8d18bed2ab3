// Nothing but the folder layer (src/inputs/folders/) creates, opens for
// writing, renames, links or removes a file, or makes or removes a folder, by
// its path in a connection's shared folders. This reads the program's sources
// (every subsystem but the platform and foundation layers, which define the
// wrappers listed here, and the folder layer itself) and finds every call of
// the system's or the program's own by-path changers. Each is a fault unless
// the list below allows it, with its reason: the data root's own files, the
// workspace cache, or a path that is a descriptor's own. A call made through
// a descriptor the layer opened (its path taken from DescriptorPath or
// EditedFilePath in the same statement) is not by path. The list counts the
// calls of each file exactly, so a new call, even beside an allowed one,
// fails here until it goes through the layer or is listed with its reason.
#include "qv_test_paths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- Reading the sources ---------------------------------------------------------------------

// The text with comments blanked (newlines kept, so lines still count) and,
// unless keepStrings, the insides of string and character literals too.
std::string Blanked(std::string const& text, bool keepStrings)
{
    std::string out = text;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k)
            if (out[k] != '\n')
                out[k] = ' ';
    };
    while (i < text.size()) {
        char const c = text[i];
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            size_t const end = text.find('\n', i);
            blank(i, end == std::string::npos ? text.size() : end);
            i = end == std::string::npos ? text.size() : end;
        } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
            size_t const end = text.find("*/", i + 2);
            size_t const stop = end == std::string::npos ? text.size() : end + 2;
            blank(i, stop);
            i = stop;
        } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
            size_t const open = text.find('(', i + 2);
            std::string const close = ")" + text.substr(i + 2, open - i - 2) + "\"";
            size_t const end = text.find(close, open);
            size_t const stop = end == std::string::npos ? text.size() : end + close.size();
            if (!keepStrings)
                blank(i + 2, stop - 1);
            i = stop;
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < text.size() && text[k] != c && text[k] != '\n')
                k += text[k] == '\\' ? 2 : 1;
            if (!keepStrings)
                blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    // Preprocessor lines (#include <fstream>) call nothing.
    for (size_t line = 0; line < out.size();) {
        size_t const end = std::min(out.find('\n', line), out.size());
        size_t first = line;
        while (first < end && (out[first] == ' ' || out[first] == '\t'))
            ++first;
        if (first < end && out[first] == '#')
            blank(first, end);
        line = end + 1;
    }
    return out;
}

bool IdChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// ---- What counts as a by-path change -----------------------------------------------------------

enum class Kind {
    Always,     // any call changes what stands at a path
    WriteFlags, // an open with O_WRONLY, O_RDWR, O_CREAT, O_TRUNC or O_APPEND
    AtCwd,      // a ...at call relative to the working folder (AT_FDCWD), not to a descriptor
    WriteMode,  // fopen, TIFFOpen: a mode with w, a or +
    OneArgument,// remove(path), not the algorithm std::remove(first, last, value)
    WriteOpen,  // a file object's Open with a writing mode
    Filesystem, // a std::filesystem changer
    LastWrite,  // std::filesystem::last_write_time(path, time)
    LockCreate, // CFileLock::Lock(path, type, wait, true): makes the lock file
};

enum class Where { Free, Member, Filesystem };

struct SRule {
    char const* name;
    Kind kind;
    Where where;
};

std::vector<SRule> const& Rules()
{
    static std::vector<SRule> const rules = [] {
        std::vector<SRule> r;
        // The platform's wrappers of the system calls (platform/FileCalls.h,
        // platform/FileSystem.h) that take a path.
        for (char const* name :
             {"PlatformOpenCreate", "PlatformOpenTemporary", "PlatformMakeTemporary", "PlatformRename",
              "PlatformRenameNoReplace", "PlatformUnlink", "PlatformMakeFolder", "PlatformRemoveFolder",
              "PlatformSetTimes", "PlatformSetAttribute", "PlatformRemoveAttribute", "PlatformCreateFolder",
              "PlatformCreateFile", "PlatformDelete", "PlatformSetModificationDate", "PlatformChangeFinderFlags",
              "PlatformCopyFile", "PlatformMoveFile", "PlatformRemoveUnchanged", "PlatformShareWithGroup",
              // The foundation's (foundation/Paths.h, foundation/Folders.h).
              "SetModificationDate", "SetFileVisible", "SetNameLocked", "DeletePath", "DeleteFolder", "CreateFolder",
              "CreateEmptyFile", "PrepareClassicPath", "SetOpenPermissions", "IsFolderWritable", "PurgeFolder",
              "CopyFileTo", "MoveFileTo",
              // The by-path lock helpers the inputs once had: none may come back.
              "CreateFileIfMissing", "OpenFileInPlace", "TryLockFile", "WaitForLockedFile",
              // The system's.
              "creat", "rename", "link", "symlink", "unlink", "rmdir", "mkdir", "truncate", "chmod", "chown",
              "lchown", "utime", "utimes", "mkfifo", "mknod"})
            r.push_back({name, Kind::Always, Where::Free});
        r.push_back({"remove", Kind::OneArgument, Where::Free});
        for (char const* name : {"open", "PlatformOpenExisting"})
            r.push_back({name, Kind::WriteFlags, Where::Free});
        for (char const* name : {"openat", "renameat", "renameat2", "linkat", "unlinkat", "mkdirat", "symlinkat",
                                 "utimensat", "fchmodat", "fchownat", "mknodat", "mkfifoat"})
            r.push_back({name, Kind::AtCwd, Where::Free});
        for (char const* name : {"fopen", "freopen", "TIFFOpen"})
            r.push_back({name, Kind::WriteMode, Where::Free});
        for (char const* name : {"Open", "OpenAt"})
            r.push_back({name, Kind::WriteOpen, Where::Member});
        // A page-buffer writer's file made at the path it is given.
        r.push_back({"CreateFile", Kind::Always, Where::Member});
        r.push_back({"Lock", Kind::LockCreate, Where::Member});
        for (char const* name : {"remove", "remove_all", "rename", "create_directory", "create_directories", "copy",
                                 "copy_file", "copy_symlink", "create_symlink", "create_directory_symlink",
                                 "create_hard_link", "resize_file", "permissions"})
            r.push_back({name, Kind::Filesystem, Where::Filesystem});
        r.push_back({"last_write_time", Kind::LastWrite, Where::Filesystem});
        return r;
    }();
    return rules;
}

struct SFound {
    std::string file; // relative to the checkout: "src/inputs/..."
    int line = 0;
    std::string name;
    std::string text; // the statement, on one line
};

std::vector<std::string> Arguments(std::string const& args)
{
    std::vector<std::string> list;
    int depth = 0;
    std::string current;
    for (char c : args) {
        if ((c == '(' || c == '[' || c == '{') || (c == '<' && false))
            ++depth;
        if (c == ')' || c == ']' || c == '}')
            --depth;
        if (c == ',' && depth == 0) {
            list.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty() || !list.empty())
        list.push_back(current);
    return list;
}

bool Has(std::string const& text, char const* word)
{
    size_t at = text.find(word);
    size_t const n = std::string(word).size();
    while (at != std::string::npos) {
        bool const before = at == 0 || !IdChar(text[at - 1]);
        bool const after = at + n >= text.size() || !IdChar(text[at + n]);
        if (before && after)
            return true;
        at = text.find(word, at + 1);
    }
    return false;
}

bool Applies(SRule const& rule, std::string const& args)
{
    std::vector<std::string> const list = Arguments(args);
    auto writeFlags = [&] {
        return Has(args, "O_WRONLY") || Has(args, "O_RDWR") || Has(args, "O_CREAT") || Has(args, "O_TRUNC") ||
               Has(args, "O_APPEND");
    };
    switch (rule.kind) {
        case Kind::Always:
        case Kind::Filesystem:
            return true;
        case Kind::WriteFlags:
            return writeFlags();
        case Kind::AtCwd:
            return Has(args, "AT_FDCWD") && (std::string(rule.name) != "openat" || writeFlags());
        case Kind::WriteMode: {
            // The mode is the string literal among the arguments.
            for (std::string const& a : list) {
                size_t const q = a.find('"');
                if (q != std::string::npos && a.find_first_of("wa+", q) != std::string::npos)
                    return true;
            }
            return false;
        }
        case Kind::OneArgument:
            return list.size() == 1;
        case Kind::WriteOpen:
            return Has(args, "kFileWrite") || Has(args, "kFileReadWrite") || Has(args, "kFileTruncate") ||
                   Has(args, "kTIFFCreate") || Has(args, "kTIFFUpdate");
        case Kind::LastWrite:
            return list.size() >= 2;
        case Kind::LockCreate:
            return list.size() == 4 && list.back().find("true") != std::string::npos;
    }
    return false;
}

// The words before a name that make it a declaration or definition, not a call.
bool Declares(std::string const& code, size_t start)
{
    size_t k = start;
    while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1])))
        --k;
    if (k == 0)
        return false;
    char const c = code[k - 1];
    if (c == '*' || (c == '&' && (k < 2 || code[k - 2] != '&')) || (c == '>' && (k < 2 || code[k - 2] != '-')))
        return true;
    if (!IdChar(c))
        return false;
    size_t from = k;
    while (from > 0 && IdChar(code[from - 1]))
        --from;
    static std::set<std::string> const calling = {"return", "else", "do", "case", "throw", "co_return", "co_yield"};
    return calling.count(code.substr(from, k - from)) == 0;
}

void Scan(std::string const& file, std::string const& text, std::vector<SFound>* found)
{
    std::string const code = Blanked(text, false);
    std::string const withStrings = Blanked(text, true);
    std::map<std::string, std::vector<SRule const*>> byName;
    for (SRule const& rule : Rules())
        byName[rule.name].push_back(&rule);

    for (size_t i = 0; i < code.size();) {
        if (!IdChar(code[i]) || (i > 0 && IdChar(code[i - 1]))) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < code.size() && IdChar(code[end]))
            ++end;
        std::string const word = code.substr(i, end - i);
        // A write through a stream opens its path for writing.
        if (word == "ofstream" || word == "fstream") {
            found->push_back({file, int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1, word, word});
            i = end;
            continue;
        }
        auto rules = byName.find(word);
        size_t paren = end;
        while (paren < code.size() && std::isspace(static_cast<unsigned char>(code[paren])))
            ++paren;
        if (rules == byName.end() || paren >= code.size() || code[paren] != '(') {
            i = end;
            continue;
        }
        // How it is reached: obj.Name / obj->Name, ns::Name, or Name.
        size_t q = i;
        bool member = false;
        std::string qualifier;
        if (q >= 1 && code[q - 1] == '.')
            member = true, --q;
        else if (q >= 2 && code[q - 2] == '-' && code[q - 1] == '>')
            member = true, q -= 2;
        else
            while (q >= 2 && code[q - 1] == ':' && code[q - 2] == ':') {
                size_t from = q - 2;
                while (from > 0 && IdChar(code[from - 1]))
                    --from;
                qualifier = code.substr(from, q - from) + qualifier;
                q = from;
            }
        size_t close = paren;
        for (int depth = 0; close < code.size(); ++close) {
            depth += code[close] == '(' ? 1 : code[close] == ')' ? -1 : 0;
            if (depth == 0)
                break;
        }
        std::string const args = withStrings.substr(paren + 1, close - paren - 1);
        bool const inFilesystem = qualifier == "fs::" || qualifier == "std::filesystem::" ||
                                  qualifier == "filesystem::";
        for (SRule const* rule : rules->second) {
            bool reached = false;
            switch (rule->where) {
                case Where::Free:
                    reached = !member && (qualifier.empty() || qualifier == "::" || qualifier == "std::");
                    break;
                case Where::Member:
                    reached = true; // obj.Open, Open inside the class, CFileIO::Open
                    break;
                case Where::Filesystem:
                    reached = !member && inFilesystem;
                    break;
            }
            if (!reached || (!member && Declares(code, q)) || !Applies(*rule, args))
                continue;
            // The statement it stands in: a path taken from a descriptor is none.
            size_t from = code.find_last_of(";{}", q);
            from = from == std::string::npos ? 0 : from + 1;
            size_t to = code.find_first_of(";{", close);
            to = to == std::string::npos ? code.size() : to;
            std::string statement = withStrings.substr(from, to - from);
            if (statement.find("DescriptorPath(") != std::string::npos ||
                statement.find("EditedFilePath(") != std::string::npos)
                continue;
            std::replace(statement.begin(), statement.end(), '\n', ' ');
            statement.erase(statement.begin(), std::find_if(statement.begin(), statement.end(),
                                                            [](char c) { return !std::isspace(static_cast<unsigned char>(c)); }));
            found->push_back({file, int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1,
                              std::string(rule->name), statement});
            break;
        }
        i = end;
    }
}

std::vector<SFound> ScanSources(std::string const& root)
{
    std::vector<SFound> found;
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(root + "/src")) {
        std::string const ext = entry.path().extension().string();
        if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h" || ext == ".inl" || ext == ".c"))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (fs::path const& path : files) {
        std::string const relative = fs::relative(path, root).generic_string();
        // The wrappers themselves, and the layer every shared folder is reached through.
        if (relative.rfind("src/platform/", 0) == 0 || relative.rfind("src/foundation/", 0) == 0 ||
            relative.rfind("src/inputs/folders/", 0) == 0)
            continue;
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Scan(relative, text.str(), &found);
    }
    return found;
}

// ---- What is allowed, and why ------------------------------------------------------------------

struct SAllowed {
    char const* file;
    char const* name;
    int count;
};

// Every by-path change outside the folder layer, each with its reason. None
// of them acts on an input's, output's or backup folder.
std::vector<SAllowed> const kAllowed = {
    // ---- The data root's own files.
    // The client inputs' marks, beside the kind's connection file in the data
    // root ("QVClientInputs/"): made complete and locked, then renamed in.
    {"src/inputs/ClientMarks.cpp", "PlatformCreateFolder", 1},
    {"src/inputs/ClientMarks.cpp", "PlatformMakeTemporary", 1},
    {"src/inputs/ClientMarks.cpp", "PlatformShareWithGroup", 1},
    {"src/inputs/ClientMarks.cpp", "PlatformRenameNoReplace", 1},
    {"src/inputs/ClientMarks.cpp", "PlatformUnlink", 4},
    {"src/inputs/ClientMarks.cpp", "PlatformOpenExisting", 1},
    // A removed input's page-setup list (system space) and job cache (user space).
    {"src/inputs/ConnectionManager.cpp", "DeletePath", 1},
    // The settings store's user and system spaces, made at start; a resource
    // file's folders before its rewrite commits.
    {"src/database/DataBase.cpp", "CreateFolder", 2},
    {"src/database/DataBase.cpp", "PrepareClassicPath", 2},
    // The workspace folder the options name, made at start, and its check,
    // which makes a test file and folder there as it always did: the
    // workspace is this user's alone.
    {"src/database/Options.cpp", "CreateFolder", 1},
    {"src/database/Options.cpp", "IsFolderWritable", 1},
    // A site's stored folder in the system space, purged of its data files.
    {"src/database/StoredFolders.cpp", "PurgeFolder", 2},

    // ---- The workspace cache: reduced levels, thumbnails and the disk
    // cache of each input, in the user's workspace folder.
    {"src/inputs/ThumbnailFolder.cpp", "PlatformUnlink", 1},
    {"src/inputs/ThumbnailFolder.cpp", "PlatformDelete", 1},
    {"src/inputs/cache/DiskGarbageCollector.cpp", "PlatformDelete", 2},
    {"src/inputs/cache/DiskGarbageCollector.cpp", "SetModificationDate", 1},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformUnlink", 1},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformRename", 1},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformRemoveFolder", 1},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformCreateFolder", 1},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformOpenCreate", 1},
    {"src/inputs/cache/LevelFiles.cpp", "PlatformOpenExisting", 1},
    {"src/inputs/cache/LevelFiles.cpp", "PlatformUnlink", 3},
    {"src/inputs/cache/Thumbnails.cpp", "DeleteFolder", 1},
    {"src/inputs/cache/Thumbnails.cpp", "DeletePath", 4},
    {"src/inputs/cache/Thumbnails.cpp", "CreateEmptyFile", 1},
    {"src/inputs/cache/Thumbnails.cpp", "Open", 1},

    // ---- Files written at the path their caller hands them. A page
    // operation hands its writers, and its manager the temporary it drops
    // when the operation is abandoned, the descriptor's own path of a spare
    // the folder layer made ("/proc/self/fd/N"); the rotation then spills
    // into a file of the data root's. Nothing else hands them a path in a
    // shared folder.
    {"src/inputs/RasterFileWriter.cpp", "CreateEmptyFile", 1},
    {"src/inputs/RasterFileWriter.cpp", "Open", 1},
    {"src/inputs/len/LENFile.cpp", "CreateFile", 1},
    {"src/inputs/len/LENPageBufferWriter.cpp", "DeletePath", 1},
    {"src/inputs/pdi/PDIFile.cpp", "CreateFile", 1},
    {"src/inputs/pdi/PDIPageBufferWriter.cpp", "DeletePath", 1},
    {"src/inputs/ras/RASFile.cpp", "CreateFile", 1},
    {"src/inputs/ras/RASPageBufferWriter.cpp", "DeletePath", 1},
    {"src/inputs/rip/RIPPageBufferWriter.cpp", "DeletePath", 1},
    {"src/inputs/tiff/TIFFFile.cpp", "CreateEmptyFile", 1},
    {"src/inputs/tiff/TIFFPageBufferWriter.cpp", "Open", 1},
    {"src/raster/PGBFile.cpp", "CreateEmptyFile", 1},
    {"src/raster/PGBFile.cpp", "Open", 2},
    {"src/operations/OperationManager.cpp", "DeletePath", 1},
    {"src/operations/TileCache.cpp", "DeletePath", 1},
    {"src/operations/TileCache.cpp", "CreateEmptyFile", 1},
    {"src/operations/TileCache.cpp", "Open", 1},

    // ---- Pending: calls in other work now being moved onto the folder
    // layer, to be reconciled when it is merged. None at present: the
    // by-path transfer helpers and the making of a decision's folders lie in
    // the folder layer's own folder, and the RIP output's reservations go
    // through the layer already.
};

} // namespace

TEST(SharedFolderCalls, NoFileCallChangesASharedFolderByPathOutsideTheFolderLayer)
{
    std::vector<SFound> const found = ScanSources(QV_SOURCE_DIR);
    ASSERT_FALSE(found.empty()) << "no source read under " << QV_SOURCE_DIR;

    std::map<std::pair<std::string, std::string>, std::vector<SFound const*>> calls;
    for (SFound const& f : found)
        calls[{f.file, f.name}].push_back(&f);
    std::map<std::pair<std::string, std::string>, int> allowed;
    for (SAllowed const& a : kAllowed)
        allowed[{a.file, a.name}] += a.count;

    for (auto const& [key, list] : calls) {
        auto const it = allowed.find(key);
        int const may = it == allowed.end() ? 0 : it->second;
        if (int(list.size()) <= may)
            continue;
        std::string where;
        for (SFound const* f : list)
            where += "\n  " + f->file + ":" + std::to_string(f->line) + ": " + f->text;
        ADD_FAILURE() << key.second << " by path in " << key.first << " (" << list.size() << " found, " << may
                      << " allowed): a shared folder is changed only through CFolderLayer; a call on the data "
                         "root's own files goes into the list with its reason"
                      << where;
    }
    // An entry the code no longer needs would let a new call in unseen.
    for (auto const& [key, may] : allowed) {
        auto const it = calls.find(key);
        int const now = it == calls.end() ? 0 : int(it->second.size());
        EXPECT_EQ(now, may) << "the list allows " << may << " " << key.second << " in " << key.first << ", the code has "
                            << now << ": bring the list down";
    }
}

TEST(SharedFolderCalls, TheScanFindsEachKindOfCallAndPassesOverWhatIsNoChange)
{
    // A source of the kinds the check must tell apart.
    std::string const source = R"src(
#include <fstream>
// CreateEmptyFile(path) in a comment, and "unlink(path)" in a string, are no calls.
bool CreateFileIfMissing(std::string const& path);
void Caller(char* path, int fd, CFolderLayer const& at)
{
    CreateFileIfMissing(path);
    PlatformUnlink(path);
    ::rename(path, "x");
    open(path, O_RDONLY | O_CLOEXEC);
    int w = open(path, O_WRONLY | O_CREAT, 0600);
    openat(fd, "x", O_RDWR);
    unlinkat(AT_FDCWD, path, 0);
    unlinkat(fd, "x", 0);
    FILE* r = fopen(path, "r");
    FILE* a = fopen(path, "ab");
    names.erase(std::remove(names.begin(), names.end(), x), names.end());
    std::remove(path);
    fs::create_directories(path);
    fs::exists(path);
    file.Open(path, kFileRead);
    file->Open(path, kFileWrite | kFileTruncate);
    file.Open(CFolderLayer::DescriptorPath(fd).c_str(), kFileReadWrite);
    CFileIO::Open(path, kFileReadWrite);
    std::string opened;
    if (!EditedFilePath(fd, &opened) || !tiff.Open(opened.c_str(), kTIFFUpdate))
        return;
    std::ofstream out(path);
    lock.Lock(path, kFileLockExclusive, 0, true);
    lock.Lock(path, kFileLockExclusive, 0, false);
}
)src";
    std::vector<SFound> found;
    Scan("sample.cpp", source, &found);
    std::vector<std::string> got;
    for (SFound const& f : found)
        got.push_back(std::to_string(f.line) + " " + f.name);
    EXPECT_EQ(got, (std::vector<std::string>{"7 CreateFileIfMissing", "8 PlatformUnlink", "9 rename", "11 open",
                                             "13 unlinkat", "16 fopen", "18 remove", "19 create_directories",
                                             "22 Open", "24 Open", "28 ofstream", "29 Lock"}));
}
