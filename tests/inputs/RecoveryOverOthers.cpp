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
//     words do not say the job was put back whole.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "support/DecisionRuns.h"
#include "support/PowerCuts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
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
bool Fresh(std::unique_ptr<CDecisionInput>* fixture)
{
    for (std::string const& record : Records())
        fs::remove(record);
    *fixture = std::make_unique<CDecisionInput>(kOtherVolume);
    if (!(*fixture)->CrossesVolumes())
        return false;
    (*fixture)->Build();
    EXPECT_TRUE((*fixture)->Refresh());
    SelectFlyer(**fixture);
    return true;
}

// The call of a clean output (1-based) that passes the test, 0 none.
int CallOf(std::function<bool(CDecisionInput const&, CFileFaults::SCall const&)> const& test)
{
    std::unique_ptr<CDecisionInput> fixture;
    if (!Fresh(&fixture))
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
