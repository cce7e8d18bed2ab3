// Page operations and Modify meeting a folder of the job swapped for a link
// to an operator's folder (one holding a page of the same name): before the
// run, at the last question, and at every file call of a rotate. Nothing
// outside the job's folders is touched, the job's pages stay whole, and the
// operator is told which folder. And the record comes first: when it cannot
// be written, no spare is made and the last question is never asked.
#include "inputs/folders/TransferRecords.h"
#include "inputs/folders/TransferRecovery.h"
#include "inputs/PageOperation.h"

#include "support/DecisionRuns.h"
#include "support/OperationFakes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace qvtest;
using namespace qvtest::decisions;

namespace {

namespace fs = std::filesystem;

std::string ReadPosix(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A page's bytes as the operation makes its result: "from" in its own
// header line made "made".
std::string Made(std::string bytes)
{
    size_t const at = bytes.find("\njobutf8 from ");
    if (at == std::string::npos)
        return "";
    return bytes.replace(at + 9, 4, "made");
}

// A page operation that reads each source when it is handed it (as the
// operations open their sources) and writes its result through tempPath.
class CMakingOperation : public CFakeOperation {
public:
    using CFakeOperation::CFakeOperation;

    bool AddSeparation(CPageBuffer* page, SOperationDetails const& details) override
    {
        std::string source;
        std::string made;
        if (!(details.operationType == kOperationTypeMerge && details.sepOrdinal > 0)) {
            if (!PlatformHFSToPOSIX(details.sourcePath, &source) || (made = Made(ReadPosix(source))).empty()) {
                delete page;
                return false;
            }
        }
        results.push_back(made);
        return CFakeOperation::AddSeparation(page, details);
    }
    bool RunOperation(CCoreHelper*) override
    {
        for (size_t i = 0; i < added.size(); ++i) {
            SOperationDetails const& d = added[i];
            if (results[i].empty())
                continue;
            CFileIO file;
            bool written = file.Open(d.tempPath, kFileWrite | kFileTruncate) &&
                           file.Write(results[i].data(), unsigned(results[i].size())) == int(results[i].size());
            written = file.Close() && written;
            if (!written)
                return false;
        }
        return true;
    }

    std::vector<std::string> results;
};

// Answers every question Yes; at the last one (before anything of the job
// moves) does what the test asks first.
class CQuestionDialogs : public CRecordingDialogs {
public:
    bool Show(AlertKind_Type kind, char const* text) override
    {
        std::string const said = text;
        bool const question = kind == AlertKind_Type::kOKCancel || kind == AlertKind_Type::kYesNo;
        if (!question || said.find("re-try") != std::string::npos)
            return CRecordingDialogs::Show(kind, text) && false;
        bool const last = said.find("final") != std::string::npos || said.find("Please Confirm") != std::string::npos;
        if (last && atLast) {
            atLast();
            atLast = nullptr;
        }
        QueueAnswer(true);
        return CRecordingDialogs::Show(kind, text);
    }
    bool Said(std::string const& part) const
    {
        for (std::string const& text : Texts())
            if (text.find(part) != std::string::npos)
                return true;
        return false;
    }

    std::function<void()> atLast;
};

enum Run_Type { kRotate, kModifyRename, kModifyCopy };

bool RunOn(CDecisionInput& f, Run_Type run)
{
    CScriptedCoreHelper helper;
    if (run == kRotate) {
        CMakingOperation op(kOperationTypeRotate);
        op.rotation = 90;
        return f.jobs->OperateOnPages(&op, &helper);
    }
    SDialogScript& dialog = helper.dialog[0];
    dialog.replaceOriginal = false;
    dialog.deleteOriginal = run == kModifyRename;
    dialog.sepName = run == kModifyRename ? "Proof:Spot K.qvt" : "Proof:Copy K.qvt";
    dialog.colorName = "Spot";
    bool renamed = false, changed = false;
    return f.jobs->ModifySeparations(&renamed, &changed, &helper);
}

void SelectFiles(CDecisionInput& f, std::vector<std::string> const& names)
{
    f.SelectJob(12);
    CRIPJob* job = f.Job(12);
    for (int p = 0; p < job->GetPageCount(); ++p)
        for (int s = 0; s < job->GetPage(p)->GetSepCount(); ++s)
            for (std::string const& name : names)
                if (name == job->GetPage(p)->GetSep(s)->FileName())
                    job->GetPage(p)->GetSep(s)->Select();
}

// The operator's folder a swapped folder is made to lead to: pages of the
// test kind under the job's names (an operation could take them for its
// sources), each with bytes of its own.
std::string OperatorFolder(CDecisionInput& f)
{
    std::string const folder = f.scratch->Posix("Operator");
    CFolderTree tree(folder);
    CDecisionInput::Page(tree, "Brochure 1 C.qvt", 40, "Mine", 1, {"Cyan"}, 1);
    CDecisionInput::Page(tree, "Brochure 2 K.qvt", 40, "Mine", 2, {"Black"}, 1);
    CDecisionInput::Page(tree, "Proof/Brochure 2 K.qvt", 40, "Mine", 2, {"Black"}, 1);
    return folder;
}

struct SPlace {
    char const* name;
    std::string real, away; // POSIX: the folder swapped, and where it goes
};

SPlace SubFolder(CDecisionInput& f) { return {"page-setup sub-folder", f.inputRoot + "/Proof", f.inputRoot + "/Proof away"}; }
SPlace JobFolder(CDecisionInput& f) { return {"job folder", f.inputRoot, f.scratch->Posix("Input away")}; }

void Swap(SPlace const& place, std::string const& target)
{
    fs::rename(place.real, place.away);
    fs::create_directory_symlink(target, place.real);
}

// The page files of the input and its page-setup folder where they lie now (the swapped folder's own files
// in the folder it went to), by their names in the input; names of ours
// (a spare left where a swap cut the run off) aside.
std::map<std::string, std::string> JobPages(CDecisionInput& f, SPlace const* swapped)
{
    std::map<std::string, std::string> pages;
    std::string root = f.inputRoot, proof = f.inputRoot + "/Proof";
    if (swapped != nullptr && swapped->real == f.inputRoot) {
        root = swapped->away;
        proof = swapped->away + "/Proof";
    } else if (swapped != nullptr) {
        proof = swapped->away;
    }
    for (auto const& [folder, prefix] : {std::pair{root, std::string()}, {proof, std::string("Proof/")}})
        for (auto const& entry : fs::directory_iterator(folder))
            if (std::string const name = entry.path().filename().string();
                entry.is_regular_file() && !entry.is_symlink() && name.size() > 4 && name.compare(name.size() - 4, 4, ".qvt") == 0 &&
                name.find("~qv") == std::string::npos)
                pages[prefix + name] = ReadPosix(entry.path().string());
    return pages;
}

// Each page as it was or as the run made it (its result, or done: the
// pages of a whole run, a separation count rewritten), never anything else.
void ExpectWhole(std::map<std::string, std::string> const& before, std::map<std::string, std::string> const& after,
                 std::map<std::string, std::string> const& done = {})
{
    EXPECT_EQ(after.size(), before.size());
    for (auto const& [name, bytes] : before) {
        auto it = after.find(name);
        ASSERT_TRUE(it != after.end()) << name << " is lost";
        bool const asDone = done.count(name) != 0 && it->second == done.at(name);
        EXPECT_TRUE(it->second == bytes || it->second == Made(bytes) || asDone) << name << " holds another page's bytes";
    }
}

// ---- A folder swapped before the run, or at its last question --------------------------------

TEST(OperationFolders, AFolderSwappedForALinkStopsTheOperationAndTouchesNothingOutside)
{
    struct SCase {
        char const* what;
        Run_Type run;
        bool subFolder; // else the job folder (the input itself)
        bool atLast;    // else before the run
    } const cases[] = {
        {"rotate, sub-folder swapped before the run", kRotate, true, false},
        {"rotate, sub-folder swapped at the last question", kRotate, true, true},
        {"rotate, job folder swapped at the last question", kRotate, false, true},
        {"modify renaming, sub-folder swapped before the run", kModifyRename, true, false},
        {"modify renaming, sub-folder swapped at the last question", kModifyRename, true, true},
        {"modify copying, sub-folder swapped at the last question", kModifyCopy, true, true},
        {"modify copying, job folder swapped at the last question", kModifyCopy, false, true},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        CDecisionInput f;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        SelectFiles(f, {"Proof:Brochure 2 K.qvt"});
        std::string const target = OperatorFolder(f);
        Snapshot const theirs = CFolderTree(target).Snapshot();
        std::map<std::string, std::string> const pages = JobPages(f, nullptr);
        SPlace const place = c.subFolder ? SubFolder(f) : JobFolder(f);

        CQuestionDialogs dialogs;
        if (c.atLast)
            dialogs.atLast = [&] { Swap(place, target); };
        else
            Swap(place, target);
        bool const done = RunOn(f, c.run);

        EXPECT_EQ(CFolderTree(target).Snapshot(), theirs) << "the operator's folder was touched";
        std::map<std::string, std::string> after = JobPages(f, &place);
        if (c.run == kModifyCopy && done)
            after.erase("Proof/Copy K.qvt");
        if (c.run == kModifyRename && done && after.count("Proof/Spot K.qvt")) {
            // Renamed and recoloured whole: the page under its new name.
            EXPECT_NE(after.at("Proof/Spot K.qvt").find("\nchannel"), std::string::npos);
            after["Proof/Brochure 2 K.qvt"] = pages.at("Proof/Brochure 2 K.qvt");
            after.erase("Proof/Spot K.qvt");
        }
        if (c.run == kModifyCopy || c.run == kModifyRename) {
            // A header rewrite changes more than "from": only the rest is compared.
            for (auto& [name, bytes] : after) {
                if (name != "Proof/Brochure 2 K.qvt") {
                    ASSERT_TRUE(pages.count(name)) << name;
                    EXPECT_EQ(bytes, pages.at(name)) << name;
                }
            }
            EXPECT_EQ(after.size(), pages.size());
        } else {
            ExpectWhole(pages, after);
        }
        if (c.subFolder) {
            // Nothing of the job went through the link, and the operator is told where.
            EXPECT_FALSE(done);
            EXPECT_EQ(JobPages(f, &place).at("Proof/Brochure 2 K.qvt"), pages.at("Proof/Brochure 2 K.qvt"));
            EXPECT_TRUE(dialogs.Said("symbolic link") && dialogs.Said("'" + place.real + "'"))
                << ::testing::PrintToString(dialogs.Texts());
        }
    }
}

// ---- A folder swapped at every file call of a rotate ---------------------------------------------

// At its k-th file call (counted from 1 over every call the run makes) the
// hook swaps the place for a link, then lets the call go on.
struct SSwapAt {
    int k = 0;
    int count = 0;
    std::function<void()> swap;
    static int Hook(void* context, SFileCall const&)
    {
        auto* self = static_cast<SSwapAt*>(context);
        if (++self->count == self->k && self->swap)
            self->swap();
        return 0;
    }
};

TEST(OperationRace, AFolderSwappedAtAnyFileCallOfARotateTouchesNothingOutside)
{
    std::vector<std::string> const selected = {"Brochure 1 C.qvt", "Proof:Brochure 2 K.qvt"};
    int steps = 0;
    std::map<std::string, std::string> done; // the pages after a whole run
    {
        CDecisionInput f;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        SelectFiles(f, selected);
        CQuestionDialogs dialogs;
        SSwapAt counting;
        PlatformSetFileFaultHook(&SSwapAt::Hook, &counting);
        bool const ran = RunOn(f, kRotate);
        PlatformSetFileFaultHook(nullptr, nullptr);
        ASSERT_TRUE(ran);
        steps = counting.count;
        done = JobPages(f, nullptr);
        ASSERT_EQ(done.at("Brochure 1 C.qvt").find("jobutf8 made"), done.at("Brochure 1 C.qvt").find("jobutf8"));
    }
    ASSERT_GT(steps, 8);
    for (bool subFolder : {true, false})
        for (int k = 1; k <= steps; ++k) {
            CDecisionInput f;
            f.Build();
            ASSERT_TRUE(f.Refresh());
            SelectFiles(f, selected);
            std::string const target = OperatorFolder(f);
            Snapshot const theirs = CFolderTree(target).Snapshot();
            std::map<std::string, std::string> const pages = JobPages(f, nullptr);
            SPlace const place = subFolder ? SubFolder(f) : JobFolder(f);
            SCOPED_TRACE(std::string(place.name) + " swapped at file call " + std::to_string(k) + " of " +
                         std::to_string(steps));
            CQuestionDialogs dialogs;
            SSwapAt swapping;
            swapping.k = k;
            swapping.swap = [&] { Swap(place, target); };
            PlatformSetFileFaultHook(&SSwapAt::Hook, &swapping);
            RunOn(f, kRotate);
            PlatformSetFileFaultHook(nullptr, nullptr);
            if (swapping.count < k)
                continue; // the run ended before
            EXPECT_EQ(CFolderTree(target).Snapshot(), theirs) << "the operator's folder was touched";
            ExpectWhole(pages, JobPages(f, &place), done);
            if (testing::Test::HasFailure())
                return;
        }
}

// ---- The record before every spare ---------------------------------------------------------------

// Counts the spares made under a folder (a create of a "~qvs" name).
struct SSpareCount {
    std::string under;
    int made = 0;
    static int Hook(void* context, SFileCall const& call)
    {
        auto* self = static_cast<SSpareCount*>(context);
        std::string const path = call.path != nullptr ? call.path : "";
        if (call.kind == kFileCallCreate && path.rfind(self->under, 0) == 0 && path.find("~qvs") != std::string::npos)
            ++self->made;
        return 0;
    }
};

TEST(OperationRecordFirst, ARecordThatCannotBeWrittenMakesNoSpareAndSaysWhy)
{
    std::string const records = CTransferRecovery::RecordsFolder();
    for (Run_Type run : {kRotate, kModifyRename}) {
        SCOPED_TRACE(run == kRotate ? "rotate" : "modify");
        CDecisionInput f;
        f.Build();
        ASSERT_TRUE(f.Refresh());
        // Modify's dialog script names the page-setup page's new name.
        if (run == kRotate)
            SelectFiles(f, {"Brochure 1 C.qvt", "Proof:Brochure 2 K.qvt"});
        else
            SelectFiles(f, {"Proof:Brochure 2 K.qvt"});
        Snapshot const before = f.Snapshot();
        // Others may write in the folder of records: no record is written there.
        fs::permissions(records, fs::perms::others_write, fs::perm_options::add);
        CQuestionDialogs dialogs;
        SSpareCount spares;
        spares.under = f.inputRoot;
        PlatformSetFileFaultHook(&SSpareCount::Hook, &spares);
        bool const done = RunOn(f, run);
        PlatformSetFileFaultHook(nullptr, nullptr);
        std::string const why = transfer_records::RecordRefusal();
        fs::permissions(records, fs::perms::others_write, fs::perm_options::remove);

        EXPECT_FALSE(done);
        EXPECT_EQ(spares.made, 0) << "a spare was made before its record";
        EXPECT_EQ(f.Snapshot(), before);
        if (run == kRotate) {
            EXPECT_FALSE(dialogs.Said("Fake final?")) << "the last question came before the record";
        }
        std::string const first = run == kRotate ? "Error in Creating Separation:" : "Error in Modifying Separation:";
        ASSERT_FALSE(dialogs.Texts().empty());
        EXPECT_EQ(dialogs.Texts().back(), why.empty() ? first : first + "\r  " + why);
    }
}

} // namespace
