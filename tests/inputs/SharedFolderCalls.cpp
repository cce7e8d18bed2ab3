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
#include <cstdio>
#include <fstream>
#include <functional>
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
    // The function the call stands in, when the call's arguments name one
    // of its parameters: it changes what its caller hands it.
    std::string handedBy;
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

// The bodies of the functions a source defines (outermost only: a lambda or
// a block is its function's), with their parameters' names.
struct SBody {
    size_t from, to;
    std::string name;
    std::vector<std::string> parameters;
};

std::vector<SBody> Bodies(std::string const& code)
{
    std::vector<SBody> bodies;
    std::vector<bool> stack; // per open brace: whether it opened a function's body
    size_t headFrom = 0;
    int inFunction = 0;
    for (size_t i = 0; i < code.size(); ++i) {
        char const c = code[i];
        if (c == ';') {
            headFrom = i + 1;
        } else if (c == '{') {
            bool body = false;
            if (inFunction == 0) {
                std::string const head = code.substr(headFrom, i - headFrom);
                size_t const open = std::min(head.find('('), head.size());
                size_t name = open;
                while (name > 0 && std::isspace(static_cast<unsigned char>(head[name - 1])))
                    --name;
                size_t start = name;
                while (start > 0 && (IdChar(head[start - 1]) || head[start - 1] == ':' || head[start - 1] == '~'))
                    --start;
                std::string const word = open == head.size() ? "" : head.substr(start, name - start);
                static std::set<std::string> const statements = {"if", "for", "while", "switch", "catch", "return"};
                if (!word.empty() && statements.count(word) == 0 && head.find('=') > open &&
                    head.find('[') > open) {
                    size_t close = open;
                    for (int depth = 0; close < head.size(); ++close) {
                        depth += head[close] == '(' ? 1 : head[close] == ')' ? -1 : 0;
                        if (depth == 0)
                            break;
                    }
                    SBody b{i, code.size(), word, {}};
                    for (std::string parameter : Arguments(head.substr(open + 1, close - open - 1))) {
                        parameter = parameter.substr(0, parameter.find('='));
                        size_t end = parameter.find_last_not_of(" \t\n[]");
                        size_t from = end;
                        while (from != std::string::npos && from > 0 && IdChar(parameter[from - 1]))
                            --from;
                        if (end != std::string::npos && IdChar(parameter[end]))
                            b.parameters.push_back(parameter.substr(from, end - from + 1));
                    }
                    bodies.push_back(b);
                    body = true;
                }
            }
            stack.push_back(body);
            inFunction += body ? 1 : 0;
            headFrom = i + 1;
        } else if (c == '}') {
            if (!stack.empty()) {
                if (stack.back()) {
                    --inFunction;
                    bodies.back().to = i;
                }
                stack.pop_back();
            }
            headFrom = i + 1;
        }
    }
    return bodies;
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
    std::vector<SBody> const bodies = Bodies(code);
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
            found->push_back({file, int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1, word, word, ""});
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
            std::string handedBy;
            for (SBody const& body : bodies)
                if (body.from < i && i < body.to)
                    for (std::string const& parameter : body.parameters)
                        if (Has(args, parameter.c_str()))
                            handedBy = body.name;
            found->push_back({file, int(std::count(code.begin(), code.begin() + long(i), '\n')) + 1,
                              std::string(rule->name), statement, handedBy});
            break;
        }
        i = end;
    }
}

// Every kind of file the build compiles or includes (the program's main is a .cxx).
bool IsSourceName(std::string const& ext)
{
    static std::set<std::string> const names = {".cpp", ".cxx", ".cc", ".c", ".h", ".hpp", ".hxx", ".inl"};
    return names.count(ext) != 0;
}

std::vector<std::string> gSourcesRead;

std::vector<SFound> ScanSources(std::string const& root)
{
    std::vector<SFound> found;
    std::vector<fs::path> files;
    for (auto const& entry : fs::recursive_directory_iterator(root + "/src")) {
        std::string const ext = entry.path().extension().string();
        if (entry.is_regular_file() && IsSourceName(ext))
            files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    for (fs::path const& path : files) {
        std::string const relative = fs::relative(path, root).generic_string();
        // The wrappers themselves, and the layer every shared folder is reached through.
        if (relative.rfind("src/platform/", 0) == 0 || relative.rfind("src/foundation/", 0) == 0 ||
            relative.rfind("src/inputs/folders/", 0) == 0)
            continue;
        gSourcesRead.push_back(relative);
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
    {"src/database/DataBase.cpp", "PrepareClassicPath", 1},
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


// ---- What the compiled objects import ----------------------------------------------------------
//
// The form of a call hides it from the scan above (flags or a mode in a
// variable, a namespace alias, argument-dependent lookup, a macro, a helper
// of another file); the object a source compiles to cannot: each by-path
// changer it calls is a symbol it imports. Every object of the libraries and
// programs under src/ outside the platform, the foundation and the folder
// layer is listed (nm) and each import that can change a folder must be
// allowed for its source file below. A descriptor-relative call counts too
// (unlinkat in a folder opened by path, or at AT_FDCWD, looks the same), and
// so does every open by path, for reading or not: the flags are not in the
// symbol.

// A demangled symbol's function name: no parameters, template arguments,
// ABI tags, library-internal namespaces or version.
std::string FunctionName(std::string const& symbol)
{
    std::string name;
    int angle = 0;
    for (size_t i = 0; i < symbol.size(); ++i) {
        char const c = symbol[i];
        if (c == '<' && !(i >= 8 && symbol.compare(i - 8, 8, "operator") == 0)) {
            ++angle;
            continue;
        }
        if (c == '>' && angle > 0) {
            --angle;
            continue;
        }
        if (angle > 0)
            continue;
        if (c == '(' || c == '@' || c == ' ')
            break;
        name += c;
    }
    for (char const* noise : {"[abi:cxx11]", "std::__1::", "std::__cxx11::", "__fs::", "__cxx11::"}) {
        std::string const n = noise;
        std::string const into = n.rfind("std::", 0) == 0 ? "std::" : "";
        for (size_t at; (at = name.find(n)) != std::string::npos;)
            name.replace(at, n.size(), into);
    }
    // libc++'s filesystem functions are its headers' inline wrappers of __name.
    std::string const fs = "std::filesystem::__";
    if (name.rfind(fs, 0) == 0)
        name = "std::filesystem::" + name.substr(fs.size());
    return name;
}

// The family an imported symbol belongs to when it can change what stands
// at a path, else "". A family is what the allow-list names: the 64-bit and
// checked variants of a system call are the call.
std::string ChangerOf(std::string const& symbol)
{
    std::string const name = FunctionName(symbol);
    std::string const params = symbol.find('(') == std::string::npos ? "" : symbol.substr(symbol.find('('));
    static std::map<std::string, std::string> const system = [] {
        std::map<std::string, std::string> m;
        for (char const* n : {"open", "openat", "creat", "fopen", "freopen", "truncate", "mkstemp", "mkostemp",
                              "mkstemps", "mkostemps", "rename", "renameat", "renameat2", "link", "linkat", "unlink",
                              "unlinkat", "remove", "mkdir", "mkdirat", "rmdir", "symlink", "symlinkat", "mkdtemp",
                              "mkfifo", "mkfifoat", "mknod", "mknodat", "chmod", "fchmodat", "chown", "lchown",
                              "fchownat", "utime", "utimes", "lutimes", "futimesat", "utimensat", "setxattr",
                              "lsetxattr", "removexattr", "lremovexattr", "syscall", "TIFFOpen", "TIFFOpenW",
                              "TIFFOpenExt", "TIFFOpenWExt", "gzopen", "cmsOpenProfileFromFile",
                              "cmsSaveProfileToFile", "fftw_export_wisdom_to_filename",
                              "fftwf_export_wisdom_to_filename"}) {
            m[n] = n;
            m[std::string(n) + "64"] = n;
            m["__" + std::string(n) + "_2"] = n;
            m["__" + std::string(n) + "64_2"] = n;
        }
        m["__xmknod"] = m["__xmknodat"] = "mknod";
        return m;
    }();
    if (auto const it = system.find(name); it != system.end())
        return it->second;

    static std::set<std::string> const filesystem = {
        "remove", "remove_all", "rename", "create_directory", "create_directories", "create_directory_symlink",
        "create_hard_link", "create_symlink", "copy", "copy_file", "copy_symlink", "resize_file", "permissions"};
    std::string const fs = "std::filesystem::";
    if (name.rfind(fs, 0) == 0) {
        std::string const leaf = name.substr(fs.size());
        if (filesystem.count(leaf) != 0)
            return name;
        // The setter, not the getter: it takes the time.
        if (leaf == "last_write_time" &&
            (params.find("time_point") != std::string::npos || params.find("file_clock") != std::string::npos))
            return name;
        return "";
    }
    // A file stream opens its path with whatever mode it is handed (an
    // ifstream too: in | out | trunc makes the file).
    for (char const* stream : {"std::basic_filebuf::open", "std::basic_ofstream::", "std::basic_fstream::",
                               "std::basic_ifstream::basic_ifstream", "std::basic_ifstream::open",
                               "std::basic_ofstream<", "std::__basic_file::open"})
        if (name.rfind(stream, 0) == 0)
            return "std::fstream";

    static std::set<std::string> const qt = {
        "QFile::remove", "QFile::rename", "QFile::link", "QFile::copy", "QFile::open", "QFile::resize",
        "QFile::setPermissions", "QFile::moveToTrash", "QFileDevice::setPermissions", "QFileDevice::resize",
        "QDir::mkdir", "QDir::mkpath", "QDir::rmdir", "QDir::rmpath", "QDir::remove", "QDir::rename",
        "QDir::removeRecursively", "QSaveFile::open", "QSaveFile::commit", "QTemporaryFile::open",
        "QTemporaryFile::rename", "QTemporaryFile::createNativeFile", "QLockFile::lock", "QLockFile::tryLock",
        "QPrinter::setOutputFileName", "QImageWriter::setFileName"};
    if (qt.count(name) != 0)
        return name;
    // Written by the path they are handed (not to a device).
    static std::set<std::string> const qtByPath = {"QImage::save", "QPixmap::save", "QImageWriter::QImageWriter",
                                                   "QPdfWriter::QPdfWriter"};
    if (qtByPath.count(name) != 0 && params.find("QString") != std::string::npos)
        return name;

    // The program's own: the platform's and foundation's changers that take
    // a path, the descriptor-relative ones (at AT_FDCWD they take a path
    // too), the resource files, and the file objects opened by path.
    static std::set<std::string> const own = {
        "PlatformOpenCreate", "PlatformOpenTemporary", "PlatformOpenExisting", "PlatformMakeTemporary",
        "PlatformRename", "PlatformRenameNoReplace", "PlatformLinkAt", "PlatformRenameAt", "PlatformOpenCreateAt",
        "PlatformUnlink", "PlatformUnlinkAt", "PlatformMakeFolder", "PlatformMakeFolderAt", "PlatformRemoveFolder",
        "PlatformSetTimes", "PlatformSetAttribute", "PlatformRemoveAttribute", "PlatformChangeFinderFlags",
        "PlatformSetModificationDate", "PlatformCreateFolder", "PlatformCreateFile", "PlatformShareWithGroup",
        "PlatformDelete", "PlatformCopyFile", "PlatformMoveFile", "PlatformRemoveUnchanged",
        "PlatformRemoveUnchangedAt", "SetModificationDate", "SetFileVisible", "SetNameLocked", "DeletePath",
        "DeleteFolder", "CreateFolder", "CreateEmptyFile", "PrepareClassicPath", "SetOpenPermissions",
        "IsFolderWritable", "PurgeFolder", "CopyFileTo", "MoveFileTo", "ResFileOpen", "ResFileOpenFresh",
        "ResFileCreate", "ResFileDelete", "CFileIO::Open", "CFileLock::Lock"};
    if (own.count(name) != 0)
        return name;
    return "";
}

struct SImport {
    std::string file;   // the source it was compiled from: "src/inputs/..."
    std::string symbol; // demangled
};

// "…/CMakeFiles/<target>.dir/<path under src>.o" -> "src/<path under src>".
std::string SourceOfObject(std::string const& object)
{
    size_t const dir = object.find(".dir/", object.rfind("/CMakeFiles/"));
    std::string rest = dir == std::string::npos ? object : object.substr(dir + 5);
    if (rest.size() > 2 && rest.compare(rest.size() - 2, 2, ".o") == 0)
        rest.resize(rest.size() - 2);
    return "src/" + fs::path(rest).lexically_normal().generic_string();
}

bool Exempt(std::string const& file)
{
    return file.rfind("src/platform/", 0) == 0 || file.rfind("src/foundation/", 0) == 0 ||
           file.rfind("src/inputs/folders/", 0) == 0;
}

std::vector<std::string> Lines(std::string const& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// Each object's undefined symbols (nm -u, demangled), a few hundred objects
// to a run of nm. Fills *failure when nm cannot be run or an object is missing.
std::vector<SImport> Imports(std::vector<std::string> const& objects,
                             std::function<std::string(std::string const&)> const& fileOf, std::string* failure)
{
    std::vector<SImport> imports;
    for (size_t from = 0; from < objects.size(); from += 200) {
        std::string command = std::string(QV_NM) + " -u -C -A";
        for (size_t i = from; i < objects.size() && i < from + 200; ++i) {
            // A precompiled header (.gch, .pch) is listed among a library's
            // objects; it holds no code.
            if (fs::path(objects[i]).extension() != ".o")
                continue;
            if (!fs::exists(objects[i])) {
                *failure += "object not built: " + objects[i] + "\n";
                continue;
            }
            command += " '" + objects[i] + "'";
        }
        FILE* pipe = popen((command + " 2>&1").c_str(), "r");
        if (pipe == nullptr) {
            *failure += "cannot run " + command + "\n";
            return imports;
        }
        std::string text;
        char buffer[65536];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
            text.append(buffer, n);
        if (pclose(pipe) != 0)
            *failure += "nm failed: " + text.substr(0, 2000) + "\n";
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            // "<object>:                 U <symbol>" ("w" for a weak one)
            size_t const colon = line.find(": ");
            if (colon == std::string::npos)
                continue;
            size_t k = colon + 1;
            while (k < line.size() && line[k] == ' ')
                ++k;
            if (k + 2 > line.size() || (line[k] != 'U' && line[k] != 'w') || line[k + 1] != ' ')
                continue;
            imports.push_back({fileOf(line.substr(0, colon)), line.substr(k + 2)});
        }
    }
    return imports;
}

// ---- What may be imported, and why -----------------------------------------------------------
//
// Entries name the source file and the family (ChangerOf). Adding one: give
// its reason in the group it belongs to, or go through the folder layer.
struct SMayImport {
    char const* file;
    char const* family;
};

std::vector<SMayImport> const kMayImport = {
    // ---- The data root's own files, as allowed above.
    {"src/inputs/ClientMarks.cpp", "PlatformCreateFolder"},
    {"src/inputs/ClientMarks.cpp", "PlatformMakeTemporary"},
    {"src/inputs/ClientMarks.cpp", "PlatformShareWithGroup"},
    {"src/inputs/ClientMarks.cpp", "PlatformRenameNoReplace"},
    {"src/inputs/ClientMarks.cpp", "PlatformUnlink"},
    {"src/inputs/ClientMarks.cpp", "PlatformOpenExisting"},
    {"src/inputs/ConnectionManager.cpp", "DeletePath"},
    // The settings store's files and folders (its resource files are
    // rewritten whole through ResFile*).
    {"src/database/DataBase.cpp", "CreateFolder"},
    {"src/database/DataBase.cpp", "PrepareClassicPath"},
    {"src/database/DataBase.cpp", "ResFileOpen"},
    {"src/database/DataBase.cpp", "ResFileOpenFresh"},
    {"src/database/DataBase.cpp", "ResFileDelete"},
    {"src/database/Options.cpp", "CreateFolder"},
    {"src/database/Options.cpp", "IsFolderWritable"},
    {"src/database/StoredFolders.cpp", "PurgeFolder"},
    {"src/dialogs/SiteDialogs.cpp", "RemoveStoredFolder"}, // a removed site's stored folder

    // ---- The workspace cache, as allowed above; the thumbnails' folder is
    // emptied through its own descriptor.
    {"src/inputs/ThumbnailFolder.cpp", "PlatformUnlink"},
    {"src/inputs/ThumbnailFolder.cpp", "PlatformDelete"},
    {"src/inputs/ThumbnailFolder.cpp", "PlatformUnlinkAt"},
    {"src/inputs/ThumbnailFolder.cpp", "open"},
    {"src/inputs/cache/DiskGarbageCollector.cpp", "PlatformDelete"},
    {"src/inputs/cache/DiskGarbageCollector.cpp", "SetModificationDate"},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformUnlink"},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformRename"},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformRemoveFolder"},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformCreateFolder"},
    {"src/inputs/cache/DownSampleManager.cpp", "PlatformOpenCreate"},
    {"src/inputs/cache/LevelFiles.cpp", "PlatformOpenExisting"},
    {"src/inputs/cache/LevelFiles.cpp", "PlatformUnlink"},
    {"src/inputs/cache/LevelFiles.cpp", "CFileIO::Open"},
    {"src/inputs/cache/Thumbnails.cpp", "DeletePath"},
    {"src/inputs/cache/Thumbnails.cpp", "CreateEmptyFile"},
    {"src/inputs/cache/Thumbnails.cpp", "CFileIO::Open"},
    {"src/inputs/cache/Thumbnails.cpp", "DeleteFolder"},
    {"src/inputs/cache/Thumbnails.cpp", "DeleteThumbnailFiles"},
    {"src/inputs/cache/Thumbnails.cpp", "DeleteThumbnailFolder"},
    {"src/inputs/ConnectionManager.cpp", "DeleteThumbnailFolder"}, // a removed input's thumbnails
    {"src/inputs/cache/DownSampleManager.cpp", "DeleteCacheFile"},
    {"src/inputs/cache/DownSampleManager.cpp", "CPGBFile::CreateHeld"}, // a level made in its held file
    {"src/inputs/cache/DiskGarbageCollector.cpp", "DeleteCacheFile"},

    // ---- Files written at the path their caller hands them, as allowed
    // above (their helpers are listed in kHandedPaths).
    {"src/inputs/RasterFileWriter.cpp", "CreateEmptyFile"},
    {"src/inputs/RasterFileWriter.cpp", "CFileIO::Open"},
    {"src/inputs/len/LENPageBufferWriter.cpp", "DeletePath"},
    {"src/inputs/pdi/PDIPageBufferWriter.cpp", "DeletePath"},
    {"src/inputs/ras/RASPageBufferWriter.cpp", "DeletePath"},
    {"src/inputs/rip/RIPPageBufferWriter.cpp", "DeletePath"},
    {"src/inputs/len/LENFile.cpp", "CRasterFileWriter::CreateFile"},
    {"src/inputs/len/LENPageBufferWriter.cpp", "CLENFile::Create"},
    {"src/inputs/pdi/PDIPageBufferWriter.cpp", "CPDIFile::Create"},
    {"src/inputs/ras/RASPageBufferWriter.cpp", "CRASFile::Create"},
    {"src/inputs/pdi/PDIFile.cpp", "CRasterFileWriter::CreateFile"},
    {"src/inputs/ras/RASFile.cpp", "CRasterFileWriter::CreateFile"},
    {"src/inputs/rip/RIPPageBufferWriter.cpp", "CPGBFile::Create"},
    {"src/inputs/tiff/TIFFPageBufferWriter.cpp", "CTIFFFile::Open"},
    {"src/inputs/tiff/TIFFFile.cpp", "CreateEmptyFile"},
    {"src/inputs/tiff/TIFFFile.cpp", "CFileIO::Open"},
    {"src/raster/PGBFile.cpp", "CreateEmptyFile"},
    {"src/raster/PGBFile.cpp", "CFileIO::Open"},
    {"src/operations/OperationManager.cpp", "DeletePath"},
    {"src/operations/TileCache.cpp", "DeletePath"},
    {"src/operations/TileCache.cpp", "CreateEmptyFile"},
    {"src/operations/TileCache.cpp", "CFileIO::Open"},

    // ---- The screenshot of a sample run, at the path its command line names.
    {"src/shell/Sample.cpp", "QPixmap::save"},

    // ---- Read only: files opened by path for reading (the mode is a
    // constant read mode at each call, as the scan above checks).
    {"src/core/JobNotesInfo.cpp", "CFileIO::Open"},          // a job's notes, shown
    {"src/database/ColorLibrary.cpp", "CFileIO::Open"},      // a colour file imported
    {"src/database/Options.cpp", "CFileIO::Open"},           // the options' own files
    {"src/inputs/RasterFilePageBuffer.cpp", "CFileIO::Open"}, // a page read
    {"src/inputs/jobs/JobNotes.cpp", "CFileIO::Open"},       // notes read; saved through the layer
    {"src/inputs/ras/RASHeaderEdits.cpp", "CFileIO::Open"},  // the descriptor's own path of an edit
    {"src/inputs/rip/PGBSetupManager.cpp", "CFileIO::Open"}, // a setup read
    {"src/inputs/rip/RIPConnectionManager.cpp", "CFileIO::Open"},
    {"src/inputs/rip/RIPHeaderEdits.cpp", "CFileIO::Open"},  // the descriptor's own path of an edit
    {"src/inputs/rip/RIPMode.cpp", "CFileIO::Open"},
    {"src/inputs/rip/RIPPageBuffer.cpp", "CFileIO::Open"},
    {"src/inputs/tiff/TIFFPageBuffer.cpp", "CTIFFFile::Open"},  // a page read (kTIFFRead)
    {"src/inputs/tiff/TIFFTagEdits.cpp", "CTIFFFile::Open"},    // the descriptor's own path of an edit
    {"src/inputs/std/STDScanManager.cpp", "open"},           // a page's stability, read only
    {"src/measure/colour/ProfileLookup.cpp", "CFileIO::Open"}, // a colour profile read
    {"src/measure/colour/ProfileLookup.cpp", "cmsOpenProfileFromFile"}, // the same, mode "r"
    {"src/viewmodel/GainBase.cpp", "CFileIO::Open"},         // a gain curve read
    {"src/viewmodel/ScreenAnalysis.cpp", "CFileIO::Open"},
};

// Functions of the files above that change what stands at the path their
// caller hands them: a call of one is a by-path change in its caller, which
// must be allowed in turn (its family is the function's name).
struct SHandedPath {
    char const* file;     // where it is defined
    char const* function; // as FunctionName gives it
};

std::vector<SHandedPath> const kHandedPaths = {
    // The writers of a page operation: the file made, or the temporary
    // dropped, at the path the operation hands them (a spare's own
    // descriptor path, or a file of the data root's). The writers' Open is
    // reached through CPageBufferWriter's virtual Open, which no import shows.
    {"src/inputs/len/LENFile.cpp", "CLENFile::Create"},
    {"src/inputs/pdi/PDIFile.cpp", "CPDIFile::Create"},
    {"src/inputs/ras/RASFile.cpp", "CRASFile::Create"},
    {"src/inputs/len/LENPageBufferWriter.cpp", "CLENPageBufferWriter::Open"},
    {"src/inputs/pdi/PDIPageBufferWriter.cpp", "CPDIPageBufferWriter::Open"},
    {"src/inputs/ras/RASPageBufferWriter.cpp", "CRASPageBufferWriter::Open"},
    {"src/inputs/rip/RIPPageBufferWriter.cpp", "CRIPPageBufferWriter::Open"},
    {"src/inputs/tiff/TIFFPageBufferWriter.cpp", "CTIFFPageBufferWriter::Open"},
    // The data root's and workspace's own: the settings store's bracket of a
    // resource file, a site's stored data, the client marks' folder, a
    // removed input's files, the rotation's spill file (its mode, not its
    // path, is what the caller hands it).
    {"src/database/DataBase.cpp", "CDataBase::OpenBracket"},
    {"src/database/DataBase.cpp", "PrepareFolders"},
    {"src/database/StoredFolders.cpp", "PurgeStoredData"},
    {"src/inputs/ClientMarks.cpp", "FolderReady"},
    {"src/inputs/ConnectionManager.cpp", "DeleteIfPresent"},
    {"src/operations/TileCache.cpp", "CTileCache::OpenSpill"},
    // The helpers named by the entries above.
    {"src/inputs/RasterFileWriter.cpp", "CRasterFileWriter::CreateFile"},
    {"src/inputs/tiff/TIFFFile.cpp", "CTIFFFile::Open"},
    {"src/raster/PGBFile.cpp", "CPGBFile::Create"},
    {"src/raster/PGBFile.cpp", "CPGBFile::CreateHeld"},
    {"src/inputs/cache/LevelFiles.cpp", "DeleteCacheFile"},
    {"src/inputs/ThumbnailFolder.cpp", "DeleteThumbnailFiles"},
    {"src/inputs/ThumbnailFolder.cpp", "DeleteThumbnailFolder"},
    {"src/database/StoredFolders.cpp", "RemoveStoredFolder"},
};

// The imports no entry allows: "<file>: <family> (<symbol>)".
std::vector<std::string> Unallowed(std::vector<SImport> const& imports,
                                   std::set<std::pair<std::string, std::string>>* used = nullptr)
{
    std::set<std::pair<std::string, std::string>> may;
    for (SMayImport const& m : kMayImport)
        may.insert({m.file, m.family});
    std::map<std::string, std::string> handed; // function -> the file defining it
    for (SHandedPath const& h : kHandedPaths)
        handed[h.function] = h.file;
    std::vector<std::string> bad;
    for (SImport const& i : imports) {
        if (Exempt(i.file))
            continue;
        std::string family = ChangerOf(i.symbol);
        if (family.empty()) {
            auto const h = handed.find(FunctionName(i.symbol));
            if (h == handed.end() || h->second == i.file)
                continue;
            family = h->first;
        }
        if (may.count({i.file, family}) != 0) {
            if (used != nullptr)
                used->insert({i.file, family});
            continue;
        }
        bad.push_back(i.file + ": " + family + " (" + i.symbol + ")");
    }
    std::sort(bad.begin(), bad.end());
    bad.erase(std::unique(bad.begin(), bad.end()), bad.end());
    return bad;
}

std::vector<SImport> ProgramImports(std::string* failure)
{
    std::vector<std::string> const objects = Lines(QV_PROGRAM_OBJECTS);
    if (objects.empty())
        *failure += std::string("no objects listed in ") + QV_PROGRAM_OBJECTS + "\n";
    return Imports(objects, SourceOfObject, failure);
}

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
    // A call that changes the path its function's caller hands it makes
    // that function a by-path changer: its callers are checked in turn.
    std::set<std::pair<std::string, std::string>> handed;
    for (SHandedPath const& h : kHandedPaths) {
        std::string const name = h.function;
        handed.insert({h.file, name});
        handed.insert({h.file, name.substr(name.rfind(':') == std::string::npos ? 0 : name.rfind(':') + 1)});
    }
    for (SFound const& f : found)
        if (!f.handedBy.empty() && handed.count({f.file, f.handedBy}) == 0)
            ADD_FAILURE() << f.file << ":" << f.line << ": " << f.handedBy << " changes the path its caller hands it ("
                          << f.text << "): list it in kHandedPaths, where its callers are checked";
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

TEST(SharedFolderCalls, NoObjectImportsAByPathChangerItIsNotAllowed)
{
    std::string failure;
    std::vector<SImport> const imports = ProgramImports(&failure);
    ASSERT_EQ(failure, "");
    std::set<std::string> files;
    for (SImport const& i : imports)
        files.insert(i.file);
    // The program's main is compiled from a .cxx; the scan above reads it too.
    EXPECT_EQ(files.count("src/shell/main.cxx"), 1u) << "the program's main was not listed";
    ScanSources(QV_SOURCE_DIR);
    EXPECT_NE(std::find(gSourcesRead.begin(), gSourcesRead.end(), "src/shell/main.cxx"), gSourcesRead.end());

    std::set<std::pair<std::string, std::string>> used;
    for (std::string const& bad : Unallowed(imports, &used))
        ADD_FAILURE() << bad
                      << ": a by-path change outside the folder layer; a shared folder is changed only through "
                         "CFolderLayer, a call on the data root's own files goes into kMayImport with its reason";
    // An entry the objects no longer need would let a new call in unseen.
    for (SMayImport const& m : kMayImport)
        EXPECT_EQ(used.count({m.file, m.family}), 1u)
            << m.file << " no longer imports " << m.family << ": take it off the list";
}

// Each form a by-path change can take, planted in a source of the inputs:
// the scan of the sources may miss it, the objects' imports may not.
TEST(SharedFolderCalls, EveryFormOfAByPathChangeIsFound)
{
    struct Row {
        char const* planted;  // tests/inputs/planted/<name>
        char const* families; // what its object must be found importing, "|" between alternatives
    } const rows[] = {
        {"OpenFlagsInAVariable.cpp", "open"},
        {"FopenModeInAVariable.cpp", "fopen"},
        {"FileObjectModeInAVariable.cpp", "CFileIO::Open"},
        {"UnlinkAtTheWorkingFolder.cpp", "PlatformUnlinkAt"},
        {"FolderOpenedByPath.cpp", "open"},
        {"FolderOpenedByPath.cpp", "unlinkat"},
        {"BesideADescriptorPath.cpp", "PlatformUnlink"},
        {"NamespaceAlias.cpp", "std::filesystem::remove_all"},
        {"ArgumentLookup.cpp", "std::filesystem::remove_all"},
        {"Macro.cpp", "unlink"},
        {"QtFileRemove.cpp", "QFile::remove"},
        {"QtDirMakePath.cpp", "QDir::mkpath"},
        {"FileBuffer.cpp", "std::fstream|fopen"},
        {"ResourceFileDelete.cpp", "ResFileDelete"},
        {"ResourceFileCreate.cpp", "ResFileCreate"},
        {"AllowedFilesHelper.cpp", "DeleteThumbnailFiles"},
        {"MainOfAProgram.cxx", "unlink"},
    };
    std::map<std::string, std::string> objectOf; // planted name -> its object
    for (std::string const& object : Lines(QV_PLANTED_OBJECTS)) {
        std::string name = fs::path(object).filename().string();
        name.resize(name.size() - 2); // ".o"
        objectOf[name] = object;
    }
    for (Row const& row : rows) {
        SCOPED_TRACE(row.planted);
        std::string const file = std::string("src/inputs/") + row.planted;
        auto const object = objectOf.find(row.planted);
        if (object == objectOf.end() && std::string(row.planted).rfind("Qt", 0) == 0)
            continue; // a build without the user interface has no Qt
        ASSERT_NE(object, objectOf.end()) << "not built";
        std::string failure;
        std::vector<SImport> const imports =
            Imports({object->second}, [&](std::string const&) { return file; }, &failure);
        ASSERT_EQ(failure, "");
        std::set<std::string> found;
        for (std::string const& bad : Unallowed(imports))
            found.insert(bad.substr(file.size() + 2, bad.find(" (") - file.size() - 2));
        bool seen = false;
        std::stringstream alternatives(row.families);
        for (std::string family; std::getline(alternatives, family, '|');)
            seen = seen || found.count(family) != 0;
        std::string all;
        for (std::string const& f : found)
            all += " " + f;
        EXPECT_TRUE(seen) << "expected " << row.families << ", found:" << all;
    }
    // What no planted form stands for: a source importing nothing that
    // changes a folder, and a list entry's own file, pass.
    std::vector<SImport> const clean = {{"src/inputs/Planted.cpp", "PlatformClose(int)"},
                                        {"src/inputs/Planted.cpp", "std::filesystem::exists(std::filesystem::__cxx11::path const&)"},
                                        {"src/inputs/Planted.cpp", "QImage::save(QIODevice*, char const*, int) const"},
                                        {"src/inputs/Planted.cpp", "std::filesystem::last_write_time(std::filesystem::__cxx11::path const&)"},
                                        {"src/inputs/ThumbnailFolder.cpp", "DeleteThumbnailFiles(char const*, bool*)"},
                                        {"src/inputs/folders/FolderLayer.cpp", "unlinkat"}};
    EXPECT_EQ(Unallowed(clean), std::vector<std::string>{});
}
