// Writes the seed corpus of the resource-file fuzzer (fuzz/corpus/
// resource_file/) from real saves of the settings store: an empty file,
// options, a user list, a colour library, a dot-gain list, a job cache, a
// file with resources removed again and one with named resources laid out by
// hand. Built with the project as tool_resource_make_corpus; run from the
// source tree:
//   build/tools/tool_resource_make_corpus fuzz/corpus/resource_file
#include "ToolOptions.h"
#include "database/ColorLibrary.h"
#include "database/DataBase.h"
#include "database/DotGain.h"
#include "database/JobRecords.h"
#include "database/Options.h"
#include "database/Users.h"
#include "platform/ResourceFile.h"
#include "platform/Volumes.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

void Copy(std::string const& from, std::string const& dir, char const* name)
{
    std::error_code ec;
    fs::copy_file(from, fs::path(dir) / name, fs::copy_options::overwrite_existing, ec);
    if (ec)
        std::fprintf(stderr, "%s: %s\n", name, ec.message().c_str());
}

std::string Posix(char const* hfs)
{
    std::string posix;
    PlatformHFSToPOSIX(hfs, &posix);
    return posix;
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv,
            "usage: tool_resource_make_corpus [folder]\n"
            "Writes the seeds of the resource-file fuzzer into the folder (fuzz/corpus/resource_file when\n"
            "none is given).\n",
            0, 1);
        status >= 0)
        return status;
    std::string out = fs::absolute(argc > 1 ? argv[1] : "fuzz/corpus/resource_file").string();
    fs::create_directories(out);
    char scratch[] = "/tmp/qvcorpus-XXXXXX";
    if (mkdtemp(scratch) == nullptr)
        return 1;
    setenv("QUARRYVIEW_HOME", scratch, 1);
    CDataBase db;
    db.SetUserSpace(1);

    std::string empty = std::string(scratch) + "/empty.data";
    ResFileCreate(empty);
    Copy(empty, out, "empty");

    COptionsManager options;
    options.Init(&db, nullptr);
    options.Save();
    Copy(Posix(db.MakeUsrPath(kOptionsFile)), out, "options");

    CUserManager users;
    users.Init(&db);
    for (char const* name : {"Day", "Night"}) {
        CUser user;
        user.SetUserName(name);
        users.InsertUser(users.NumberUsers(), &user);
    }
    users.Save();
    Copy(Posix(db.MakeSysPath(kUsersFile)), out, "users");

    CColorManager colors;
    colors.SetDataBase(&db);
    colors.AddRecentColor(colors.GetColor(3));
    Copy(Posix(db.MakeUsrPath(kColorFile)), out, "colors");

    CDotGainManager gains;
    gains.Load(&db);
    gains.Save();
    Copy(Posix(db.MakeUsrPath(kDotGainFile)), out, "dotgain");

    std::vector<SJobCacheJob> jobs(3);
    for (SJobCacheJob& job : jobs) {
        job.pages.resize(2);
        for (SJobCachePage& page : job.pages)
            page.seps.resize(4);
    }
    SaveJobCache(&db, "QVPGB", 1, 7, jobs);
    Copy(Posix(db.MakeJobCachePath("QVPGB", 1)), out, "jobcache");

    // Records added and removed again: the slots stay unlisted.
    std::string removed = std::string(scratch) + "/removed.data";
    short ref = ResFileOpen(removed, true);
    for (int16_t id = -3; id < 12; ++id)
        ResFilePut(ref, 0x54455354u + static_cast<uint32_t>(id & 3), id, "abcdefghijklmnopqrstuvwxyz", 3 + id + 3);
    for (int16_t id = 0; id < 12; id += 3)
        ResFileRemove(ref, 0x54455354u + static_cast<uint32_t>(id & 3), id);
    ResFileClose(ref);
    Copy(removed, out, "removed");

    // Named resources, which the store never writes but the layout has.
    static unsigned char const kNamed[] = {
        0, 0, 1, 0, 0, 0, 1, 10, 0, 0, 0, 10, 0, 0, 0, 68, // header: data 256/10, map 266/68
    };
    std::vector<unsigned char> named(256 + 10 + 68, 0);
    std::copy(std::begin(kNamed), std::end(kNamed), named.begin());
    unsigned char data[10] = {0, 0, 0, 2, 'h', 'i', 0, 0, 0, 0};
    std::copy(std::begin(data), std::end(data), named.begin() + 256);
    unsigned char* map = named.data() + 266;
    std::copy(std::begin(kNamed), std::end(kNamed), map);
    map[24] = 0, map[25] = 28;            // type list at 28
    map[26] = 0, map[27] = 62;            // name list at 62
    map[28] = 0, map[29] = 0;             // one type
    map[30] = 'T', map[31] = 'E', map[32] = 'S', map[33] = 'T';
    map[34] = 0, map[35] = 1;             // two resources
    map[36] = 0, map[37] = 10;            // their list at type list + 10
    unsigned char refs[24] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,   // ID 1, name at 0, data at 0
                              0, 2, 0xFF, 0xFF, 0, 0, 0, 6, 0, 0, 0, 0}; // ID 2, no name, data at 6
    std::copy(std::begin(refs), std::end(refs), map + 38);
    map[62] = 5, map[63] = 'h', map[64] = 'e', map[65] = 'l', map[66] = 'l', map[67] = 'o';
    std::ofstream(fs::path(out) / "named", std::ios::binary)
        .write(reinterpret_cast<char const*>(named.data()), static_cast<std::streamsize>(named.size()));

    fs::remove_all(scratch);
    return 0;
}
