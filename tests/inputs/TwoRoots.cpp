// Two workstations on one machine, each with a data root of its own (two
// operators' accounts), sharing one input. One is killed by the file-call
// hook in the middle of a decision's or a rotate's commit; the other scans
// the input first and must leave the first one's names alone (told, not
// touched); then the first starts again and puts its job right: every page
// once, none renamed, no job half operated.
#include "inputs/PageOperation.h"
#include "inputs/folders/TransferRecovery.h"
#include "support/DecisionRuns.h"
#include "support/OperationFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

// Results that differ from their sources: "from" made "made" in the header.
class CMakingOperation : public CFakeOperation {
public:
    using CFakeOperation::CFakeOperation;
    bool RunOperation(CCoreHelper*) override
    {
        for (SOperationDetails const& d : added) {
            std::string source;
            if (!PlatformHFSToPOSIX(d.sourcePath, &source))
                return false;
            std::ifstream in(source, std::ios::binary);
            std::stringstream s;
            s << in.rdbuf();
            std::string bytes = s.str();
            size_t const at = bytes.find("\njobutf8 from ");
            if (at == std::string::npos)
                return false;
            bytes.replace(at + 9, 4, "made");
            std::string result;
            if (!PlatformHFSToPOSIX(d.tempPath, &result))
                return false;
            std::ofstream out(result, std::ios::binary);
            out << bytes;
            if (!out)
                return false;
        }
        return true;
    }
};

int Mentions(std::vector<std::string> const& lines, std::string const& what)
{
    int n = 0;
    for (std::string const& line : lines)
        n += line.find(what) != std::string::npos ? 1 : 0;
    return n;
}

struct SCase {
    char const* name;
    std::function<bool(CDecisionInput&)> run;
};

bool Approve(CDecisionInput& f)
{
    f.SelectJob(12);
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

bool Rotate(CDecisionInput& f)
{
    f.SelectJob(12);
    CRIPJob* job = f.Job(12);
    for (int p = 0; p < job->GetPageCount(); ++p)
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
            job->GetPage(p)->GetSep(s)->Select();
    CScriptedCoreHelper helper;
    for (int i = 0; i < 4; ++i)
        helper.dialog[i].replaceOriginal = true;
    CMakingOperation op(kOperationTypeRotate);
    op.rotation = 90;
    return f.jobs->OperateOnPages(&op, &helper);
}

// The folders, without the empty notes files a job's lock may leave.
Snapshot Pages(CDecisionInput const& f)
{
    Snapshot all = f.Snapshot();
    for (auto it = all.begin(); it != all.end();)
        it = EndsWith(it->first, ".txt") && it->second.empty() ? all.erase(it) : std::next(it);
    return all;
}

struct SHome {
    std::string path;
    explicit SHome(std::string p) : path(std::move(p)) { std::filesystem::create_directories(path); }
    void Use() const { setenv("QUARRYVIEW_HOME", path.c_str(), 1); }
};

} // namespace

TEST(TwoRoots, EachLeavesTheOthersNamesAloneAndTheOneCutShortPutsItsJobRight)
{
    SCase const cases[] = {{"approve", Approve}, {"rotate", Rotate}};
    std::string const own = std::getenv("QUARRYVIEW_HOME");
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.name);
        CScratchFolder homes;
        SHome const first(homes.Posix("first")), second(homes.Posix("second"));
        first.Use();
        // A clean run: where the job ends, and the file call after which its
        // first page has moved (the commit is then under way).
        Snapshot before, done;
        int cut = 0;
        {
            CDecisionInput f;
            f.Build();
            ASSERT_TRUE(f.Refresh());
            before = Pages(f);
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            CFileFaults counting;
            for (std::string const& folder : f.Watched())
                counting.AlsoUnder(folder);
            ASSERT_TRUE(c.run(f));
            done = Pages(f);
            std::vector<CFileFaults::SCall> const calls = counting.Calls();
            for (size_t i = 0; i < calls.size() && cut == 0; ++i)
                if (calls[i].kind == kFileCallRename && calls[i].path.find("Brochure 1") != std::string::npos &&
                    calls[i].path.find("transfers") == std::string::npos)
                    cut = int(i) + 2;
        }
        ASSERT_GT(cut, 0);
        ASSERT_NE(before, done);

        CDecisionInput f;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        ASSERT_EQ(Pages(f), before);
        pid_t const child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            {
                CAnsweringDialogs dialogs;
                CFakeTicks ticks(1000, 700);
                CFileFaults faults;
                for (std::string const& folder : f.Watched())
                    faults.AlsoUnder(folder);
                faults.CrashAt(cut);
                c.run(f);
            }
            _exit(0); // killed: its record stays in its own data root, unheld
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        Snapshot const cutShort = Pages(f);
        ASSERT_NE(cutShort, before);
        ASSERT_NE(cutShort, done);

        // The other data root's scan: no record of its own names them, and
        // their tags say a process of this machine made them that is gone.
        second.Use();
        std::vector<std::string> seen;
        f.NewManager()->RecoverCutShortTransfers(&seen);
        EXPECT_EQ(Pages(f), cutShort) << "nothing of the other data root's job was touched";
        for (auto const& [path, bytes] : cutShort)
            if (path.find("~qv") != std::string::npos && path.compare(0, 6, "Input/") == 0)
                EXPECT_EQ(
                    Mentions(seen,
                        "stands under a name left by process " + std::to_string(child)
                            + " of this workstation, which has ended: '" + f.inputRoot + "/" + path.substr(6) + "'"),
                    1)
                    << path << ::testing::PrintToString(seen);
        EXPECT_EQ(Mentions(seen, "cut short"), 0) << ::testing::PrintToString(seen);

        // The first one starts again: its own record puts the job right.
        first.Use();
        std::vector<std::string> righted;
        f.NewManager()->RecoverCutShortTransfers(&righted);
        Snapshot const after = Pages(f);
        EXPECT_TRUE(after == before || after == done) << ::testing::PrintToString(righted);
        EXPECT_EQ(Mentions(righted, "cut short"), 1) << ::testing::PrintToString(righted);
        setenv("QUARRYVIEW_HOME", own.c_str(), 1);
    }
}
