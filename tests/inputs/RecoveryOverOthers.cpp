// An output of job 7 (Flyer, one file) to another file system, the program
// killed part-way, another workstation acting on the input before the next
// start, and the next start's own recovery on what stands on disk:
//
//   - killed once the page's copy on the other file system was synced; a
//     corrected Flyer.qvt (other bytes) then arrives in the input. The page's
//     bytes may then stand only in our copy: it is not removed, the newcomer
//     stays as it came, and the words do not count the newcomer as put back;
//   - killed once our temporary in the output folder was made, before any
//     byte was copied; another workstation then deletes or approves the job.
//     The empty temporary never takes Flyer.qvt's name (a deleted job does
//     not come back, an approved one does not stand twice) and goes; the
//     words do not say the job was put back whole;
//   - Brochure (job 12, two pages) killed while its second page was being
//     copied, the first already in the output; another workstation outputs
//     what it lists (the second). Every page then stands in the output:
//     the job completes there, and our copy beside the other's goes;
//   - killed once Flyer's copy took its name in the output, before its
//     source was set aside; another workstation approves or deletes the job.
//     Our copy stays beside the page the other moved (neither operator's
//     act undone), and the words say where each stands.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace qvtest;
using namespace qvtest::decisions;
using qvtest::powercuts::Joined;
using qvtest::powercuts::ReadAll;
using qvtest::powercuts::Records;

namespace fs = std::filesystem;

namespace {

bool OutputFlyer(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->OutputJob(kOutputFlat, "Press", &changed, nullptr);
}

void SelectFlyer(CDecisionInput& f)
{
    f.SelectJob(7);
}

// A fresh input with the output on another file system, job 7 selected
// (false: no second file system here).
bool Fresh(std::unique_ptr<CDecisionInput>* fixture, int job = 7)
{
    for (std::string const& record : Records())
        fs::remove(record);
    *fixture = std::make_unique<CDecisionInput>(kOtherVolume);
    if (!(*fixture)->CrossesVolumes())
        return false;
    (*fixture)->Build();
    EXPECT_TRUE((*fixture)->Refresh());
    (*fixture)->SelectJob(job);
    return true;
}

// The call of a clean output (1-based) that passes the test, 0 none.
int CallOf(std::function<bool(CDecisionInput const&, CFileFaults::SCall const&)> const& test, int job = 7)
{
    std::unique_ptr<CDecisionInput> fixture;
    if (!Fresh(&fixture, job))
        return 0;
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun(OutputFlyer, *fixture, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (test(*fixture, calls[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

// "Input/...", "Output/..." as a POSIX path.
std::string PosixOfRelative(CDecisionInput const& f, std::string const& relative)
{
    if (relative.rfind("Input/", 0) == 0)
        return f.inputRoot + "/" + relative.substr(6);
    if (relative.rfind("Output/", 0) == 0)
        return f.outputRoot + "/" + relative.substr(7);
    if (relative.rfind("Backup/", 0) == 0)
        return f.backupRoot + "/" + relative.substr(7);
    return relative;
}

bool InOutput(CDecisionInput const& f, std::string const& path)
{
    return path.rfind(f.outputRoot + "/", 0) == 0;
}

// A data root of its own, for the other workstation while it lives.
class CAnotherDataRoot {
public:
    CAnotherDataRoot()
    {
        char const* home = std::getenv("QUARRYVIEW_HOME");
        m_Old = home != nullptr ? home : "";
        setenv("QUARRYVIEW_HOME", m_Root.Posix().c_str(), 1);
    }
    ~CAnotherDataRoot() { setenv("QUARRYVIEW_HOME", m_Old.c_str(), 1); }
    CAnotherDataRoot(CAnotherDataRoot const&) = delete;
    CAnotherDataRoot& operator=(CAnotherDataRoot const&) = delete;

private:
    CScratchFolder m_Root;
    std::string m_Old;
};

// Every path the words quote ("'/...'") stands ("" when so).
std::string NamedButNotThere(std::vector<std::string> const& lines)
{
    for (std::string const& line : lines)
        for (size_t at = line.find("'/"); at != std::string::npos; at = line.find("'/", at + 1)) {
            size_t const end = line.find('\'', at + 1);
            if (end == std::string::npos)
                break;
            std::string const path = line.substr(at + 1, end - at - 1);
            std::error_code ec;
            if (!(path.back() == '/' ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec)))
                return path + " (in: " + line + ")";
            at = end;
        }
    return "";
}

// The next start: the program's own recovery; a record it keeps is given a
// second start, after which none may stand.
std::vector<std::string> NextStart(CDecisionInput& f)
{
    std::vector<std::string> lines;
    f.NewManager()->RecoverCutShortTransfers(&lines);
    if (!Records().empty())
        f.NewManager()->RecoverCutShortTransfers(&lines);
    EXPECT_EQ(Records(), std::vector<std::string>{}) << "a record is kept at every start:\n" << Joined(lines);
    EXPECT_EQ(NamedButNotThere(lines), "") << "a path named where nothing stands";
    return lines;
}

std::vector<std::string> FilesHolding(Snapshot const& s, std::string const& bytes)
{
    std::vector<std::string> at;
    for (auto const& [path, content] : s)
        if (path.back() != '/' && content == bytes)
            at.push_back(path);
    return at;
}

} // namespace

// Killed once the page's copy on the output's file system was synced; a
// corrected job of the same file name arrives in the input. The page's
// bytes stand whole somewhere (its copy is not removed), the newcomer as it
// came, and the words do not call the job put back whole.
TEST(RecoveryOverOthers, ANewcomerAtThePagesNameDoesNotCostThePagesOnlyBytes)
{
    int const synced = CallOf([](CDecisionInput const& f, CFileFaults::SCall const& call) {
        return call.kind == kFileCallSync && InOutput(f, call.path) && call.path.find("Flyer") != std::string::npos &&
               !fs::is_directory(call.path);
    });
    std::unique_ptr<CDecisionInput> fixture;
    if (!Fresh(&fixture))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(synced, 0) << "the output syncs no copy of Flyer.qvt";
    Snapshot const start = fixture->Snapshot();
    std::string const page = start.at("Input/Flyer.qvt");
    std::string const cut = RunCutAt(OutputFlyer, *fixture, synced + 1);
    SCOPED_TRACE("killed after " + cut);
    ASSERT_FALSE(Records().empty()) << "the output was not cut short";
    bool copied = false;
    for (std::string const& path : FilesHolding(fixture->Snapshot(), page))
        copied = copied || path.rfind("Output/", 0) == 0;
    ASSERT_TRUE(copied) << "no whole copy of the page stands in the output";

    // The corrected job: written beside the input, then renamed over its name.
    std::string newcomer;
    {
        CFolderTree beside(fixture->scratch->Posix("incoming"));
        CDecisionInput::Page(beside, "again/Flyer.qvt", 7, "Flyer", 1, {"Cyan", "Magenta", "Yellow", "Black"}, 4);
        newcomer = ReadAll(beside.Posix("again/Flyer.qvt"));
        ASSERT_NE(newcomer, page);
        fs::rename(beside.Posix("again/Flyer.qvt"), fixture->inputRoot + "/Flyer.qvt");
    }

    std::vector<std::string> const lines = NextStart(*fixture);
    Snapshot const after = fixture->Snapshot();
    std::string const all = Joined(lines);
    EXPECT_FALSE(FilesHolding(after, page).empty()) << "the page's only bytes were removed\n" << all;
    EXPECT_EQ(after.count("Input/Flyer.qvt") ? after.at("Input/Flyer.qvt") : "(none)", newcomer)
        << "the newcomer was not left as it came";
    EXPECT_EQ(all.find("was put back whole"), std::string::npos) << "the newcomer is counted as the job put back\n"
                                                                << all;
    for (std::string const& path : FilesHolding(after, page)) {
        if (path != "Output/Flyer.qvt")
            EXPECT_NE(all.find(PosixOfRelative(*fixture, path)), std::string::npos)
                << "where the page stands (" << path << ") is not told\n" << all;
    }
}

namespace {

bool DeleteFlyer(CDecisionInput& f)
{
    bool deleted = false;
    return f.jobs->DeleteJob(&deleted);
}

bool ApproveFlyer(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

} // namespace

// Killed once our temporary in the output folder was made, before its copy
// was whole; another workstation deletes or approves the job. The empty
// temporary never takes Flyer.qvt's name, in the input or the output, and
// goes; nothing says the job was put back whole.
TEST(RecoveryOverOthers, AnEmptyCopyNeverTakesThePagesNameAfterAnotherDeletedOrApprovedTheJob)
{
    int const made = CallOf([](CDecisionInput const& f, CFileFaults::SCall const& call) {
        return call.kind == kFileCallCreate && InOutput(f, call.path) &&
               call.path.find("/Flyer") != std::string::npos;
    });
    struct SCase {
        char const* label;
        std::function<bool(CDecisionInput&)> other;
        char const* where; // where the page stands afterwards ("" nowhere)
    } const cases[] = {
        {"the other deletes the job", DeleteFlyer, ""},
        {"the other approves the job", ApproveFlyer, "Input/BKWApproved/Flyer.qvt"},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<CDecisionInput> fixture;
        if (!Fresh(&fixture))
            GTEST_SKIP() << "/dev/shm and the test folder are one file system";
        ASSERT_GT(made, 0) << "the output makes no name for Flyer's copy in the output folder";
        Snapshot const start = fixture->Snapshot();
        std::string const page = start.at("Input/Flyer.qvt");
        std::string const cut = RunCutAt(OutputFlyer, *fixture, made + 1);
        SCOPED_TRACE("killed after " + cut);
        ASSERT_FALSE(Records().empty()) << "the output was not cut short";
        bool partial = false;
        for (auto const& [path, bytes] : fixture->Snapshot())
            partial = partial || (path.rfind("Output/", 0) == 0 && path.find("Flyer") != std::string::npos &&
                                  bytes.size() < page.size());
        EXPECT_TRUE(partial) << "no copy of Flyer cut short stands in the output";
        {
            CAnotherDataRoot other;
            ASSERT_TRUE(fixture->Refresh());
            ASSERT_GE(fixture->IndexOf(7), 0) << "the other does not list the job";
            SelectFlyer(*fixture);
            CAnsweringDialogs dialogs;
            CFakeTicks ticks(1000, 700);
            ASSERT_TRUE(c.other(*fixture)) << Joined(dialogs.Texts());
        }
        ASSERT_FALSE(fs::exists(fixture->inputRoot + "/Flyer.qvt"));

        std::vector<std::string> const lines = NextStart(*fixture);
        Snapshot const after = fixture->Snapshot();
        std::string const all = Joined(lines);
        EXPECT_EQ(after.count("Input/Flyer.qvt"), 0u)
            << "Flyer.qvt is back in the input, holding "
            << (after.count("Input/Flyer.qvt") ? after.at("Input/Flyer.qvt").size() : 0) << " bytes\n" << all;
        EXPECT_EQ(after.count("Output/Flyer.qvt"), 0u) << "Flyer.qvt stands in the output\n" << all;
        std::vector<std::string> const where = FilesHolding(after, page);
        EXPECT_EQ(where, std::string(c.where).empty() ? std::vector<std::string>{}
                                                      : std::vector<std::string>{c.where});
        for (auto const& [path, bytes] : after)
            EXPECT_EQ(path.find("Flyer~qv"), std::string::npos) << path << " (our empty copy) stays\n" << all;
        EXPECT_EQ(all.find("was put back whole"), std::string::npos) << all;
    }
}

namespace {

// The other workstation (a data root of its own) acts on what it lists of a job.
void OtherActsOn(CDecisionInput& f, int job, std::function<bool(CDecisionInput&)> const& act)
{
    CAnotherDataRoot other;
    ASSERT_TRUE(f.Refresh());
    ASSERT_GE(f.IndexOf(job), 0) << "the other does not list the job";
    f.SelectJob(job);
    CAnsweringDialogs dialogs;
    CFakeTicks ticks(1000, 700);
    ASSERT_TRUE(act(f)) << Joined(dialogs.Texts());
}

// The files under a name of ours, "" none.
std::string NamesOfOurs(Snapshot const& s)
{
    std::string found;
    for (auto const& [path, bytes] : s)
        if (path.find("~qv") != std::string::npos)
            found += path + "\n";
    return found;
}

} // namespace

// Brochure cut while its second page was being copied to the output (both
// files of the first page there already): another workstation outputs the
// rest. Every
// page stands in the output, so the job completes there: nothing goes back
// home, and our copy beside the other's (empty, or whole) goes.
TEST(RecoveryOverOthers, AnOutputCutShortWhoseRestAnotherOutputsCompletesInTheOutput)
{
    struct SCase {
        char const* label;
        FileCall_Type kind;
    } const cases[] = {
        {"killed once the second page's copy was made, before a byte of it", kFileCallCreate},
        {"killed once the second page's copy was whole on disk", kFileCallSync},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        int const call = CallOf(
            [&](CDecisionInput const& f, CFileFaults::SCall const& one) {
                return one.kind == c.kind && InOutput(f, one.path) &&
                       one.path.find("/Brochure 2 K~qv") != std::string::npos;
            },
            12);
        std::unique_ptr<CDecisionInput> fixture;
        if (!Fresh(&fixture, 12))
            GTEST_SKIP() << "/dev/shm and the test folder are one file system";
        ASSERT_GT(call, 0) << "the output makes no copy of the second page";
        Snapshot const start = fixture->Snapshot();
        std::string const cut = RunCutAt(OutputFlyer, *fixture, call + 1);
        SCOPED_TRACE("killed after " + cut);
        ASSERT_FALSE(Records().empty()) << "the output was not cut short";
        ASSERT_EQ(fixture->Snapshot().count("Output/Brochure 1 M.qvt"), 1u) << "the first page is not in the output";
        OtherActsOn(*fixture, 12, OutputFlyer);
        if (HasFatalFailure())
            return;

        std::vector<std::string> const lines = NextStart(*fixture);
        Snapshot const after = fixture->Snapshot();
        std::string const all = Joined(lines);
        for (std::string const& rel : kBrochure) {
            EXPECT_EQ(after.count("Input/" + rel), 0u) << rel << " went back home\n" << all;
            std::string const there = "Output/" + BaseName(rel);
            EXPECT_EQ(after.count(there) ? after.at(there) : "(none)", start.at("Input/" + rel))
                << there << " does not hold its page\n" << all;
        }
        EXPECT_EQ(NamesOfOurs(after), "") << all;
        EXPECT_NE(all.find("was completed: job 'Brochure', 3 file(s)"), std::string::npos) << all;
    }
}

// Killed once Flyer's copy took its name in the output, before its source
// was set aside (the record shows the copy whole, and nothing of its taking
// the page from home); another workstation then approves or deletes the
// job. Our copy stays beside the page the other moved (neither operator's
// act undone), and the words say where each stands.
TEST(RecoveryOverOthers, ACopyAtItsNameWhosePageAnotherMovedOrDeletedIsToldBesideIt)
{
    int const named = CallOf([](CDecisionInput const& f, CFileFaults::SCall const& call) {
        return call.kind == kFileCallRename && call.path == f.outputRoot + "/Flyer.qvt";
    });
    struct SCase {
        char const* label;
        std::function<bool(CDecisionInput&)> other;
        char const* moved; // where the other put the page ("" it deleted it)
    } const cases[] = {
        {"the other approves the job", ApproveFlyer, "Input/BKWApproved/Flyer.qvt"},
        {"the other deletes the job", DeleteFlyer, ""},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<CDecisionInput> fixture;
        if (!Fresh(&fixture))
            GTEST_SKIP() << "/dev/shm and the test folder are one file system";
        ASSERT_GT(named, 0) << "no copy of Flyer takes its name in the output";
        std::string const page = fixture->Snapshot().at("Input/Flyer.qvt");
        std::string const cut = RunCutAt(OutputFlyer, *fixture, named + 1);
        SCOPED_TRACE("killed after " + cut);
        ASSERT_FALSE(Records().empty()) << "the output was not cut short";
        ASSERT_TRUE(fs::exists(fixture->inputRoot + "/Flyer.qvt")) << "the source was set aside already";
        OtherActsOn(*fixture, 7, c.other);
        if (HasFatalFailure())
            return;

        std::vector<std::string> const lines = NextStart(*fixture);
        Snapshot const after = fixture->Snapshot();
        std::string const all = Joined(lines);
        std::vector<std::string> expected{"Output/Flyer.qvt"};
        if (*c.moved != 0)
            expected.insert(expected.begin(), c.moved);
        EXPECT_EQ(FilesHolding(after, page), expected) << all;
        for (std::string const& path : expected)
            EXPECT_NE(all.find("'" + PosixOfRelative(*fixture, path) + "'"), std::string::npos)
                << "where " << path << " stands is not told\n" << all;
        // Ours is told as a copy; the page gone from home is told so.
        EXPECT_NE(all.find("its copy stays at '" + PosixOfRelative(*fixture, "Output/Flyer.qvt") + "'"),
                  std::string::npos)
            << all;
        EXPECT_NE(all.find(*c.moved != 0 ? "'Flyer.qvt' was moved since: it stands at" : "'Flyer.qvt' is gone from"),
                  std::string::npos)
            << all;
        EXPECT_EQ(NamesOfOurs(after), "") << all;
    }
}

// Killed once Flyer's copy was whole under our temporary in the output; the
// other then deletes the job. The copy may be the page's only bytes: it
// stays, told once by the recovery, and the listing of the folders does not
// tell it again as a name no record names.
TEST(RecoveryOverOthers, ACopyThatMayHoldThePagesOnlyBytesStaysToldOnce)
{
    int const synced = CallOf([](CDecisionInput const& f, CFileFaults::SCall const& call) {
        return call.kind == kFileCallSync && InOutput(f, call.path) && call.path.find("/Flyer~qv") != std::string::npos;
    });
    std::unique_ptr<CDecisionInput> fixture;
    if (!Fresh(&fixture))
        GTEST_SKIP() << "/dev/shm and the test folder are one file system";
    ASSERT_GT(synced, 0) << "the output syncs no copy of Flyer under a name of ours";
    std::string const page = fixture->Snapshot().at("Input/Flyer.qvt");
    std::string const cut = RunCutAt(OutputFlyer, *fixture, synced + 1);
    SCOPED_TRACE("killed after " + cut);
    ASSERT_FALSE(Records().empty()) << "the output was not cut short";
    // (The other in a process of its own: what it tells is not told here.)
    pid_t const other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        OtherActsOn(*fixture, 7, DeleteFlyer);
        _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = 0;
    waitpid(other, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other could not delete the job";

    // The next start, and a later listing of the folders (a refresh's).
    std::vector<std::string> lines = NextStart(*fixture);
    CTransferRecovery::Sweep(
        {fixture->connection.ImagePath(), fixture->connection.OutputPath(), fixture->connection.BackupPath()}, &lines);
    std::string const all = Joined(lines);
    std::vector<std::string> const kept = FilesHolding(fixture->Snapshot(), page);
    ASSERT_EQ(kept.size(), 1u) << "the page's only bytes\n" << all;
    ASSERT_NE(kept.front().find("Flyer~qv"), std::string::npos) << kept.front();
    std::string const posix = "'" + PosixOfRelative(*fixture, kept.front()) + "'";
    size_t told = 0;
    for (std::string const& line : lines)
        told += line.find(posix) != std::string::npos ? 1 : 0;
    EXPECT_EQ(told, 1u) << all;
    EXPECT_NE(all.find("stays at " + posix), std::string::npos) << all;
    EXPECT_EQ(all.find("stands under"), std::string::npos) << "the listing tells it again\n" << all;
}
