// Jobs cut short whose files others worked on before the next start: the
// job deleted from the input after its backup was cut (the copies made so
// far, whole, cut short or empty, stay where they are and nothing goes into
// the input), another workstation's backup in the names ours never took
// (its files stay, ours go), and two workstations on one input with data
// roots of their own: one cut mid-approve while the other rejects or
// rotates the rest. Each record is settled, and every path its words name
// stands.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "support/DecisionRuns.h"
#include "support/OperationFakes.h"
#include "support/PageOperationRuns.h"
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
using qvtest::powercuts::Records;

namespace fs = std::filesystem;

namespace {

// The call of a clean run (1-based) that passes the test, 0 none.
int CallOf(std::function<bool(CDecisionInput&)> const& act, std::function<void(CDecisionInput&)> const& prepare,
           std::function<bool(CFileFaults::SCall const&)> const& test)
{
    CDecisionInput fixture;
    fixture.Build();
    fixture.Refresh();
    prepare(fixture);
    bool ran = false;
    std::vector<CFileFaults::SCall> const calls = CallsOfRun(act, fixture, &ran);
    EXPECT_TRUE(ran);
    for (size_t i = 0; i < calls.size(); ++i)
        if (test(calls[i]))
            return static_cast<int>(i) + 1;
    return 0;
}

bool Named(CFileFaults::SCall const& call, FileCall_Type kind, std::string const& ending, bool ours)
{
    return call.kind == kind && (call.path.find("~qv") != std::string::npos) == ours &&
           call.path.find(ending) != std::string::npos;
}

// Every path the words quote ("'/...'") stands: a folder where it ends in "/".
std::string NamedButNotThere(std::string const& line)
{
    for (size_t at = line.find("'/"); at != std::string::npos; at = line.find("'/", at + 1)) {
        size_t const end = line.find('\'', at + 1);
        if (end == std::string::npos)
            break;
        std::string const path = line.substr(at + 1, end - at - 1);
        std::error_code ec;
        bool const there = path.back() == '/' ? fs::is_directory(path, ec) : fs::is_regular_file(path, ec);
        if (!there)
            return path;
        at = end;
    }
    return "";
}

std::vector<std::string> Recover(CDecisionInput& fixture)
{
    std::vector<std::string> done;
    fixture.NewManager()->RecoverCutShortTransfers(&done);
    for (std::string const& line : done)
        EXPECT_EQ(NamedButNotThere(line), "") << "named where nothing stands: " << line;
    return done;
}

// The files under a folder of the snapshot (an empty folder the job's record
// made goes with its put-back).
Snapshot Under(Snapshot const& all, std::string const& prefix)
{
    Snapshot part;
    for (auto const& [path, bytes] : all)
        if (path.rfind(prefix, 0) == 0 && path.back() != '/')
            part[path] = bytes;
    return part;
}

bool BackUpJob(CDecisionInput& f)
{
    return f.jobs->BackupJob(nullptr);
}

void SelectBrochure(CDecisionInput& f)
{
    f.SelectJob(12);
}

// A fresh input, job 12 selected, the act cut at a call of it (no record of
// an earlier case left); what the folders held before.
Snapshot CutShort(CDecisionInput& fixture, std::function<bool(CDecisionInput&)> const& act, int cut)
{
    for (std::string const& record : Records())
        fs::remove(record);
    fixture.Build();
    fixture.Refresh();
    SelectBrochure(fixture);
    Snapshot const start = fixture.Snapshot();
    RunCutAt(act, fixture, cut);
    return start;
}

} // namespace

// A backup of job 12 cut with its first copy whole in the backup folder, or
// with the second one's copy empty or cut short under our name; the job is
// then deleted from the input. The whole copy stays where it stands, told
// with its path; one the record does not show whole is ours and goes, told
// as not copied; nothing goes to the input; the record goes.
TEST(RecoveryAfterOthers, ACopyWhoseSourceWasDeletedStaysWhereItIs)
{
    int const arrived = CallOf(BackUpJob, SelectBrochure, [](CFileFaults::SCall const& call) {
        return Named(call, kFileCallRename, "/Backup/Brochure 1 C.qvt", false);
    });
    int const begun = CallOf(BackUpJob, SelectBrochure, [](CFileFaults::SCall const& call) {
        return Named(call, kFileCallCreate, "/Backup/Brochure 1 M", true);
    });
    ASSERT_GT(arrived, 0);
    ASSERT_GT(begun, 0);
    struct SCase {
        char const* label;
        int cut;
        size_t kept; // the second copy's bytes that stand (-1: as the cut left it)
        std::vector<std::string> told;
    } const cases[] = {
        {"the first copy whole at its name", arrived + 1, std::string::npos,
         {"its copy stays at '%B/Brochure 1 C.qvt'", "'Brochure 1 M.qvt' is gone from '%I/'",
          "'Brochure 2 K.qvt' is gone from '%I/Proof/'"}},
        {"the second copy empty", begun + 1, std::string::npos,
         {"its copy stays at '%B/Brochure 1 C.qvt'", "'Brochure 1 M.qvt' is gone from '%I/'; 'Brochure 1 M.qvt' was "
          "not copied"}},
        {"the second copy cut short", begun + 1, 100,
         {"its copy stays at '%B/Brochure 1 C.qvt'", "'Brochure 1 M.qvt' is gone from '%I/'; 'Brochure 1 M.qvt' was "
          "not copied"}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        Snapshot const start = CutShort(fixture, BackUpJob, c.cut);
        ASSERT_EQ(Records().size(), 1u) << "the backup was not cut short";
        if (c.kept != std::string::npos)
            for (auto const& entry : fs::directory_iterator(fixture.backupRoot))
                if (entry.path().filename().string().rfind("Brochure 1 M~qv", 0) == 0) {
                    std::string const bytes = start.at("Input/Brochure 1 M.qvt").substr(0, c.kept);
                    std::ofstream(entry.path(), std::ios::binary) << bytes; // what a power cut kept of it
                }
        // Another workstation deletes the job.
        for (std::string const& file : kBrochure)
            fs::remove(fixture.inputRoot + "/" + file);
        Snapshot const cut = fixture.Snapshot();

        std::vector<std::string> const done = Recover(fixture);
        Snapshot const after = fixture.Snapshot();
        EXPECT_EQ(Under(after, "Input/"), Under(cut, "Input/")) << "a copy went into the input";
        Snapshot wholeCopies = Under(cut, "Backup/");
        for (auto it = wholeCopies.begin(); it != wholeCopies.end();)
            it = it->first.find("~qv") != std::string::npos ? wholeCopies.erase(it) : std::next(it);
        EXPECT_EQ(Under(after, "Backup/"), wholeCopies) << "a whole copy was moved or removed, or one cut short stays";
        EXPECT_EQ(Records(), std::vector<std::string>{}) << "the record was kept";
        std::string const all = Joined(done);
        EXPECT_NE(all.find("A job cut short (Backup) was put back: job 'Brochure', 0 of 3 file(s)"), std::string::npos)
            << all;
        for (std::string told : c.told) {
            for (auto [mark, root] : {std::pair<char const*, std::string>{"%B", fixture.backupRoot},
                                      {"%I", fixture.inputRoot}})
                if (size_t const at = told.find(mark); at != std::string::npos)
                    told.replace(at, 2, root);
            EXPECT_NE(all.find(told), std::string::npos) << told << "\n" << all;
        }
    }
}

// A backup cut while its first copy was being written; another workstation
// then backs the job up into the names ours never took. Those files are
// the other's and stay, told; our copy cut short goes.
TEST(RecoveryAfterOthers, AnotherWorkstationsFilesInNamesOursNeverTookStay)
{
    int const begun = CallOf(BackUpJob, SelectBrochure, [](CFileFaults::SCall const& call) {
        return Named(call, kFileCallCreate, "/Backup/Brochure 1 C", true);
    });
    ASSERT_GT(begun, 0);
    CDecisionInput fixture;
    Snapshot const start = CutShort(fixture, BackUpJob, begun + 1);
    ASSERT_EQ(Records().size(), 1u);
    for (std::string const& file : kBrochure) {
        fs::create_directories(fs::path(fixture.backupRoot + "/" + file).parent_path());
        fs::copy_file(fixture.inputRoot + "/" + file, fixture.backupRoot + "/" + file); // the other's backup
    }

    std::vector<std::string> const done = Recover(fixture);
    Snapshot const after = fixture.Snapshot();
    for (std::string const& file : kBrochure) {
        EXPECT_EQ(after.count("Backup/" + file) ? after.at("Backup/" + file) : "(none)", start.at("Input/" + file))
            << "the other's backup of " << file << " was taken for ours";
        EXPECT_EQ(after.at("Input/" + file), start.at("Input/" + file));
    }
    for (auto const& [path, bytes] : after)
        EXPECT_EQ(path.find("~qv"), std::string::npos) << path << " (our copy cut short) stays";
    EXPECT_EQ(Records(), std::vector<std::string>{});
    std::string const all = Joined(done);
    EXPECT_NE(all.find("A job cut short (Backup) was put back whole: job 'Brochure', 3 file(s)"), std::string::npos)
        << all;
    for (std::string const& file : kBrochure)
        EXPECT_NE(all.find("'" + fixture.backupRoot + "/" + file + "' holds a file this job did not put there; it stays"),
                  std::string::npos)
            << file << "\n" << all;
}

namespace {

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

bool Approve(CDecisionInput& f)
{
    bool changed = false;
    return f.jobs->ApproveJob(&changed);
}

} // namespace

// Two workstations on one input, each with its own data root: this one
// approves job 12 and is cut once its first page reached BKWApproved; while
// it is down the other lists the job as it stands (the rest of it) and
// rejects it, or rotates its pages. The next start puts its own page back,
// tells where each page the other moved stands (or which pages the other
// changed), and settles its record.
TEST(RecoveryAfterOthers, TwoDataRootsOneCutMidApproveWhileTheOtherDecidesTheRest)
{
    // Page 1 arrived whole: the other lists page 2 and the notes.
    int const arrived = CallOf(Approve, SelectBrochure, [](CFileFaults::SCall const& call) {
        return Named(call, kFileCallRename, "/BKWApproved/Brochure 1 M.qvt", false);
    });
    ASSERT_GT(arrived, 0);
    struct SCase {
        char const* label;
        std::function<bool(CDecisionInput&)> other;
        std::vector<std::string> told;
        // Relative to the input: "=" the file as it began, "~" the other's work in its place.
        std::map<std::string, std::string> after;
    } const cases[] = {
        {"the other rejects the rest",
         [](CDecisionInput& f) {
             bool changed = false;
             return f.jobs->RejectJob(&changed);
         },
         {"A job cut short (Approved) was put back: job 'Brochure', 2 of 3 file(s) in '%I/'",
          "'Brochure 2 K.qvt' was moved since: it stands at '%I/BKWRejected/Proof/Brochure 2 K.qvt'",
          "'0000000C.txt' was moved since: it stands at '%I/BKWRejected/0000000C.txt'"},
         {{"Brochure 1 C.qvt", "="},
          {"Brochure 1 M.qvt", "="},
          {"BKWRejected/Proof/Brochure 2 K.qvt", "="},
          {"BKWRejected/0000000C.txt", "="}}},
        {"the other rotates the rest over its pages",
         [](CDecisionInput& f) {
             SOperationCase rotate{"rotate over the source", kOperationTypeRotate, {"Proof:Brochure 2 K.qvt"}};
             rotate.replace = true;
             SelectFiles(f, rotate);
             return RunOperationCase(f, rotate);
         },
         {"A job cut short (Approved) was put back: job 'Brochure', 2 of 3 file(s) and its notes in '%I/'; changed "
          "by another since: 'Brochure 2 K.qvt'; put back as they were: 'Brochure 1 M.qvt', 'Brochure 1 C.qvt'"},
         {{"Brochure 1 C.qvt", "="}, {"Brochure 1 M.qvt", "="}, {"Proof/Brochure 2 K.qvt", "~"}, {"0000000C.txt", "="}}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.label);
        CDecisionInput fixture;
        Snapshot const start = CutShort(fixture, Approve, arrived + 1);
        ASSERT_EQ(Records().size(), 1u);
        {
            CAnotherDataRoot other;
            ASSERT_TRUE(fixture.Refresh());
            ASSERT_GE(fixture.IndexOf(12), 0) << "the other does not list the rest of the job";
            SelectBrochure(fixture);
            CAnsweringDialogs dialogs;
            EXPECT_TRUE(c.other(fixture)) << Joined(dialogs.Texts());
        }
        std::vector<std::string> const done = Recover(fixture);
        EXPECT_EQ(Records(), std::vector<std::string>{}) << "the record was kept";
        std::string const all = Joined(done);
        for (std::string told : c.told) {
            for (size_t at = told.find("%I"); at != std::string::npos; at = told.find("%I"))
                told.replace(at, 2, fixture.inputRoot);
            EXPECT_NE(all.find(told), std::string::npos) << told << "\n" << all;
        }
        Snapshot const after = fixture.Snapshot();
        for (auto const& [place, bytes] : c.after) {
            std::string const name = "Input/" + place;
            std::string const leaf = place.substr(place.rfind('/') == std::string::npos ? 0 : place.rfind('/') + 1);
            std::string wanted = bytes;
            if (bytes == "=")
                for (auto const& [path, was] : start)
                    if (path.size() >= leaf.size() && path.compare(path.size() - leaf.size(), leaf.size(), leaf) == 0 &&
                        path.rfind("Input/", 0) == 0 && path.find("BKW") == std::string::npos)
                        wanted = was;
            if (bytes == "~") {
                EXPECT_TRUE(after.count(name) && after.at(name) != start.at(name)) << name << " is not the other's";
            } else {
                EXPECT_EQ(after.count(name) ? after.at(name) : "(none)", wanted) << name;
            }
        }
    }
}
