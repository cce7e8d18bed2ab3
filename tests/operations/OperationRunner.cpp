// The job manager's operation runner and Modify on a test-kind input: the
// records through the scripted operate dialog, the choices and name checks,
// the results put in place (pages made for rotated and cropped results,
// merges deleting their sources), cancels and failures that leave the disk as
// it was, and a clean run under file faults at every step.
#include "inputs/JobManager.h"

#include "database/ColorLibrary.h"
#include "database/Filters.h"
#include "foundation/FileIdentity.h"
#include "operations/PageOperations.h"
#include "platform/RecordingDialogs.h"
#include "support/FileFaults.h"
#include "support/FilesTestSupport.h"
#include "support/FolderTree.h"
#include "support/JobFixtures.h"
#include "support/OperationFakes.h"
#include "support/OperationFixtures.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace qvtest;

namespace {

std::string ReadAll(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class OperationRunner : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Folder.Valid());
        TestWriterScript() = STestWriterScript();
        m_Input.SetName("Proofs");
        m_Input.SetImagePath(m_Folder.HFS().c_str());
        m_Jobs.SetContext(nullptr, &m_Input, nullptr, nullptr, nullptr, 0);
        m_Dialogs.SetDefaultAnswer(true);
    }
    void TearDown() override { TestWriterScript() = STestWriterScript(); }

    // A job of one page of n separations whose files hold distinct rasters;
    // the separations listed are selected.
    CRIPJob* AddJob(int seps, std::vector<int> const& selected, int number = 12)
    {
        CRIPJob job = MakeJob(number, "Brochure", kScanPathInput, {MakePage(1, seps, 64, 40)});
        job.Select();
        for (int s : selected)
            job.GetPage(0)->GetSep(s)->Select();
        for (int s = 0; s < seps; ++s) {
            SRaster r(64, 40, 1, 32, true);
            r.Fill(unsigned(number * 10 + s), 0.1);
            CRIPSep* sep = job.GetPage(0)->GetSep(s);
            WriteRasterFile(m_Folder.Posix(sep->FileName()), r);
            // Known as a scan knows its files: a list read again under the
            // job's lock takes them as they are.
            sep->SetIdentity(FileIdentity(m_Folder.HFS(sep->FileName()).c_str()));
        }
        m_Jobs.InsertJob(m_Jobs.GetJobCount(), job);
        return m_Jobs.GetJob(m_Jobs.GetJobCount() - 1);
    }
    std::map<std::string, std::string> Disk() const { return CFolderTree(m_Folder.Posix()).Snapshot(); }
    std::vector<std::string> SepNames(int job = 0, int page = 0)
    {
        std::vector<std::string> names;
        CRIPPage* p = m_Jobs.GetJob(job)->GetPage(page);
        for (int s = 0; s < p->GetSepCount(); ++s)
            names.push_back(p->GetSep(s)->FileName());
        return names;
    }
    // Every file the list names is on disk, and every page file on disk is
    // named by the list once.
    std::multiset<std::string> Listed() const
    {
        std::multiset<std::string> names;
        for (int j = 0; j < m_Jobs.GetJobCount(); ++j)
            for (int p = 0; p < m_Jobs.GetJob(j)->GetPageCount(); ++p) {
                CRIPPage const* page = m_Jobs.GetJob(j)->GetPage(p);
                for (int s = 0; s < page->GetSepCount(); ++s)
                    names.insert(page->GetSep(s)->FileName());
            }
        return names;
    }
    std::multiset<std::string> PageFilesOnDisk() const
    {
        std::multiset<std::string> names;
        for (auto const& [name, bytes] : Disk())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".qvt") == 0)
                names.insert(name);
        return names;
    }
    bool NoTemporaryFiles() const
    {
        for (auto const& [name, bytes] : Disk())
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                return false;
        return true;
    }

    CScratchFolder m_Folder;
    CRecordingDialogs m_Dialogs;
    CTestConnection m_Input;
    CTestJobManager m_Jobs;
    CScriptedCoreHelper m_Helper;
};

// ---- A real operation through the runner ---------------------------------------------------

TEST_F(OperationRunner, CleanReplacesTheSelectedSeparationsAndLeavesNothingElse)
{
    AddJob(3, {0, 2});
    SRaster const untouched = ReadRasterFile(m_Folder.HFS("P1S2.qvt"));
    SRaster const first = ReadRasterFile(m_Folder.HFS("P1S1.qvt"));
    CCleanManager op;
    ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &m_Helper)) << m_Dialogs.Texts().size();
    EXPECT_EQ(ReadRasterFile(m_Folder.HFS("P1S1.qvt")).bytes, CleanReference(first, 1, true).bytes);
    EXPECT_EQ(ReadRasterFile(m_Folder.HFS("P1S2.qvt")).bytes, untouched.bytes);
    EXPECT_TRUE(NoTemporaryFiles());
    EXPECT_EQ(Disk().count("0000000C.txt"), 0u); // the notes file the lock made is gone again
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"P1S1.qvt", "P1S2.qvt", "P1S3.qvt"}));
    CRIPSep* sep = m_Jobs.GetJob(0)->GetPage(0)->GetSep(0);
    EXPECT_TRUE(sep->Selected());
    EXPECT_FALSE(sep->Marked());
    EXPECT_EQ(sep->AreaCoverage(), -1.0);
    EXPECT_EQ(sep->FileSize(), (long long)std::filesystem::file_size(m_Folder.Posix("P1S1.qvt")));
    EXPECT_TRUE(op.OperatedSeps());
    // Two dialogs, ordinals 0 and 1, with the names and paths filled.
    ASSERT_EQ(m_Helper.shown.size(), 2u);
    EXPECT_EQ(m_Helper.shown[1].sepOrdinal, 1);
    EXPECT_STREQ(m_Helper.shown[1].sepName, "P1S3.qvt");
    EXPECT_EQ(std::string(m_Helper.shown[1].tempPath), m_Folder.HFS("P1S3.tmp"));
    EXPECT_STREQ(m_Helper.shown[1].jobName, "Brochure");
}

TEST_F(OperationRunner, AWriterThatDoesNotCloseCompleteCommitsNothing)
{
    AddJob(2, {0, 1});
    auto const before = Disk();
    TestWriterScript().failCloseOfWriter = 1;
    CCleanManager op;
    EXPECT_FALSE(m_Jobs.OperateOnPages(&op, &m_Helper));
    EXPECT_EQ(Disk(), before);
}

// ---- The result's colour and the colour library ------------------------------------------

TEST_F(OperationRunner, AResultsColourMeetsTheColourLibraryAsAScannedColorantDoes)
{
    CRIPJob* job = AddJob(2, {0, 1});
    job->GetPage(0)->GetSep(0)->SetColorName("Cyan");
    job->GetPage(0)->GetSep(0)->SetColor(10, 20, 30);
    job->GetPage(0)->GetSep(1)->SetColorName("Reflex Blue");
    job->GetPage(0)->GetSep(1)->SetColor(40, 50, 60);
    CColorManager colors;
    CColor cyan;
    cyan.SetID(-1);
    cyan.SetColorName("CYAN");
    cyan.SetRGB(0.0f, 1.0f, 0.5f);
    ASSERT_TRUE(colors.InsertColor(0, &cyan));
    colors.SetUseLibraryColors(true);
    colors.SetAddNewColors(true);
    m_Jobs.SetContext(nullptr, &m_Input, &colors, nullptr, nullptr, 0);

    CCleanManager op;
    ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &m_Helper));

    // A name the library knows (case aside) takes the library's colour: 0.5 x 255 truncated is 127.
    uint8_t const* known = m_Jobs.GetJob(0)->GetPage(0)->GetSep(0)->Color();
    EXPECT_EQ((std::vector<int>{known[0], known[1], known[2]}), (std::vector<int>{0, 255, 127}));
    // A name it does not know joins it with the separation's own colour, which stays.
    uint8_t const* unknown = m_Jobs.GetJob(0)->GetPage(0)->GetSep(1)->Color();
    EXPECT_EQ((std::vector<int>{unknown[0], unknown[1], unknown[2]}), (std::vector<int>{40, 50, 60}));
    ASSERT_EQ(colors.NumberColors(), 2);
    CColor joined;
    ASSERT_TRUE(colors.FindColorName("Reflex Blue", &joined));
    EXPECT_FLOAT_EQ(joined.fRed, 40 / 255.0f);
    EXPECT_FLOAT_EQ(joined.fGreen, 50 / 255.0f);
    EXPECT_FLOAT_EQ(joined.fBlue, 60 / 255.0f);
}

// ---- Cancels and failures before the commits ----------------------------------------------

TEST_F(OperationRunner, CancelOrFailureBeforeTheCommitsLeavesTheDiskAsItWas)
{
    struct Case {
        char const* what;
        std::vector<bool> answers; // the two confirmations
        bool cancelSecondDialog;
        int failAddAt, failRunAfter;
    } const cases[] = {
        {"first confirmation", {false}, false, -1, -1},
        {"final confirmation", {true, false}, false, -1, -1},
        {"second dialog", {true, true}, true, -1, -1},
        {"second separation refused", {true, true}, false, 1, -1},
        {"run fails after one file", {true, true}, false, -1, 0},
    };
    for (Case const& c : cases) {
        m_Jobs.RemoveJob(0);
        AddJob(3, {0, 1, 2});
        auto const before = Disk();
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        for (bool a : c.answers)
            dialogs.QueueAnswer(a);
        CScriptedCoreHelper helper;
        helper.dialog[1].cancel = c.cancelSecondDialog;
        CFakeOperation op;
        op.failAddAt = c.failAddAt;
        op.failRunAfter = c.failRunAfter;
        EXPECT_FALSE(m_Jobs.OperateOnPages(&op, &helper)) << c.what;
        EXPECT_EQ(Disk(), before) << c.what;
        EXPECT_EQ(SepNames(), (std::vector<std::string>{"P1S1.qvt", "P1S2.qvt", "P1S3.qvt"})) << c.what;
        for (int s = 0; s < 3; ++s)
            EXPECT_FALSE(m_Jobs.GetJob(0)->GetPage(0)->GetSep(s)->Marked()) << c.what;
        if (c.failAddAt == 1) {
            EXPECT_EQ(dialogs.Texts().back(), "Fake error:\r  P1S2.qvt");
        }
    }
}

// ---- Choices and names ------------------------------------------------------------------------

TEST_F(OperationRunner, ApplyToAllTakesTheSourceOnlyWhenReplacing)
{
    // Replace, for all: no further dialog, every result over its source.
    AddJob(3, {0, 1, 2});
    {
        CScriptedCoreHelper helper;
        helper.dialog[0].applyToAll = true;
        CFakeOperation op;
        ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &helper));
        EXPECT_EQ(helper.shown.size(), 1u);
        // Each result aimed at its own source (which the operation is handed
        // by the descriptor the runner opened it through).
        for (SOperationDetails const& d : op.added)
            EXPECT_EQ(std::string(d.destPath), m_Folder.HFS(d.sepName));
        EXPECT_EQ(ReadAll(m_Folder.Posix("P1S3.qvt")), "result:P1S3.qvt");
    }
    // Beside the source, for all: each later separation is asked again, and
    // a name equal to its own file is refused.
    m_Jobs.RemoveJob(0);
    AddJob(3, {0, 1, 2});
    CScriptedCoreHelper helper;
    helper.dialog[0].replaceOriginal = false;
    helper.dialog[0].applyToAll = true;
    helper.dialog[0].sepName = "New 1.qvt";
    helper.dialog[1].sepName = "P1S2.qvt"; // its own name: asked again
    helper.dialog[1].again = {SDialogScript{}};
    helper.dialog[1].again[0].sepName = "New 2.qvt";
    helper.dialog[2].sepName = "New 3.qvt";
    CFakeOperation op(kOperationTypeClean);
    ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &helper));
    EXPECT_EQ(helper.shown.size(), 4u);
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"New 1.qvt", "P1S1.qvt", "New 2.qvt", "P1S2.qvt", "New 3.qvt",
                                                   "P1S3.qvt"}));
    auto const disk = Disk();
    EXPECT_EQ(disk.at("New 2.qvt"), "result:New 2.qvt");
    EXPECT_NE(disk.at("P1S2.qvt").substr(0, 4), "resu");
    std::vector<std::string> const texts = m_Dialogs.Texts(AlertKind_Type::kWarning);
    EXPECT_EQ(texts, std::vector<std::string>{"Please enter a new File Name."});
}

TEST_F(OperationRunner, NewNamesMustBeNewEvenWhenReplacing)
{
    AddJob(3, {0, 1});
    WriteRasterFile(m_Folder.Posix("Taken.qvt"), SRaster(8, 8, 1, 32, true));
    CScriptedCoreHelper helper;
    // The first separation, replacing under a new name: first a name that
    // exists, then another separation's file, then a free one.
    helper.dialog[0].sepName = "Taken.qvt";
    helper.dialog[0].again = {SDialogScript{}, SDialogScript{}};
    helper.dialog[0].again[0].sepName = "P1S3.qvt";
    helper.dialog[0].again[1].sepName = "Renamed.qvt";
    // The second asks for the name the first will create.
    helper.dialog[1].sepName = "Renamed.qvt";
    helper.dialog[1].again = {SDialogScript{}};
    helper.dialog[1].again[0].sepName = "P1S2.qvt";
    CFakeOperation op(kOperationTypeClean);
    ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &helper));
    std::vector<std::string> const warnings = m_Dialogs.Texts(AlertKind_Type::kWarning);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Please enter a unique File Name; this one already exists.",
                            "Please enter a unique File Name; this one already exists.",
                            "Please enter a unique File Name; this one will be created for a different separation."}));
    // The replace under a new name removes the old file.
    auto const disk = Disk();
    EXPECT_EQ(disk.count("P1S1.qvt"), 0u);
    EXPECT_EQ(disk.at("Renamed.qvt"), "result:Renamed.qvt");
    EXPECT_EQ(disk.at("P1S2.qvt"), "result:P1S2.qvt");
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"Renamed.qvt", "P1S2.qvt", "P1S3.qvt"}));
}

TEST_F(OperationRunner, MergeOfThreeDeletesItsSourcesAndMayKeepTheFirstName)
{
    for (bool keepName : {false, true}) {
        m_Jobs.RemoveJob(0);
        AddJob(4, {0, 1, 2});
        CScriptedCoreHelper helper;
        helper.dialog[0].sepName = keepName ? "P1S1.qvt" : "P1S2.qvt"; // the second source's name is refused
        helper.dialog[0].again = {SDialogScript{}};
        helper.dialog[0].again[0].sepName = "Merged.qvt";
        CFakeOperation op(kOperationTypeMerge);
        ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &helper));
        std::string const result = keepName ? "P1S1.qvt" : "Merged.qvt";
        auto const disk = Disk();
        EXPECT_EQ(disk.at(result), "result:" + result);
        EXPECT_EQ(disk.count("P1S2.qvt") + disk.count("P1S3.qvt"), 0u);
        if (!keepName) {
            EXPECT_EQ(disk.count("P1S1.qvt"), 0u);
        }
        EXPECT_EQ(SepNames(), (std::vector<std::string>{result, "P1S4.qvt"}));
        EXPECT_EQ(helper.shown.size(), keepName ? 1u : 2u);
    }
}

// ---- Pages made for results --------------------------------------------------------------------

TEST_F(OperationRunner, RotatedResultsGroupAfterTheirPageByAngle)
{
    AddJob(3, {0});
    auto rotate = [&](int page, int sep) {
        m_Jobs.DeselectPagesAndSeps(false);
        m_Jobs.GetJob(0)->GetPage(page)->GetSep(sep)->Select();
        CFakeOperation op(kOperationTypeRotate);
        op.rotation = 90;
        CScriptedCoreHelper helper;
        helper.dialog[0].replaceOriginal = false;
        helper.dialog[0].sepName = "R" + std::to_string(page) + std::to_string(sep) + ".qvt";
        return m_Jobs.OperateOnPages(&op, &helper);
    };
    ASSERT_TRUE(rotate(0, 0));
    CRIPJob* job = m_Jobs.GetJob(0);
    ASSERT_EQ(job->GetPageCount(), 2);
    EXPECT_EQ(job->GetPage(1)->OrientationAngle(), 90);
    EXPECT_TRUE(job->GetPage(1)->OrientationFlag());
    EXPECT_EQ(job->GetPage(1)->OrientationKind(), 1);
    EXPECT_EQ(job->GetPage(0)->GetSepCount(), 3); // added beside: the source stays
    ASSERT_TRUE(rotate(1, 0));                    // the 90-degree page's separation by 90 again
    ASSERT_EQ(job->GetPageCount(), 3);
    EXPECT_EQ(job->GetPage(2)->OrientationAngle(), 180);
    ASSERT_TRUE(rotate(0, 1)); // another separation of the scanned page joins the 90-degree page
    ASSERT_EQ(job->GetPageCount(), 3);
    EXPECT_EQ(SepNames(0, 1), (std::vector<std::string>{"R00.qvt", "R01.qvt"}));
    EXPECT_EQ(SepNames(0, 2), (std::vector<std::string>{"R10.qvt"}));
}

TEST_F(OperationRunner, ACropToThePagesOwnSizeMakesACroppedPageOnce)
{
    AddJob(2, {0, 1});
    CFakeOperation op(kOperationTypeCrop);
    op.cropWidth = 64;
    op.cropHeight = 40;
    ASSERT_TRUE(m_Jobs.OperateOnPages(&op, &m_Helper));
    CRIPJob* job = m_Jobs.GetJob(0);
    // Replacing moves both results to one new page of that size; the
    // scanned page, left empty, goes.
    ASSERT_EQ(job->GetPageCount(), 1);
    EXPECT_EQ(job->GetPage(0)->OrientationKind(), 2);
    EXPECT_EQ(job->GetPage(0)->Width(), 64);
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"P1S1.qvt", "P1S2.qvt"}));
    EXPECT_TRUE(op.OperatedPages());
}

// ---- Commits checked against the disk -------------------------------------------------------

TEST_F(OperationRunner, ASourceChangedByAnotherWorkstationIsNotReplaced)
{
    AddJob(2, {0, 1});
    CFakeOperation op;
    op.duringRun = [&] {
        std::ofstream(m_Folder.Posix("P1S2.qvt"), std::ios::binary | std::ios::trunc) << "changed elsewhere";
    };
    EXPECT_FALSE(m_Jobs.OperateOnPages(&op, &m_Helper));
    auto const disk = Disk();
    EXPECT_EQ(disk.at("P1S1.qvt"), "result:P1S1.qvt"); // committed before
    EXPECT_EQ(disk.at("P1S2.qvt"), "changed elsewhere");
    EXPECT_TRUE(NoTemporaryFiles());
}

// Under a fault or a crash at every step, each separation holds its source
// or its whole result (under the name chosen), and after a fault the list
// names exactly the page files on disk; for a result replacing its source,
// one under a new name that deletes it, and one added beside it.
TEST_F(OperationRunner, UnderFileFaultsEverySeparationHoldsItsSourceOrItsWholeResult)
{
    struct SChoice {
        char const* what;
        bool replace, deleteOriginal;
    } const choices[] = {
        {"replacing", true, false},
        {"under a new name", false, true},
        {"beside", false, false},
    };
    for (SChoice const& choice : choices) {
        SCOPED_TRACE(choice.what);
        auto script = [&](CScriptedCoreHelper* helper) {
            for (int i = 0; i < 3; ++i) {
                helper->dialog[i].replaceOriginal = choice.replace;
                helper->dialog[i].deleteOriginal = choice.deleteOriginal;
                if (!choice.replace)
                    helper->dialog[i].sepName = "New " + std::to_string(i + 1) + ".qvt";
            }
        };
        auto reset = [&] {
            while (m_Jobs.GetJobCount() > 0)
                m_Jobs.RemoveJob(0);
            for (auto const& [name, bytes] : Disk())
                std::filesystem::remove(m_Folder.Posix(name));
            AddJob(3, {0, 1, 2});
        };
        reset();
        auto const before = Disk();
        std::vector<CFileFaults::SCall> calls;
        {
            CFileFaults counting;
            counting.OnlyUnder(m_Folder.Posix());
            CScriptedCoreHelper helper;
            script(&helper);
            CFakeOperation op(kOperationTypeClean);
            EXPECT_TRUE(m_Jobs.OperateOnPages(&op, &helper));
            calls = counting.Calls();
        }
        std::map<std::string, std::string> const results = Disk();
        EXPECT_EQ(Listed(), PageFilesOnDisk());
        int const steps = int(calls.size());
        ASSERT_GT(steps, 6);
        // A refused open of the notes file is the lock's own wait; a crash
        // before the locks are held only makes the lock wait for the operator.
        // A notes file made only to lock the job is made under a name of ours
        // and renamed to its own: the lock is held only after that rename.
        int firstCrash = 1;
        std::vector<bool> notesOpen(size_t(steps) + 1, false);
        for (int i = 0; i < steps; ++i) {
            std::string const& path = calls[size_t(i)].path;
            FileCall_Type const kind = calls[size_t(i)].kind;
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".txt") == 0) {
                if (kind == kFileCallCreate || kind == kFileCallOpenWrite) {
                    firstCrash = i + 2;
                    notesOpen[size_t(i) + 1] = true;
                } else if (kind == kFileCallRename) {
                    firstCrash = i + 2;
                }
            }
        }
        for (int crash = 0; crash < 2; ++crash) {
            for (int k = crash != 0 ? firstCrash : 1; k <= steps; ++k) {
                if (notesOpen[size_t(k)])
                    continue;
                reset();
                std::string leftByFault;
                std::string lastCalls;
                {
                    CFileFaults faults;
                    faults.OnlyUnder(m_Folder.Posix());
                    if (crash != 0)
                        faults.CrashAt(k);
                    else
                        faults.FailAt(k);
                    CScriptedCoreHelper helper;
                    script(&helper);
                    CFakeOperation op(kOperationTypeClean);
                    m_Jobs.OperateOnPages(&op, &helper);
                    lastCalls = faults.Describe(k);
                    for (CFileFaults::SCall const& call : faults.Calls())
                        if (call.failed && call.kind == kFileCallUnlink)
                            leftByFault = call.path;
                }
                SCOPED_TRACE(std::string(crash != 0 ? "crash at " : "fault at ") + lastCalls);
                auto const after = Disk();
                for (int i = 1; i <= 3; ++i) {
                    std::string const source = "P1S" + std::to_string(i) + ".qvt";
                    std::string const result = choice.replace ? source : "New " + std::to_string(i) + ".qvt";
                    bool const hasSource = after.count(source) && after.at(source) == before.at(source);
                    bool const hasResult = after.count(result) && after.at(result) == results.at(result);
                    if (choice.replace) {
                        EXPECT_TRUE(hasSource || hasResult) << source;
                    } else {
                        // The result is whole or absent; a deleted source only for a whole result.
                        EXPECT_TRUE(hasResult || !after.count(result)) << result << " is partial";
                        EXPECT_TRUE(hasSource || (choice.deleteOriginal && hasResult)) << source << " is lost";
                    }
                }
                if (crash == 0) {
                    EXPECT_EQ(Listed(), PageFilesOnDisk());
                    for (auto const& [name, bytes] : after)
                        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0)
                            EXPECT_EQ(m_Folder.Posix(name), leftByFault) << name << " is left";
                }
                if (HasFailure())
                    return;
            }
        }
    }
}

// ---- Files that are not the run's ------------------------------------------------------------------

TEST_F(OperationRunner, AFileNamedLikeAResultsTemporaryIsNeverTouched)
{
    struct SCase {
        char const* what;
        std::vector<bool> answers; // the two confirmations
        int failRunAfter;
        bool ok;
    } const cases[] = {
        {"a run that succeeds", {}, -1, true},
        {"the final confirmation cancelled", {true, false}, -1, false},
        {"a run that fails", {}, 0, false},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        while (m_Jobs.GetJobCount() > 0)
            m_Jobs.RemoveJob(0);
        AddJob(2, {0, 1});
        std::ofstream(m_Folder.Posix("P1S1.tmp"), std::ios::binary) << "another program's file";
        std::ofstream(m_Folder.Posix("P1S2.tmp"), std::ios::binary) << "another program's second file";
        CRecordingDialogs dialogs;
        dialogs.SetDefaultAnswer(true);
        for (bool a : c.answers)
            dialogs.QueueAnswer(a);
        CScriptedCoreHelper helper;
        CFakeOperation op;
        op.failRunAfter = c.failRunAfter;
        EXPECT_EQ(m_Jobs.OperateOnPages(&op, &helper), c.ok);
        auto const disk = Disk();
        EXPECT_EQ(disk.at("P1S1.tmp"), "another program's file");
        EXPECT_EQ(disk.at("P1S2.tmp"), "another program's second file");
        if (c.ok) {
            EXPECT_EQ(disk.at("P1S1.qvt"), "result:P1S1.qvt");
        }
        // Nothing else of the run's is left.
        EXPECT_EQ(disk.size(), 4u);
    }
}

TEST_F(OperationRunner, APageArrivingUnderANewNameDuringTheRunIsNotReplaced)
{
    for (bool deleteOriginal : {false, true}) {
        SCOPED_TRACE(deleteOriginal ? "renaming" : "adding beside");
        while (m_Jobs.GetJobCount() > 0)
            m_Jobs.RemoveJob(0);
        for (auto const& [name, bytes] : Disk())
            std::filesystem::remove(m_Folder.Posix(name));
        AddJob(2, {0, 1});
        auto const before = Disk();
        CScriptedCoreHelper helper;
        for (int i = 0; i < 2; ++i) {
            helper.dialog[i].replaceOriginal = false;
            helper.dialog[i].deleteOriginal = deleteOriginal;
            helper.dialog[i].sepName = "New " + std::to_string(i + 1) + ".qvt";
        }
        CFakeOperation op(kOperationTypeClean);
        // The RIP writes a page of the second result's name meanwhile.
        op.duringRun = [&] { std::ofstream(m_Folder.Posix("New 2.qvt"), std::ios::binary) << "the RIP's page"; };
        EXPECT_FALSE(m_Jobs.OperateOnPages(&op, &helper));
        auto const after = Disk();
        EXPECT_EQ(after.at("New 2.qvt"), "the RIP's page");
        // No source changed, no result arrived, nothing of the run is left.
        for (auto const& [name, bytes] : before)
            EXPECT_EQ(after.count(name) ? after.at(name) : "(gone)", bytes) << name;
        EXPECT_EQ(after.size(), before.size() + 1);
        EXPECT_EQ(SepNames(), (std::vector<std::string>{"P1S1.qvt", "P1S2.qvt"}));
    }
}

// ---- Modify ---------------------------------------------------------------------------------------

TEST_F(OperationRunner, ModifyTakesTheRecordsInOrderAndAddsACopyInFront)
{
    AddJob(4, {2, 3});
    // The files' separation counts follow the page's; their rasters stay.
    auto const third = ReadRasterFile(m_Folder.HFS("P1S3.qvt")).bytes;
    m_Jobs.GetJob(0)->GetPage(0)->SetSeparationCount(4);
    CScriptedCoreHelper helper;
    helper.dialog[0].replaceOriginal = false;
    helper.dialog[0].sepName = "Copy of 3.qvt";
    helper.dialog[1].replaceOriginal = true; // the record keeps the choices made before
    helper.dialog[1].colorName = "Spot";
    bool renamed = false, changed = false;
    ASSERT_TRUE(m_Jobs.ModifySeparations(&renamed, &changed, &helper));
    EXPECT_TRUE(changed);
    EXPECT_FALSE(renamed);
    EXPECT_EQ(SepNames(),
              (std::vector<std::string>{"P1S1.qvt", "P1S2.qvt", "Copy of 3.qvt", "P1S3.qvt", "P1S4.qvt"}));
    CRIPPage* page = m_Jobs.GetJob(0)->GetPage(0);
    EXPECT_EQ(page->SeparationCount(), 5);
    EXPECT_STREQ(page->GetSep(4)->ColorName(), "Spot");
    EXPECT_STREQ(page->GetSep(2)->ColorName(), "Sep 3");
    EXPECT_EQ(ReadRasterFile(m_Folder.HFS("Copy of 3.qvt")).bytes, third);
    EXPECT_EQ(ReadRasterFile(m_Folder.HFS("P1S3.qvt")).bytes, third);
    ASSERT_EQ(helper.shown.size(), 2u);
    EXPECT_EQ(helper.shown[0].operationType, kOperationTypeModify);
    EXPECT_TRUE(helper.shown[0].jobNameEditable == false);
    EXPECT_STREQ(helper.shown[1].sepName, "P1S4.qvt");
}

TEST_F(OperationRunner, ModifyRenamesWithTheNameChecksAndNeverCopiesAFileOntoItself)
{
    AddJob(2, {0, 1});
    CScriptedCoreHelper helper;
    helper.dialog[0].replaceOriginal = false;
    helper.dialog[0].deleteOriginal = true;
    helper.dialog[0].sepName = "P1S2.qvt"; // another separation's file
    helper.dialog[0].again = {SDialogScript{}};
    helper.dialog[0].again[0].sepName = "Moved.qvt";
    helper.dialog[0].applyToAll = true; // not replacing: the next one is asked
    helper.dialog[1].sepName = "Other.qvt";
    auto const first = ReadAll(m_Folder.Posix("P1S1.qvt"));
    bool renamed = false, changed = false;
    ASSERT_TRUE(m_Jobs.ModifySeparations(&renamed, &changed, &helper));
    EXPECT_EQ(helper.shown.size(), 3u);
    auto const disk = Disk();
    EXPECT_EQ(disk.count("P1S1.qvt"), 0u);
    EXPECT_EQ(disk.at("Moved.qvt"), first);
    // In place under a new name is a rename too.
    EXPECT_EQ(disk.count("P1S2.qvt"), 0u);
    EXPECT_EQ(disk.count("Other.qvt"), 1u);
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"Moved.qvt", "Other.qvt"}));
}

// ---- The crop's page and Modify's colour names ------------------------------------------------

TEST_F(OperationRunner, TheCropDialogIsGivenThePageOfTheFirstSelectedSeparation)
{
    AddJob(2, {1});
    auto const before = Disk();
    CCropManager crop;
    CScriptedCoreHelper helper;
    helper.dialog[0].cancel = true;
    EXPECT_FALSE(m_Jobs.OperateOnPages(&crop, &helper));
    ASSERT_EQ(helper.shown.size(), 1u);
    SOperationDetails const& d = helper.shown[0];
    // The whole page as the rectangle to start from, at the page's resolution.
    EXPECT_EQ(d.operationType, kOperationTypeCrop);
    EXPECT_EQ(d.imageWidth, 64);
    EXPECT_EQ(d.imageHeight, 40);
    EXPECT_EQ(d.cropLeft, 0);
    EXPECT_EQ(d.cropTop, 0);
    EXPECT_EQ(d.cropWidth, 64);
    EXPECT_EQ(d.cropHeight, 40);
    EXPECT_EQ(d.xResolution, 2400.0);
    EXPECT_EQ(d.yResolution, 2400.0);
    EXPECT_EQ(Disk(), before);
}

TEST_F(OperationRunner, ModifyRefusesAColourTheFileNameWouldNotGiveAndTakesANameThatGivesIt)
{
    // The input reads the colour from the file name: "P1S" then the colour.
    CFilterManager filters;
    CFilter filter;
    filter.SetName("Plates");
    ASSERT_TRUE(filter.SetString("P1S%c.qvt"));
    ASSERT_TRUE(filters.InsertFilter(&filter, 0));
    m_Input.SetFilterID(filters.GetFilter(0)->ID());
    m_Jobs.SetContext(nullptr, &m_Input, nullptr, &filters, nullptr, 0);
    AddJob(2, {0});
    CScriptedCoreHelper helper;
    helper.dialog[0].colorName = "Spot";
    // Asked again: first a new name that carries another colour, then one
    // that carries this one, the old file gone.
    helper.dialog[0].again = {SDialogScript{}, SDialogScript{}};
    for (SDialogScript& again : helper.dialog[0].again) {
        again.replaceOriginal = false;
        again.deleteOriginal = true;
    }
    helper.dialog[0].again[0].sepName = "P1SInk.qvt";
    helper.dialog[0].again[1].sepName = "P1SSpot.qvt";
    bool renamed = false, changed = false;
    ASSERT_TRUE(m_Jobs.ModifySeparations(&renamed, &changed, &helper));
    ASSERT_EQ(helper.shown.size(), 3u) << "a colour the file name does not carry was taken";
    std::vector<std::string> refusals;
    for (std::string const& t : m_Dialogs.Texts())
        if (t.find("Color Name from the File Name") != std::string::npos)
            refusals.push_back(t);
    // Each says what to do in the dialog as it stands: while the source is
    // overwritten its file name is greyed, and the box comes first.
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "This input reads the Color Name from the File Name: the File Name 'P1S1.qvt' gives "
                            "the Color Name '1'.\rTo name the separation 'Spot', untick 'Overwrite the source "
                            "separation' and enter a File Name that gives it, or enter the Color Name '1'.",
                            "This input reads the Color Name from the File Name: the File Name 'P1SInk.qvt' gives "
                            "the Color Name 'Ink'.\rTo name the separation 'Spot', enter a File Name that gives "
                            "it, or enter the Color Name 'Ink'.",
                        }));
    auto const disk = Disk();
    EXPECT_EQ(disk.count("P1S1.qvt"), 0u);
    EXPECT_EQ(disk.count("P1SSpot.qvt"), 1u);
    EXPECT_EQ(SepNames(), (std::vector<std::string>{"P1SSpot.qvt", "P1S2.qvt"}));
    EXPECT_STREQ(m_Jobs.GetJob(0)->GetPage(0)->GetSep(0)->ColorName(), "Spot");
}

// A kind whose files keep no colour name of the operator's.
class CNoColourJobManager : public CTestJobManager {
public:
    bool ChangeJobColorName(CConnection*, int, char const*, char const*) override { return true; }
};

TEST_F(OperationRunner, ModifyShowsTheColourTheFileKeepsWhenItCannotTakeTheNewOne)
{
    CNoColourJobManager jobs;
    jobs.SetContext(nullptr, &m_Input, nullptr, nullptr, nullptr, 0);
    CRIPJob job = MakeJob(12, "Brochure", kScanPathInput, {MakePage(1, 2, 64, 40)});
    job.Select();
    job.GetPage(0)->GetSep(1)->Select();
    for (int s = 0; s < 2; ++s) {
        SRaster r(64, 40, 1, 32, true);
        r.Fill(unsigned(120 + s), 0.1);
        CRIPSep* sep = job.GetPage(0)->GetSep(s);
        WriteRasterFile(m_Folder.Posix(sep->FileName()), r);
        sep->SetIdentity(FileIdentity(m_Folder.HFS(sep->FileName()).c_str()));
    }
    jobs.InsertJob(0, job);
    // What the file itself says, as the next scan reads it.
    qvtest::CTestKindPageBuffer reader;
    ASSERT_TRUE(reader.Open(&m_Input, m_Folder.HFS("P1S2.qvt").c_str(), 17, true, false));
    std::string const kept = reader.ColorName(0);
    ASSERT_NE(kept, "Spot");
    CScriptedCoreHelper helper;
    helper.dialog[0].colorName = "Spot";
    bool renamed = false, changed = false;
    ASSERT_TRUE(jobs.ModifySeparations(&renamed, &changed, &helper));
    EXPECT_EQ(jobs.GetJob(0)->GetPage(0)->GetSep(1)->ColorName(), kept);
    std::vector<std::string> told;
    for (std::string const& t : m_Dialogs.Texts())
        if (t.find("could not be stored") != std::string::npos)
            told.push_back(t);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("P1S2.qvt"), std::string::npos) << told[0];
}

} // namespace
