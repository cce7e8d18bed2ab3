// Several program instances on one data folder: single-record saves and whole
// lists saved by two real processes at once lose nothing; a whole-list save
// over another instance's change is refused, reloads and says so; a writer
// killed anywhere leaves the old file or the new one and no temporary past
// the next open; a linked data file stays a link.
#include "database/ColorLibrary.h"
#include "database/CropSelections.h"
#include "database/DataBase.h"
#include "database/DotGain.h"
#include "database/Filters.h"
#include "database/JobRecords.h"
#include "database/Sites.h"
#include "database/ToneCurve.h"
#include "database/Users.h"
#include "platform/FileCalls.h"
#include "platform/FileLock.h"
#include "platform/RecordingDialogs.h"
#include "support/DatabaseFakes.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/UserFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kTypeA = RecordType("TSTA");

// Starts body in a child process; its exit code is body's result.
pid_t Spawn(std::function<int()> const& body)
{
    pid_t child = fork();
    if (child == 0)
        _exit(body());
    return child;
}

int ExitCode(pid_t child)
{
    int status = 0;
    if (child <= 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

class SharedStoreTest : public testing::Test {
protected:
    void SetUp() override
    {
        static int n = 0;
        db.SetUserSpace(5000 + n++); // a fresh user folder per test
        ASSERT_TRUE(db.DeleteUsersFile());
    }

    CDataBase db;
};

// Two processes, 100 rounds each: each adds a record of its own per round and
// counts a counter record of its own up. Nothing either wrote is lost.
TEST_F(SharedStoreTest, SingleRecordSavesOfTwoInstancesLoseNothing)
{
    std::string path = std::string(db.GetUsrSpace()) + "Shared.data";
    constexpr int kRounds = 100;
    auto instance = [&](int side) {
        return [&, side] {
            CDataBase mine;
            int failures = 0;
            for (int i = 0; i < kRounds; ++i) {
                int value = side * 100000 + i;
                failures += mine.SaveRecord(path.c_str(), &value, 4, kTypeA, side * 1000 + i) ? 0 : 1;
                int counter = 0;
                mine.LoadRecord(path.c_str(), &counter, 4, kTypeA, 30000 + side);
                ++counter;
                failures += mine.SaveRecord(path.c_str(), &counter, 4, kTypeA, 30000 + side) ? 0 : 1;
            }
            return failures == 0 ? 0 : 1;
        };
    };
    pid_t one = Spawn(instance(1));
    pid_t two = Spawn(instance(2));
    ASSERT_EQ(ExitCode(one), 0);
    ASSERT_EQ(ExitCode(two), 0);

    ASSERT_TRUE(db.Open(path.c_str()));
    int lost = 0;
    for (int side : {1, 2}) {
        for (int i = 0; i < kRounds; ++i) {
            int value = -1;
            lost += db.Read(&value, 4, kTypeA, side * 1000 + i) && value == side * 100000 + i ? 0 : 1;
        }
        int counter = 0;
        EXPECT_TRUE(db.Read(&counter, 4, kTypeA, 30000 + side));
        EXPECT_EQ(counter, kRounds) << "side " << side;
    }
    db.Close(false);
    EXPECT_EQ(lost, 0);
}

// Two processes keep their loaded user lists, as running programs do, and
// add a user per round. A save over the other's change reports false, warns
// and reloads; the user is added again. Both sides' users end in the file.
TEST_F(SharedStoreTest, WholeListSavesOfTwoInstancesLoseNothing)
{
    constexpr int kRounds = 60;
    auto instance = [&](char const* side) {
        return [&, side] {
            CRecordingDialogs dialogs;
            CDataBase mine;
            mine.SetUserSpace(0);
            CUserManager users;
            if (!users.Init(&mine))
                return 2;
            int refused = 0;
            for (int i = 0; i < kRounds; ++i) {
                std::string name = std::string(side) + std::to_string(i);
                bool saved = false;
                for (int attempt = 0; attempt < 1000 && !saved; ++attempt) {
                    CUser user;
                    user.SetUserName(name.c_str());
                    user.SetSiteName("Local Installation");
                    if (!users.InsertUser(users.NumberUsers(), &user))
                        return 3;
                    saved = users.Save();
                    if (!saved) {
                        ++refused;
                        // Reloaded: the user added here is gone until added again.
                        for (int k = 0; k < users.NumberUsers(); ++k) {
                            if (name == users.GetUser(k)->GetUserName())
                                return 4;
                        }
                    }
                }
                if (!saved)
                    return 5;
            }
            // Every refused save said why.
            return static_cast<int>(dialogs.Texts().size()) == refused ? 0 : 6;
        };
    };
    pid_t one = Spawn(instance("A"));
    pid_t two = Spawn(instance("B"));
    ASSERT_EQ(ExitCode(one), 0);
    ASSERT_EQ(ExitCode(two), 0);

    CUserManager users;
    ASSERT_TRUE(users.Init(&db));
    std::set<std::string> names;
    std::set<int> ids;
    for (int i = 0; i < users.NumberUsers(); ++i) {
        names.insert(users.GetUser(i)->GetUserName());
        ids.insert(users.GetUser(i)->GetID());
    }
    std::set<std::string> expected = {"Administrator"};
    for (int i = 0; i < kRounds; ++i) {
        expected.insert("A" + std::to_string(i));
        expected.insert("B" + std::to_string(i));
    }
    EXPECT_EQ(names, expected);
    EXPECT_EQ(users.NumberUsers(), static_cast<int>(expected.size()));
    EXPECT_EQ(ids.size(), expected.size()) << "IDs stay unique across the instances";
}

// ---------------------------------------------------------------------------
// Whole-list saves over another instance's change, list by list

// One list kept by a manager, seen through what the test needs of it.
class CList {
public:
    virtual ~CList() = default;
    virtual bool Add(std::string const& name) = 0; // in memory
    virtual bool Save() = 0;
    virtual bool Has(std::string const& name) = 0;
};

class CUserList : public CList {
public:
    explicit CUserList(CDataBase& db) { m.Init(&db); }
    bool Add(std::string const& name) override
    {
        CUser u;
        u.SetUserName(name.c_str());
        return m.InsertUser(m.NumberUsers(), &u);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberUsers(); ++i)
            if (name == m.GetUser(i)->GetUserName())
                return true;
        return false;
    }
    CUserManager m;
};

class CSiteList : public CList {
public:
    explicit CSiteList(CDataBase& db) { m.Init(&db); }
    bool Add(std::string const& name) override
    {
        CSite s;
        s.SetSiteName(name.c_str());
        return m.InsertSite(m.NumberSites(), &s);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberSites(); ++i)
            if (name == m.GetSite(i)->GetSiteName())
                return true;
        return false;
    }
    CSiteManager m;
};

class CFilterList : public CList {
public:
    explicit CFilterList(CDataBase& db) { m.SetDataBase(&db); }
    bool Add(std::string const& name) override
    {
        CFilter f;
        return f.SetName(name.c_str()) && f.SetString("*") && m.InsertFilter(&f, m.NumberFilters());
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberFilters(); ++i)
            if (name == m.GetFilter(i)->Name())
                return true;
        return false;
    }
    CFilterManager m;
};

class CColorList : public CList {
public:
    explicit CColorList(CDataBase& db) { m.SetDataBase(&db); }
    bool Add(std::string const& name) override
    {
        CColor c;
        c.SetColorName(name.c_str());
        return m.InsertColor(m.NumberColors(), &c);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override { return m.FindColorName(name.c_str(), nullptr); }
    CColorManager m;
};

class CDotGainList : public CList {
public:
    explicit CDotGainList(CDataBase& db) { m.Load(&db); }
    bool Add(std::string const& name) override
    {
        CDotGainSet s;
        s.SetName(name.c_str());
        return m.InsertDotGain(m.NumberDotGains(), s);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberDotGains(); ++i)
            if (name == m.GetDotGain(i)->Name())
                return true;
        return false;
    }
    CDotGainManager m;
};

class CToneCurveList : public CList {
public:
    explicit CToneCurveList(CDataBase& db) { m.Load(&db); }
    bool Add(std::string const& name) override
    {
        CToneCurveSet s;
        s.SetName(name.c_str());
        return m.InsertToneCurve(m.NumberToneCurves(), s);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberToneCurves(); ++i)
            if (name == m.GetToneCurve(i)->Name())
                return true;
        return false;
    }
    CToneCurveManager m;
};

class CCropList : public CList {
public:
    explicit CCropList(CDataBase& db) { m.SetDataBase(&db); }
    bool Add(std::string const& name) override
    {
        CCropSelectionSet s;
        return s.SetName(name.c_str()) && m.InsertCropSet(m.NumberCropSets(), &s);
    }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberCropSets(); ++i)
            if (name == m.GetCropSet(i)->Name())
                return true;
        return false;
    }
    CCropSelectionManager m;
};

class CAccessList : public CList {
public:
    explicit CAccessList(CDataBase& db)
    {
        site.SetID(3);
        m.SetDataBase(&db);
        m.LoadSite(&input, &site);
    }
    bool Add(std::string const& name) override { return m.InsertBool(m.NumberBools(), name.c_str(), true, false); }
    bool Save() override { return m.Save(); }
    bool Has(std::string const& name) override
    {
        for (int i = 0; i < m.NumberBools(); ++i)
            if (name == m.BoolName(i))
                return true;
        return false;
    }
    CListConnection input{7, "QVTIFF"};
    CSite site;
    CFakeAccessManager m{"QVTIFF"};
};

// A job manager's use of the job cache: the generation it read the cache
// in, and a reload when its save is refused.
class CJobList : public CList {
public:
    explicit CJobList(CDataBase& db) : m_DB(db) { Load(); }
    void Load()
    {
        jobs.clear();
        int pgid = 0;
        LoadJobCache(&m_DB, "QVPGB", 11, &pgid, &jobs, &generation);
    }
    bool Add(std::string const& name) override
    {
        SJobCacheJob job;
        std::snprintf(job.job.jobName, sizeof job.job.jobName, "%s", name.c_str());
        jobs.push_back(job);
        return true;
    }
    bool Save() override
    {
        if (SaveJobCache(&m_DB, "QVPGB", 11, 1, jobs, &generation))
            return true;
        if (m_DB.LastError() == kDataChangedElsewhere)
            Load();
        return false;
    }
    bool Has(std::string const& name) override
    {
        for (SJobCacheJob const& j : jobs)
            if (name == j.job.jobName)
                return true;
        return false;
    }
    CDataBase& m_DB;
    std::vector<SJobCacheJob> jobs;
    SDataGeneration generation;
};

struct SListKind {
    char const* what;
    char const* warning; // the start of the warning; null: the caller reloads
    std::function<std::unique_ptr<CList>(CDataBase&)> make;
    std::function<std::string(CDataBase&)> file; // its POSIX path
};

template <class T>
std::function<std::unique_ptr<CList>(CDataBase&)> Maker()
{
    return [](CDataBase& db) { return std::make_unique<T>(db); };
}

std::function<std::string(CDataBase&)> SysFile(char const* name)
{
    return [name](CDataBase& db) { return PosixOf(db.MakeSysPath(name)); };
}
std::function<std::string(CDataBase&)> UsrFile(char const* name)
{
    return [name](CDataBase& db) { return PosixOf(db.MakeUsrPath(name)); };
}

TEST_F(SharedStoreTest, AWholeListSavedOverAnotherInstancesChangeIsRefusedReloadedAndSaid)
{
    SListKind const kinds[] = {
        {"users", "The users were changed", Maker<CUserList>(), SysFile(kUsersFile)},
        {"sites", "The sites were changed", Maker<CSiteList>(), SysFile(kSitesFile)},
        {"filters", "The filters were changed", Maker<CFilterList>(), SysFile(kFiltersFile)},
        {"colours", "The colour library was changed", Maker<CColorList>(), UsrFile(kColorFile)},
        {"dot gain", "The dot-gain sets were changed", Maker<CDotGainList>(), UsrFile(kDotGainFile)},
        {"tone curves", "The tone curves were changed", Maker<CToneCurveList>(), UsrFile(kToneCurveFile)},
        {"crop selections", "The crop selections were changed", Maker<CCropList>(), UsrFile(kSelectionsFile)},
        {"access list", "The page setup lists were changed", Maker<CAccessList>(),
         [](CDataBase& db) { return PosixOf(db.MakeListPath("QVTIFF:QVSites:00000003", 7)); }},
        {"job cache", nullptr, Maker<CJobList>(),
         [](CDataBase& db) { return PosixOf(db.MakeJobCachePath("QVPGB", 11)); }},
    };
    for (SListKind const& kind : kinds) {
        SCOPED_TRACE(kind.what);
        db.DeleteSysFile(kFiltersFile);
        db.DeleteSysFile(kSitesFile);
        CRecordingDialogs dialogs;
        // Two instances read the list as it is.
        auto first = kind.make(db);
        auto second = kind.make(db);
        ASSERT_TRUE(first->Add("first's"));
        ASSERT_TRUE(first->Save());
        std::vector<uint8_t> saved = FileBytes(kind.file(db));
        ASSERT_FALSE(saved.empty());

        ASSERT_TRUE(second->Add("second's"));
        EXPECT_FALSE(second->Save());
        EXPECT_EQ(FileBytes(kind.file(db)), saved) << "the other's list was not overwritten";
        EXPECT_TRUE(second->Has("first's")) << "reloaded";
        EXPECT_FALSE(second->Has("second's")) << "the change is to be made again";
        if (kind.warning != nullptr) {
            ASSERT_EQ(dialogs.Texts().size(), 1u);
            EXPECT_EQ(dialogs.Texts()[0].rfind(kind.warning, 0), 0u) << dialogs.Texts()[0];
        }
        ASSERT_TRUE(second->Add("second's"));
        EXPECT_TRUE(second->Save());
        auto third = kind.make(db);
        EXPECT_TRUE(third->Has("first's"));
        EXPECT_TRUE(third->Has("second's"));
        // The first now holds a list older than the file.
        ASSERT_TRUE(first->Add("first's again"));
        EXPECT_FALSE(first->Save());
        EXPECT_TRUE(first->Has("second's"));
    }
}

// ---------------------------------------------------------------------------
// Writers killed anywhere

// The file calls of a save in the data folder: the writer below stops just
// before call `stop`, says so through a pipe and waits to be killed there.
struct SStopAt {
    int stop = 0;
    int seen = 0;
    int pipe = -1;
    std::string folder;
};

int StopAtCall(void* context, SFileCall const& call)
{
    auto* at = static_cast<SStopAt*>(context);
    bool inFolder = call.path == nullptr || std::string(call.path).rfind(at->folder, 0) == 0;
    if (inFolder && ++at->seen == at->stop) {
        char step = 1;
        (void)!write(at->pipe, &step, 1);
        for (;;)
            pause();
    }
    return 0;
}

// A large whole-file save killed (SIGKILL by its PID) at every step of its
// writing and at random moments: the file is always the old one byte for
// byte or the new one complete, the next open (a read) leaves no temporary
// behind, and the dead writer's lock is gone.
TEST_F(SharedStoreTest, AWriterKilledAnywhereLeavesTheOldOrTheNewFile)
{
    std::string path = std::string(db.GetUsrSpace()) + "Big.data";
    std::string posix = PosixOf(path.c_str());
    std::string folder = fs::path(posix).parent_path().string();
    constexpr int kRecords = 500, kSize = 2000;
    auto save = [&](CDataBaseBase& store, char fill) {
        if (!store.OpenRewrite(path.c_str()))
            return false;
        std::vector<uint8_t> rec(kSize);
        bool ok = true;
        for (int i = 0; ok && i < kRecords; ++i) {
            std::fill(rec.begin(), rec.end(), static_cast<uint8_t>(fill + i % 7));
            ok = store.Write(rec.data(), kSize, kTypeA, i);
        }
        return store.Close(!ok) && ok;
    };
    // The two files the writer alternates between, without the generation.
    ASSERT_TRUE(save(db, 'b'));
    std::string versionB = qvtest::DataFileRecords(qvtest::ReadWholeFile(posix));
    ASSERT_TRUE(save(db, 'a'));
    std::string versionA = qvtest::DataFileRecords(qvtest::ReadWholeFile(posix));
    std::string temp = folder + "/.Big.data.new";
    int steps = CountFileCalls([&] { save(db, 'a'); }, folder);
    ASSERT_GE(steps, 5) << "create, write, sync, close and rename at least";

    // After the writer is gone, whatever it was doing.
    auto check = [&](std::string const& when, bool* tempLeft) {
        std::string now = qvtest::DataFileRecords(qvtest::ReadWholeFile(posix));
        EXPECT_TRUE(now == versionA || now == versionB) << when;
        *tempLeft = fs::exists(temp);
        int value;
        db.LoadRecord(path.c_str(), &value, 4, kTypeA, 0);
        EXPECT_FALSE(fs::exists(temp)) << when;
        CFileLock probe;
        EXPECT_TRUE(probe.Lock(ResFileLockPath(posix), kFileLockExclusive, 0, false)) << when;
    };

    // Stopped before each call of the save in turn (the file was A, the
    // writer writes B), then killed.
    int tempsLeft = 0;
    for (int k = 1; k <= steps; ++k) {
        ASSERT_TRUE(save(db, 'a'));
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t writer = Spawn([&] {
            CDataBase mine;
            SStopAt at{k, 0, ready[1], folder};
            PlatformSetFileFaultHook(StopAtCall, &at);
            save(mine, 'b');
            return 1; // never stopped: the save made fewer calls
        });
        char step;
        ASSERT_EQ(read(ready[0], &step, 1), 1) << "step " << k;
        kill(writer, SIGKILL);
        EXPECT_EQ(ExitCode(writer), -1) << "step " << k;
        close(ready[0]);
        close(ready[1]);
        bool left = false;
        check("killed before step " + std::to_string(k), &left);
        tempsLeft += left ? 1 : 0;
    }
    EXPECT_GT(tempsLeft, 0) << "some steps lie between the temporary's creation and its rename";

    // And at random moments of a writer saving one version after the other.
    std::mt19937 rng(321);
    for (int round = 0; round < 8; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        pid_t writer = Spawn([&] {
            CDataBase mine;
            for (int n = 0;; ++n) {
                if (!save(mine, n % 2 == 0 ? 'b' : 'a'))
                    return 1;
                char go = 1;
                if (n == 0)
                    (void)!write(ready[1], &go, 1);
            }
        });
        char go;
        ASSERT_EQ(read(ready[0], &go, 1), 1);
        close(ready[0]);
        close(ready[1]);
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 40000));
        kill(writer, SIGKILL);
        EXPECT_EQ(ExitCode(writer), -1) << "the writer ran until it was killed";
        bool left = false;
        check("round " + std::to_string(round), &left);
    }
}

// A data file linked to a shared one is written through; the link stays.
TEST_F(SharedStoreTest, ALinkedDataFileStaysALink)
{
    std::string shared = PosixOf(db.MakeSysPath("SharedColors.data"));
    CColorManager source;
    ASSERT_TRUE(db.DeleteColorFile());
    source.SetDataBase(&db);
    ASSERT_TRUE(source.Save());
    std::string own = PosixOf(db.MakeUsrPath(kColorFile));
    fs::rename(own, shared);
    fs::create_symlink(shared, own);

    CColorManager library;
    library.SetDataBase(&db);
    CColor c;
    c.SetColorName("Through the link");
    ASSERT_TRUE(library.InsertColor(library.NumberColors(), &c));
    ASSERT_TRUE(library.Save());
    EXPECT_TRUE(fs::is_symlink(own));
    EXPECT_EQ(fs::read_symlink(own), shared);
    // The shared file has it.
    ASSERT_TRUE(db.Open(db.MakeSysPath("SharedColors.data")));
    uint8_t rec[kColorRecordSize];
    EXPECT_TRUE(db.ReadColor(rec, library.NumberColors() - 1));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(rec) + 8), "Through the link");
    db.Close(false);
}

} // namespace
