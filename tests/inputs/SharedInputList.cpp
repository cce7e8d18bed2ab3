// One input list shared by two program instances: two child processes on the
// same data folder change it in interleaved steps, and after every step the
// list as stored (read back with a reader of its own) is what each instance
// was told: what was answered as done is there, what was refused is not.
// Client entries go when their instance quits, or, when it dies, with the
// next save of another instance.
#include "database/DataBase.h"
#include "inputs/ConnectionManager.h"
#include "platform/Volumes.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One line each way over a pair of pipes.
bool WriteLine(int fd, std::string line)
{
    line += '\n';
    return write(fd, line.data(), line.size()) == ssize_t(line.size());
}

bool ReadLine(int fd, std::string* line)
{
    line->clear();
    char c = 0;
    while (read(fd, &c, 1) == 1) {
        if (c == '\n')
            return true;
        *line += c;
    }
    return false;
}

int FindByName(CConnectionManager& inputs, std::string const& name)
{
    for (int i = 0; i < inputs.NumberConnections(kTestConnectionType); ++i)
        if (name == inputs.GetConnection(i, kTestConnectionType)->Name())
            return i;
    return -1;
}

// The instance in the child: reads commands, answers "done <id>" or
// "refused <save error>".
//   add NAME FOLDER | client NAME FOLDER | replace NAME FOLDER | delete NAME
//   quit (its client entries go, then it ends) | die (it ends at once)
[[noreturn]] void Instance(int in, int out)
{
    CDataBase db;
    CTestConnectionManager inputs;
    inputs.Init(&db, nullptr, nullptr, nullptr, 0, nullptr, true);
    std::string line;
    while (ReadLine(in, &line)) {
        char verb[16] = {}, name[64] = {}, folder[128] = {};
        std::sscanf(line.c_str(), "%15s %63s %127s", verb, name, folder);
        std::string const v = verb;
        if (v == "die")
            _exit(0);
        bool ok = false;
        int id = -1;
        if (v == "add" || v == "client") {
            CTestConnection c;
            c.SetName(name);
            c.SetImagePath(folder);
            c.SetClientMade(v == "client");
            int const at = inputs.NumberConnections(kTestConnectionType);
            ok = inputs.InsertConnection(at, &c, kTestConnectionType) && inputs.WriteConnections();
            int const made = FindByName(inputs, name);
            if (ok)
                id = inputs.GetConnection(made, kTestConnectionType)->ID();
            else if (made >= 0 && inputs.LastSaveError() != CConnectionManager::kSaveConflict)
                inputs.DeleteConnection(made, kTestConnectionType);
        } else if (v == "replace") {
            int const at = FindByName(inputs, name);
            if (at >= 0) {
                CTestConnection c(*static_cast<CTestConnection*>(inputs.GetConnection(at, kTestConnectionType)));
                c.SetImagePath(folder);
                ok = inputs.ReplaceConnection(at, &c, kTestConnectionType) && inputs.WriteConnections();
            }
        } else if (v == "delete") {
            int const at = FindByName(inputs, name);
            ok = at >= 0 && inputs.DeleteConnection(at, kTestConnectionType) && inputs.WriteConnections();
        } else if (v == "quit") {
            for (int i = inputs.NumberConnections(kTestConnectionType) - 1; i >= 0; --i)
                if (inputs.GetConnection(i, kTestConnectionType)->ClientMade())
                    inputs.DeleteConnection(i, kTestConnectionType);
            ok = inputs.WriteConnections();
            WriteLine(out, ok ? "done -1" : "refused " + std::to_string(inputs.LastSaveError()));
            _exit(0);
        }
        WriteLine(out, ok ? "done " + std::to_string(id) : "refused " + std::to_string(inputs.LastSaveError()));
    }
    _exit(0);
}

struct SChild {
    pid_t pid = -1;
    int to = -1;
    int from = -1;
};

SChild StartInstance()
{
    int down[2], up[2];
    SChild child;
    if (pipe(down) != 0 || pipe(up) != 0)
        return child;
    child.pid = fork();
    if (child.pid == 0) {
        close(down[1]);
        close(up[0]);
        Instance(down[0], up[1]);
    }
    close(down[0]);
    close(up[1]);
    child.to = down[1];
    child.from = up[0];
    return child;
}

// Sends one command and waits for its answer (a child that ended answers "").
std::string Ask(SChild const& child, std::string const& command)
{
    std::string answer;
    if (!WriteLine(child.to, command) || !ReadLine(child.from, &answer))
        return "";
    return answer;
}

void EndInstance(SChild& child)
{
    close(child.to);
    close(child.from);
    int status = 0;
    waitpid(child.pid, &status, 0);
    child.pid = -1;
}

class SharedInputListTest : public testing::Test {
protected:
    void SetUp() override
    {
        fs::remove_all(fs::path(std::getenv("QUARRYVIEW_HOME")) / "Data");
        db = std::make_unique<CDataBase>();
    }

    fs::path SysPosix(std::string const& relative)
    {
        std::string posix;
        PlatformHFSToPOSIX((db->GetSysSpace() + relative).c_str(), &posix);
        return posix;
    }

    // The stored list, name -> input folder, read straight from the
    // records: the name at offset 16, the folder at 80, the ID at 12.
    std::map<std::string, std::string> Stored(std::map<std::string, int>* ids = nullptr)
    {
        std::map<std::string, std::string> list;
        std::vector<uint8_t> rec(kTestConnectionSize - 4);
        CDataBase reader;
        for (int i = 0; reader.ReadConnection(rec.data(), int(rec.size()), kTestConnectionName, i); ++i) {
            std::string const name(reinterpret_cast<char const*>(rec.data() + 16));
            list[name] = reinterpret_cast<char const*>(rec.data() + 80);
            int32_t id = 0;
            std::memcpy(&id, rec.data() + 12, 4);
            if (ids != nullptr)
                (*ids)[name] = id;
        }
        return list;
    }

    void StoreConfigured(std::vector<std::pair<char const*, char const*>> const& entries)
    {
        CTestConnectionManager inputs;
        inputs.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, false);
        for (auto const& e : entries) {
            CTestConnection c;
            c.SetName(e.first);
            c.SetImagePath(e.second);
            ASSERT_TRUE(inputs.InsertConnection(inputs.NumberConnections(kTestConnectionType), &c,
                                                kTestConnectionType));
        }
        ASSERT_TRUE(inputs.WriteConnections());
    }

    std::unique_ptr<CDataBase> db;
};

// The steps of two instances on one list, with what each must be told; after
// every step the stored list must be what the answers said.
TEST_F(SharedInputListTest, InterleavedChangesOfTwoInstancesStoreExactlyWhatEachWasTold)
{
    StoreConfigured({{"Press", "Disk:Press:"}, {"Plate", "Disk:Plate:"}});
    std::map<std::string, std::string> expected = Stored();
    ASSERT_EQ(expected.size(), 2u);
    SChild a = StartInstance(), b = StartInstance();
    SChild* who[2] = {&a, &b};
    struct SStep {
        int instance;
        char const* command;
        bool done;
    } const steps[] = {
        {0, "client N-A1 Disk:A1:", true},
        {0, "client N-A2 Disk:A2:", true},
        {1, "client N-B1 Disk:B1:", true},
        {0, "client N-A3 Disk:A3:", true},
        {0, "replace Press Disk:PressA:", true},
        {1, "replace Press Disk:PressB:", false}, // A replaced it meanwhile
        {1, "replace Press Disk:PressB:", true},  // B has read it again
        {0, "delete Plate", true},
        {1, "replace Plate Disk:PlateB:", false}, // A deleted it
        {1, "add Proof Disk:Proof:", true},
        {0, "add Proof2 Disk:Proof2:", true},
        {1, "delete Press", true},
        {0, "delete Press", true}, // gone on both sides: nothing left to refuse
        {1, "quit", true},
        {0, "quit", true},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        SStep const& step = steps[i];
        SCOPED_TRACE("step " + std::to_string(i) + ": " + (step.instance ? "B " : "A ") + step.command);
        std::string const answer = Ask(*who[step.instance], step.command);
        ASSERT_FALSE(answer.empty()) << "the instance ended";
        bool const done = answer.rfind("done", 0) == 0;
        EXPECT_EQ(done, step.done) << answer;
        if (!done)
            EXPECT_EQ(answer, "refused " + std::to_string(CConnectionManager::kSaveConflict));
        // What the answer means for the stored list.
        char verb[16] = {}, name[64] = {}, folder[128] = {};
        std::sscanf(step.command, "%15s %63s %127s", verb, name, folder);
        std::string const v = verb;
        if (done && (v == "add" || v == "client" || v == "replace"))
            expected[name] = folder;
        if (done && v == "delete")
            expected.erase(name);
        if (done && v == "quit") {
            char const* prefix = step.instance == 0 ? "N-A" : "N-B";
            for (auto it = expected.begin(); it != expected.end();)
                it = it->first.rfind(prefix, 0) == 0 ? expected.erase(it) : std::next(it);
        }
        EXPECT_EQ(Stored(), expected);
    }
    EndInstance(a);
    EndInstance(b);
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"Proof", "Disk:Proof:"}, {"Proof2", "Disk:Proof2:"}}));
    // No mark of a client entry is left.
    fs::path const marks = SysPosix("QVTEST:QVClientInputs:");
    EXPECT_TRUE(!fs::exists(marks) || fs::is_empty(marks));
}

// The case that left an entry behind when lists were saved whole: A makes
// two client inputs, B one, A a third; both quit. Nothing of theirs stays.
TEST_F(SharedInputListTest, ClientEntriesOfTwoInstancesAllGoWhenBothQuit)
{
    StoreConfigured({{"Press", "Disk:Press:"}});
    SChild a = StartInstance(), b = StartInstance();
    EXPECT_EQ(Ask(a, "client N-A1 Disk:A1:").substr(0, 4), "done");
    EXPECT_EQ(Ask(a, "client N-A2 Disk:A2:").substr(0, 4), "done");
    EXPECT_EQ(Ask(b, "client N-B1 Disk:B1:").substr(0, 4), "done");
    EXPECT_EQ(Ask(a, "client N-A3 Disk:A3:").substr(0, 4), "done");
    std::map<std::string, int> ids;
    EXPECT_EQ(Stored(&ids).size(), 5u);
    // Distinct IDs: each entry's files are its own.
    std::set<int> distinct;
    for (auto const& e : ids)
        distinct.insert(e.second);
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(Ask(a, "quit"), "done -1");
    EXPECT_EQ(Ask(b, "quit"), "done -1");
    EndInstance(a);
    EndInstance(b);
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{{"Press", "Disk:Press:"}}));
}

// An instance that dies leaves its client entries; the next save of another
// instance removes them with their data files, and keeps everything else.
TEST_F(SharedInputListTest, AnInstanceThatDiedLosesItsClientEntriesAtTheNextSave)
{
    SChild a = StartInstance(), b = StartInstance();
    std::string const made = Ask(a, "client N-A1 Disk:A1:");
    ASSERT_EQ(made.substr(0, 4), "done");
    int const id = std::stoi(made.substr(5));
    EXPECT_EQ(Ask(a, "add Kept Disk:Kept:").substr(0, 4), "done");
    EXPECT_EQ(Ask(b, "client N-B1 Disk:B1:").substr(0, 4), "done");
    // The dead instance's page-setup list of its entry.
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(id));
    fs::path const setups = SysPosix(std::string("QVTEST:QVPageSetups:") + hex + ".data");
    fs::create_directories(setups.parent_path());
    std::FILE* f = std::fopen(setups.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);

    EXPECT_EQ(Ask(a, "die"), "");
    EndInstance(a);
    EXPECT_EQ(Stored().count("N-A1"), 1u) << "nobody has looked yet";
    EXPECT_EQ(Ask(b, "add Other Disk:Other:").substr(0, 4), "done");
    EXPECT_EQ(Stored(), (std::map<std::string, std::string>{
                            {"Kept", "Disk:Kept:"}, {"N-B1", "Disk:B1:"}, {"Other", "Disk:Other:"}}));
    EXPECT_FALSE(fs::exists(setups));

    // A new instance finds B alive: its client entry stays until B quits.
    CTestConnectionManager next;
    next.Init(db.get(), nullptr, nullptr, nullptr, 0, nullptr, true);
    EXPECT_EQ(Stored().count("N-B1"), 1u);
    EXPECT_EQ(Ask(b, "quit"), "done -1");
    EndInstance(b);
    EXPECT_EQ(Stored().count("N-B1"), 0u);
}

} // namespace
