// Data sets edited in working copies, for the four kinds at once: commits,
// set and entry creation and deletion, the questions, the refusals, the
// sets recorded on jobs, and a save that another workstation's change
// refuses.
#include "support/DataSetCore.h"

#include "database/DotGain.h"
#include "database/ToneCurve.h"
#include "foundation/Dialogs.h"
#include "inputs/RIPJob.h"
#include "measure/spectral/SpectralDataManager.h"
#include "support/DatabaseFakes.h"
#include "support/FilesTestSupport.h"
#include "support/TestKind.h"
#include "viewmodel/RoamFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using qvtest::CDataSetCore;

namespace {

// Reads a data set file from the store as raw bytes. A file that cannot be opened gives an empty
// vector, because the failed stream makes both iterators equal at once, so the tests read an empty
// result as nothing saved yet.
std::vector<char> FileBytes(char const* name)
{
    // The database object serves only to turn the bare file name into its full path in the user
    // folder.
    CDataBase db;
    std::ifstream in(PosixOf(db.MakeUsrPath(name)), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Everything the family cases do with one kind.
struct SKind {
    char const* name;
    char const* file;
    char const* askSetHook;
    char const* selectSetHook;
    char const* menuHook;
    char const* setQuestion;
    // With false this begins editing on a working copy. With true it ends editing by storing that
    // copy, and the result is false when the copy is refused.
    std::function<bool(CQuarryview&, bool)> commit;
    // Takes a zero-based set index. The last index, count - 1, is the placeholder, and selecting
    // it asks for a name and creates a set.
    std::function<void(CQuarryview&, int)> select;
    std::function<void(CQuarryview&)> remove;
    // Includes the placeholder, so the last real set sits at count - 2.
    std::function<int(CQuarryview&)> count;
    std::function<int(CQuarryview&)> selected;
    // False while a working copy is being edited, true once it is committed.
    std::function<bool(CQuarryview&)> storedInUse;
    std::function<std::string(CQuarryview&, int)> setName;
    // The ID, not the index, is what a job's settings are compared with.
    std::function<int(CQuarryview&, int)> setID;
    // An edit of the working copy, and whether a set shows it.
    std::function<void(CQuarryview&)> edit;
    // Looks at the set held in the given core's manager, not at the file. To test what was
    // written, pass a core that has just loaded, as the fixture's StoredHasEdit does.
    std::function<bool(CDataSetCore&, int)> storedHasEdit;
    // Looks at the working copy, so it is meaningful while the kind is in editing.
    std::function<bool(CQuarryview&)> workingHasEdit;
    // The ID the job records for this kind.
    std::function<int(SJobViewSettings const&)> jobID;
};

// The order matters: tests pick dot gain as Kinds()[2] and tone curve as Kinds()[3], and other
// tables are matched to these positions by index. Append new kinds at the end, or adjust those
// tables too.
std::vector<SKind> Kinds()
{
    // The edit values 0.25, 0.625, 0.75 and 0.375 are exact in binary, so a float written by an
    // edit can be compared with == even after widening to double.
    return {
        {"spectral data", kSpectralFile, "UIAskSpectralDataSetName", "UISelectSpectralDataSet",
         "UIUpdateSpectralDataSetMenu", "Are you sure you want to delete this SpectralData Set?",
         [](CQuarryview& c, bool v) { return c.CommitSpectralDataSet(v); },
         [](CQuarryview& c, int i) { c.SelectSpectralDataSet(i); }, [](CQuarryview& c) { c.DeleteSpectralDataSet(); },
         [](CQuarryview& c) { return c.SpectralDataManager()->NumberSpectralDataSets(); },
         [](CQuarryview& c) { return c.SpectralSelected(); }, [](CQuarryview& c) { return c.SpectralStoredInUse(); },
         [](CQuarryview& c, int i) { return std::string(c.SpectralDataManager()->GetSpectralDataSet(i)->Name()); },
         [](CQuarryview& c, int i) { return c.SpectralDataManager()->GetSpectralDataSet(i)->ID(); },
         [](CQuarryview& c) { c.SetSpectralDataValue(3, 0.25f); },
         [](CDataSetCore& c, int i) {
             // The value is read from the set's active colour, so the check depends on the same
             // colour being active in the stored set as in the edited one.
             CSpectralDataSet* s = c.SpectralDataManager()->GetSpectralDataSet(i);
             return s->GetSpectralDataData(s->ActiveColor())->SpectralValue(3) == 0.25;
         },
         [](CQuarryview& c) {
             CSpectralDataSet const& s = c.SpectralWorkingSet();
             return s.GetSpectralDataData(s.ActiveColor())->SpectralValue(3) == 0.25;
         },
         [](SJobViewSettings const& j) { return j.spectralDataSet; }},
        {"light source", kLightSourceFile, "UIAskLightSourceSetName", "UISelectLightSourceSet",
         "UIUpdateLightSourceSetMenu", "Are you sure you want to delete this Light Source Set?",
         [](CQuarryview& c, bool v) { return c.CommitLightSourceSet(v); },
         [](CQuarryview& c, int i) { c.SelectLightSourceSet(i); }, [](CQuarryview& c) { c.DeleteLightSourceSet(); },
         [](CQuarryview& c) { return c.LightSourceManager()->NumberSpectralDataSets(); },
         [](CQuarryview& c) { return c.LightSourceSelected(); },
         [](CQuarryview& c) { return c.LightSourceStoredInUse(); },
         [](CQuarryview& c, int i) { return std::string(c.LightSourceManager()->GetSpectralDataSet(i)->Name()); },
         [](CQuarryview& c, int i) { return c.LightSourceManager()->GetSpectralDataSet(i)->ID(); },
         [](CQuarryview& c) { c.SetLightSourceValue(5, 0.625f); },
         [](CDataSetCore& c, int i) {
             // Light sources are checked at entry 0, with no active colour involved.
             return c.LightSourceManager()->GetSpectralDataSet(i)->GetSpectralDataData(0)->SpectralValue(5) == 0.625;
         },
         [](CQuarryview& c) { return c.LightSourceWorkingSet().GetSpectralDataData(0)->SpectralValue(5) == 0.625; },
         [](SJobViewSettings const& j) { return j.lightSource; }},
        {"dot gain", kDotGainFile, "UIAskDotGainSetName", "UISelectDotGainSet", "UIUpdateDotGainSetMenu",
         "Are you sure you want to delete this DotGain Set?",
         [](CQuarryview& c, bool v) { return c.CommitDotGainSet(v); },
         [](CQuarryview& c, int i) { c.SelectDotGainSet(i); }, [](CQuarryview& c) { c.DeleteDotGainSet(); },
         [](CQuarryview& c) { return c.DotGainManager()->NumberDotGains(); },
         [](CQuarryview& c) { return c.DotGainSelected(); }, [](CQuarryview& c) { return c.DotGainStoredInUse(); },
         [](CQuarryview& c, int i) { return std::string(c.DotGainManager()->GetDotGain(i)->Name()); },
         [](CQuarryview& c, int i) { return c.DotGainManager()->GetDotGain(i)->ID(); },
         [](CQuarryview& c) { c.SetDotGainValues(0.75f, 0.375f, 0); },
         [](CDataSetCore& c, int i) { return c.DotGainManager()->GetDotGain(i)->GetColor(0).Exposure() == 0.375f; },
         [](CQuarryview& c) { return c.DotGainWorkingSet().GetColor(0).Exposure() == 0.375f; },
         [](SJobViewSettings const& j) { return j.dotGainSet; }},
        {"tone curve", kToneCurveFile, "UIAskToneCurveSetName", "UISelectToneCurveSet", "UIUpdateToneCurveSetMenu",
         "Are you sure you want to delete this ToneCurve Set?",
         [](CQuarryview& c, bool v) { return c.CommitToneCurveSet(v); },
         [](CQuarryview& c, int i) { c.SelectToneCurveSet(i); }, [](CQuarryview& c) { c.DeleteToneCurveSet(); },
         [](CQuarryview& c) { return c.ToneCurveManager()->NumberToneCurves(); },
         [](CQuarryview& c) { return c.ToneCurveSelected(); }, [](CQuarryview& c) { return c.ToneCurveStoredInUse(); },
         [](CQuarryview& c, int i) { return std::string(c.ToneCurveManager()->GetToneCurve(i)->Name()); },
         [](CQuarryview& c, int i) { return c.ToneCurveManager()->GetToneCurve(i)->ID(); },
         [](CQuarryview& c) { c.EditToneCurvePoint(1, 80.0f, false); },
         [](CDataSetCore& c, int i) {
             // Point 1 is the end of the default curve. The edit gives it the value 80, and the
             // stored check also requires that its position is still 100, so a point that was
             // moved as well would fail.
             float l = 0, v = 0;
             c.ToneCurveManager()->GetToneCurve(i)->GetCurve(0).GetPoint(1, &l, &v);
             return l == 100.0f && v == 80.0f;
         },
         [](CQuarryview& c) {
             float l = 0, v = 0;
             c.ToneCurveWorkingSet().GetCurve(0).GetPoint(1, &l, &v);
             return v == 80.0f;
         },
         [](SJobViewSettings const& j) { return j.toneCurveSet; }},
    };
}

// Holds one core on a store that starts empty. Tests that loop over kinds call Rebuild again for
// each pass, so the sets, jobs and dialogs of one kind cannot influence the next.
class DataSetFamily : public testing::Test {
protected:
    void SetUp() override { Rebuild(); }

    void Rebuild()
    {
        // The old core is destroyed before the files are wiped. In the other order it would still
        // be alive while its store vanished.
        core.reset();
        qvtest::WipeDataSetFiles();
        core = std::make_unique<CDataSetCore>();
        core->LoadManagers();
    }

    // A new core on the store as it is (the program started again).
    void Reopen()
    {
        // Without this reset the new core would be built while the old one still existed, since an
        // assignment releases the old object only after make_unique has returned. The files are
        // left as they are, unlike in Rebuild.
        core.reset();
        core = std::make_unique<CDataSetCore>();
        core->LoadManagers();
    }

    // A new set named name after the selected one, through the placeholder.
    void Create(SKind const& k, char const* name)
    {
        // The answer has to be scripted before the select, because selecting the placeholder asks
        // for the name at once. With a count of 2 the placeholder is index 1; after the call the
        // new set is the selected one.
        core->Script(k.askSetHook, qvtest::Confirmed(name));
        k.select(*core, k.count(*core) - 1);
    }

    // A manager reading the kind's list from the store as it now is.
    bool StoredHasEdit(SKind const& k, int index)
    {
        // A second core with its own managers sees only what was saved, so an edit that lives in
        // the memory of the fixture's core cannot make this true.
        CDataSetCore fresh;
        fresh.LoadManagers();
        return k.storedHasEdit(fresh, index);
    }

    std::unique_ptr<CDataSetCore> core;
};

TEST_F(DataSetFamily, CommittingWhileNotEditingDoesNothingAndBeginningTwiceCopiesOnce)
{
    for (SKind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Rebuild();
        core->ClearCalls();
        // Nothing is being edited yet, so ending the edit succeeds with no hook called and no file
        // written.
        EXPECT_TRUE(k.commit(*core, true));
        // The streamed message is evaluated only when the check fails, and then there is at least
        // one call, so taking element 0 is valid.
        EXPECT_TRUE(core->Calls().empty()) << core->Calls()[0].name;
        EXPECT_TRUE(FileBytes(k.file).empty()) << "nothing saved";

        EXPECT_TRUE(k.commit(*core, false));
        EXPECT_FALSE(k.storedInUse(*core));
        k.edit(*core);
        ASSERT_TRUE(k.workingHasEdit(*core));
        // The kind is already in editing here. A begin that copied the stored set again would wipe
        // out the edit just made, which the next check would show.
        EXPECT_TRUE(k.commit(*core, false));
        EXPECT_TRUE(k.workingHasEdit(*core)) << "a second begin does not copy the stored set again";
        // This asks the manager in memory, not the file: even there the stored set must stay as it
        // was until a commit.
        EXPECT_FALSE(k.storedHasEdit(*core, 0)) << "edits reach only the working copy";
    }
}

TEST_F(DataSetFamily, ACommitSavesTheManagerAndRecordsTheSetOnTheSelectedJobs)
{
    for (SKind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Rebuild();
        Create(k, "Press 4");
        int const index = k.selected(*core);
        ASSERT_EQ(k.setName(*core, index), "Press 4");
        // Taken before editing starts, to be compared with what the commit records on the job.
        int const id = k.setID(*core, index);

        auto* jobs = new CTestJobManager();
        jobs->SetContext(core->DataBase(), nullptr, nullptr, nullptr, nullptr, kSortByJobNumber);
        core->SetJobManagerForTest(jobs);
        qvtest::AddRoamJob(*jobs, 1, {qvtest::RoamPageOf({"a"})});
        // The second job is deselected, so the commit should reach the job at index 0 and leave
        // the one at index 1 alone.
        qvtest::AddRoamJob(*jobs, 2, {qvtest::RoamPageOf({"b"})})->Deselect();
        // The whole settings value is kept, so a change to the field of another kind would be
        // noticed as well.
        SJobViewSettings const before = jobs->GetJob(1)->ViewSettings();

        ASSERT_TRUE(k.commit(*core, false));
        k.edit(*core);
        // Between begin and commit the store must not contain the edit; the same check after the
        // commit must find it.
        EXPECT_FALSE(StoredHasEdit(k, index));
        ASSERT_TRUE(k.commit(*core, true));
        EXPECT_TRUE(k.storedInUse(*core));
        EXPECT_TRUE(StoredHasEdit(k, index)) << "written to the store";
        EXPECT_EQ(k.jobID(jobs->GetJob(0)->ViewSettings()), id);
        EXPECT_EQ(jobs->GetJob(1)->ViewSettings(), before) << "an unselected job keeps its sets";
    }
}

TEST_F(DataSetFamily, ThePlaceholderAsksANameAndACancelKeepsEverything)
{
    for (SKind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Rebuild();
        // Taken while only the sets of an empty store are there. After one creation this old count
        // is also the index of the last item.
        int const count = k.count(*core);
        core->ClearCalls();
        k.select(*core, count - 1); // unscripted: cancelled
        EXPECT_EQ(k.count(*core), count);
        EXPECT_EQ(k.selected(*core), 0);
        ASSERT_EQ(core->CallsOf(k.askSetHook).size(), 1u);
        EXPECT_EQ(core->CallsOf(k.askSetHook)[0].args[0], "") << "the name buffer starts empty";
        ASSERT_EQ(core->CallsOf(k.selectSetHook).size(), 1u);
        EXPECT_EQ(core->CallsOf(k.selectSetHook)[0].args[0], "0") << "the menu shows the current set again";
        EXPECT_TRUE(FileBytes(k.file).empty());

        // The selected set is still applied: recorded on the selected jobs.
        auto* jobs = new CTestJobManager();
        core->SetJobManagerForTest(jobs);
        qvtest::AddRoamJob(*jobs, 3, {qvtest::RoamPageOf({"c"})});
        // Still no scripted name, so this is a second cancel, now with a selected job present to
        // receive the ID of set 0.
        k.select(*core, count - 1);
        EXPECT_EQ(k.jobID(jobs->GetJob(0)->ViewSettings()), k.setID(*core, 0));

        Create(k, "Coated");
        EXPECT_EQ(k.count(*core), count + 1);
        // The new set goes directly after the selected set 0, not at the end of the list, so it
        // gets index 1 even for a kind with more sets.
        EXPECT_EQ(k.selected(*core), 1);
        EXPECT_EQ(k.setName(*core, 1), "Coated");
        // With 2 items before, there are now 3: set 0, the new set at 1 and the placeholder at 2,
        // which is the old count.
        EXPECT_EQ(k.setName(*core, count), TranslateMessage("<New...>")) << "the placeholder stays last";
        ASSERT_FALSE(core->CallsOf(k.menuHook).empty());
        // The second argument of the menu hook is the index of the set to show as selected.
        EXPECT_EQ(core->CallsOf(k.menuHook).back().args[1], "1");
        EXPECT_FALSE(FileBytes(k.file).empty()) << "the new set is saved";
    }
}

TEST_F(DataSetFamily, SetZeroAndThePlaceholderAreNeverDeletedAndOtherSetsOnlyAfterAYes)
{
    for (SKind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Rebuild();
        int const count = k.count(*core);
        // Set 0 is selected after a rebuild, so this tries to delete it. The empty dialog list
        // shows that it is turned down before a question is asked.
        k.remove(*core);
        EXPECT_EQ(k.count(*core), count);
        EXPECT_TRUE(core->Dialogs().Texts().empty()) << "set 0: nothing asked";

        Create(k, "Uncoated");
        // Forgets texts from the creation, so the list checked next holds just the deletion
        // question.
        core->Dialogs().Clear();
        k.remove(*core); // no answer queued: no
        EXPECT_EQ(core->Dialogs().Texts(), std::vector<std::string>{k.setQuestion});
        EXPECT_EQ(k.count(*core), count + 1);
        EXPECT_EQ(k.selected(*core), 1);

        // Without any yes/no dialog every question counts as no.
        CYesNoDialogImp* const installed = gYesNoDialogImp;
        gYesNoDialogImp = nullptr;
        k.remove(*core);
        gYesNoDialogImp = installed;
        EXPECT_EQ(k.count(*core), count + 1);

        core->Dialogs().QueueAnswer(true);
        k.remove(*core);
        EXPECT_EQ(k.count(*core), count);
        EXPECT_EQ(k.selected(*core), 0) << "deleting makes set 0 selected";
        // Counts the sets through a core that has just loaded, so a deletion made only in memory
        // would be caught.
        CDataSetCore fresh;
        fresh.LoadManagers();
        EXPECT_EQ(k.count(fresh), count) << "the deletion is saved";
    }
}

TEST_F(DataSetFamily, ASaveRefusedByAnotherWorkstationKeepsTheKindInEditing)
{
    for (SKind const& k : Kinds()) {
        SCOPED_TRACE(k.name);
        Rebuild();
        Create(k, "First");
        // Each new set follows the selected one, so First lands at index 1 and Second at index 2.
        Create(k, "Second");
        ASSERT_EQ(k.selected(*core), 2);
        ASSERT_TRUE(k.commit(*core, false));
        k.edit(*core);

        // Another workstation deletes both new sets and saves.
        {
            // Works on the same store while the fixture's core keeps its older list and its
            // unsaved edit. The inner scope ends this core before the commit is tried.
            CDataSetCore other;
            other.LoadManagers();
            // One yes for each of the two deletions below.
            other.Dialogs().QueueAnswer(true);
            other.Dialogs().QueueAnswer(true);
            // Index 2 goes first so that index 1 still names First afterwards. The second select
            // is needed because a deletion makes set 0 the selected one.
            k.select(other, 2);
            k.remove(other);
            k.select(other, 1);
            k.remove(other);
        }
        core->ClearCalls();
        core->Dialogs().Clear();
        EXPECT_FALSE(k.commit(*core, true));
        EXPECT_FALSE(k.storedInUse(*core)) << "still editing";
        EXPECT_TRUE(k.workingHasEdit(*core)) << "the copy keeps the user's edits";
        // Read after the refused commit, since that commit reloads the list and the count may have
        // shrunk.
        int const count = k.count(*core);
        // Within the reloaded list (the light sources keep their built-ins).
        int const expected = std::min(2, count - 2);
        EXPECT_EQ(k.selected(*core), expected);
        ASSERT_FALSE(core->CallsOf(k.menuHook).empty());
        EXPECT_EQ(core->CallsOf(k.menuHook).back().args[1], std::to_string(expected));
        EXPECT_EQ(core->Dialogs().Texts().size(), 1u) << "the store said why";
    }
}

TEST_F(DataSetFamily, AnInvalidToneCurveBlocksEveryOperationThatCommitsFirst)
{
    Create(Kinds()[3], "Proof");
    ASSERT_TRUE(core->CommitToneCurveSet(false));
    // Raising the first point to 60 keeps the curve valid, as the end point is still at 100. Only
    // the next edit breaks it, since 20 lies below 60.
    core->EditToneCurvePoint(0, 60.0f, false); // (0, 60) then (100, 100)
    core->EditToneCurvePoint(1, 20.0f, false); // falls: invalid
    // Includes Proof and the placeholder, so count - 1 is the item that asks for a new set.
    int const count = core->ToneCurveManager()->NumberToneCurves();
    // The display state is remembered because the toggle must not change it when the commit is
    // refused.
    int const display = core->StatusManager()->ToneCurve;

    // One operation, with the hook that must put its menu back on the old item after the refusal,
    // and the index expected there.
    struct SOp {
        char const* what;
        std::function<void()> run;
        char const* reselectHook; // null: none
        char const* reselected;
    };
    // Proof is set 1, so the set menus return to "1"; curve 0 is active, so the curve menu returns
    // to "0". The lambdas hold references to core and count and must not outlive this test.
    std::vector<SOp> const ops = {
        {"select set", [&] { core->SelectToneCurveSet(0); }, "UISelectToneCurveSet", "1"},
        {"new set", [&] { core->SelectToneCurveSet(count - 1); }, "UISelectToneCurveSet", "1"},
        {"delete set", [&] { core->DeleteToneCurveSet(); }, "UISelectToneCurveSet", "1"},
        {"select curve", [&] { core->SelectToneCurveColor(1); }, "UISelectToneCurveColor", "0"},
        {"delete curve", [&] { core->DeleteToneCurveColor(); }, nullptr, nullptr},
        {"display toggle", [&] { core->ToggleToneCurve(); }, nullptr, nullptr},
        {"hide window", [&] { core->ShowToneCurveView(false); }, nullptr, nullptr},
        {"commit", [&] { EXPECT_FALSE(core->CommitToneCurveSet(true)); }, nullptr, nullptr},
    };
    // The operations run one after another on the same core without a rebuild. This works because
    // each must leave the invalid edit, the selection and the count as it found them, which the
    // checks below confirm.
    for (SOp const& op : ops) {
        SCOPED_TRACE(op.what);
        core->ClearCalls();
        core->Dialogs().Clear();
        op.run();
        // Exactly one warning per operation: a second commit attempt inside the same operation
        // would add another text.
        EXPECT_EQ(core->Dialogs().Texts(), std::vector<std::string>{"Tone Curve Values must be monotonically increasing."});
        EXPECT_FALSE(core->ToneCurveStoredInUse());
        EXPECT_EQ(core->ToneCurveSelected(), 1);
        EXPECT_EQ(core->ToneCurveManager()->NumberToneCurves(), count);
        EXPECT_EQ(core->StatusManager()->ToneCurve, display);
        // Matters for the new set case: the commit comes before the question, so no name is asked
        // when the curve is invalid.
        EXPECT_TRUE(core->CallsOf("UIAskToneCurveSetName").empty());
        if (op.reselectHook) {
            ASSERT_EQ(core->CallsOf(op.reselectHook).size(), 1u);
            EXPECT_EQ(core->CallsOf(op.reselectHook)[0].args[0], op.reselected);
        }
    }
}

// ---- Entries ------------------------------------------------------------------------------------

struct SEntryKind {
    char const* name;
    char const* file;
    char const* askHook;
    std::function<void(CDataSetCore&)> fill; // set 1 filled to 32 entries, saved
    // Counts the entries of set 1, the one that fill works on, with the placeholder entry
    // included.
    std::function<int(CQuarryview&)> entries;
    std::function<void(CQuarryview&, int)> select;
};

// The order is spectral data 0, dot gain 1, tone curve 2. Tests use these numbers directly.
std::vector<SEntryKind> EntryKinds()
{
    return {
        {"spectral data", kSpectralFile, "UIAskSpectralDataColorName",
         [](CDataSetCore& c) {
             // Grows a copy and then replaces the stored set in one step, which avoids the name
             // question of the normal way through the placeholder.
             CSpectralDataSet copy = *c.SpectralDataManager()->GetSpectralDataSet(1);
             CSpectralDataData ink;
             // Starts at the present size, so a set of 7 entries gets 25 more. The insert position
             // is worked out anew each time, because the last index moves with the growing set.
             for (int i = copy.NumberColors(); i < 32; ++i) {
                 ink.SetColorName(("Spot " + std::to_string(i)).c_str());
                 // A failed ASSERT leaves only this lambda, not the test that called it, so the
                 // caller checks the resulting count itself.
                 ASSERT_TRUE(copy.InsertSpectralDataData(copy.NumberColors() - 1, &ink));
             }
             c.SpectralDataManager()->ReplaceSpectralDataSet(1, &copy);
             ASSERT_TRUE(c.SpectralDataManager()->SaveAll());
         },
         [](CQuarryview& c) { return c.SpectralDataManager()->GetSpectralDataSet(1)->NumberColors(); },
         [](CQuarryview& c, int i) { c.SelectSpectralDataColor(i); }},
        {"dot gain", kDotGainFile, "UIAskDotGainColorName",
         [](CDataSetCore& c) {
             CDotGainSet copy = *c.DotGainManager()->GetDotGain(1);
             CDotGainData entry;
             for (int i = copy.NumberColors(); i < 32; ++i)
                 ASSERT_TRUE(copy.InsertColor(copy.NumberColors() - 1, entry));
             c.DotGainManager()->ReplaceDotGain(1, copy);
             ASSERT_TRUE(c.DotGainManager()->Save());
         },
         [](CQuarryview& c) { return c.DotGainManager()->GetDotGain(1)->NumberColors(); },
         [](CQuarryview& c, int i) { c.SelectDotGainColor(i); }},
        {"tone curve", kToneCurveFile, "UIAskToneCurveColorName",
         [](CDataSetCore& c) {
             CToneCurveSet copy = *c.ToneCurveManager()->GetToneCurve(1);
             CToneCurveData curve;
             for (int i = copy.NumberCurves(); i < 32; ++i)
                 ASSERT_TRUE(copy.InsertCurve(copy.NumberCurves() - 1, curve));
             c.ToneCurveManager()->ReplaceToneCurve(1, copy);
             ASSERT_TRUE(c.ToneCurveManager()->Save());
         },
         [](CQuarryview& c) { return c.ToneCurveManager()->GetToneCurve(1)->NumberCurves(); },
         [](CQuarryview& c, int i) { c.SelectToneCurveColor(i); }},
    };
}

TEST_F(DataSetFamily, AFullSetRefusesANewEntryWithAWarningAndWritesNothing)
{
    std::vector<SKind> const kinds = Kinds();
    // Translates a position in EntryKinds into one in Kinds: dot gain is 1 there but 2 here,
    // because the light sources stand between.
    int const setKind[] = {0, 2, 3};
    std::vector<SEntryKind> const entryKinds = EntryKinds();
    for (size_t e = 0; e < entryKinds.size(); ++e) {
        SEntryKind const& k = entryKinds[e];
        SCOPED_TRACE(k.name);
        Rebuild();
        Create(kinds[size_t(setKind[e])], "Full");
        k.fill(*core);
        // Stops the test here if fill gave up early; otherwise the refusal below would be tried on
        // a set that is not full.
        ASSERT_EQ(k.entries(*core), 32);
        // Taken after fill has saved, so the comparison at the end is with the full set and not
        // with an empty file.
        std::vector<char> const before = FileBytes(k.file);
        core->ClearCalls();
        core->Dialogs().Clear();
        // A confirmed name is ready on purpose: if the question were asked after all, it would not
        // count as a cancel, and an attempt to add the entry would follow.
        core->Script(k.askHook, qvtest::Confirmed("Thirty-third"));
        // Of 32 entries the last, index 31, is the placeholder, so this asks for a 33rd.
        k.select(*core, 31);
        EXPECT_EQ(core->Dialogs().Texts(), std::vector<std::string>{"A set holds at most 32 colours."});
        EXPECT_TRUE(core->CallsOf(k.askHook).empty()) << "no name is asked for an entry that cannot be made";
        EXPECT_EQ(k.entries(*core), 32);
        EXPECT_EQ(FileBytes(k.file), before);
    }
}

TEST_F(DataSetFamily, NewEntriesOfEveryKindAreSavedAtOnce)
{
    struct SCase {
        // Position in EntryKinds, not in Kinds.
        int kind;
        std::function<std::string(CQuarryview&)> nameAt2;
    };
    std::vector<SEntryKind> const entryKinds = EntryKinds();
    // The new entry is looked up at index 2 for spectral data, behind the paper and Default, and
    // at index 1 for the other two, behind entry 0.
    std::vector<SCase> const cases = {
        {0, [](CQuarryview& c) { return std::string(c.SpectralDataManager()->GetSpectralDataSet(0)->GetSpectralDataData(2)->ColorName()); }},
        {1, [](CQuarryview& c) { return std::string(c.DotGainManager()->GetDotGain(0)->GetColor(1).ColorName()); }},
        {2, [](CQuarryview& c) { return std::string(c.ToneCurveManager()->GetToneCurve(0)->GetCurve(1).ColorName()); }},
    };
    for (SCase const& t : cases) {
        SEntryKind const& k = entryKinds[size_t(t.kind)];
        SCOPED_TRACE(k.name);
        Rebuild();
        // This reference ends with the core that Reopen destroys, so the check after it goes
        // through core again.
        CQuarryview& c = *core;
        // Becomes the index of the placeholder entry in set 0, one less than the entry count,
        // which includes it.
        int last = 0;
        if (t.kind == 0)
            last = c.SpectralDataManager()->GetSpectralDataSet(0)->NumberColors() - 1;
        else if (t.kind == 1)
            last = c.DotGainManager()->GetDotGain(0)->NumberColors() - 1;
        else
            last = c.ToneCurveManager()->GetToneCurve(0)->NumberCurves() - 1;
        core->Script(k.askHook, qvtest::Confirmed("Pantone 871"));
        k.select(*core, last);
        // Spectral: after "Default" even with the paper active; the others
        // after the active entry 0.
        EXPECT_EQ(t.nameAt2(*core), "Pantone 871");
        // Quitting now: a rebuilt core reads the entry from the store.
        Reopen();
        EXPECT_EQ(t.nameAt2(*core), "Pantone 871");
    }
}

TEST_F(DataSetFamily, CommandsPassItemMinusOneAndTheEditBoxBeginsEditingWhenTicked)
{
    Create(Kinds()[2], "Plates");
    ASSERT_EQ(core->DotGainSelected(), 1);
    // Menu items count from 1 and sets from 0, hence item 1 for set 0 and item 2 for set 1,
    // Plates.
    EXPECT_TRUE(core->HandleDataSetCommand(6010, 1)); // item 1: set 0
    EXPECT_EQ(core->DotGainSelected(), 0);
    EXPECT_TRUE(core->HandleDataSetCommand(6010, 2));
    EXPECT_EQ(core->DotGainSelected(), 1);
    EXPECT_TRUE(core->HandleDataSetCommand(6063, 1)); // ticked
    EXPECT_FALSE(core->DotGainStoredInUse());
    // Sliders: laser dot position x 4 / maximum, exposure position / maximum.
    EXPECT_TRUE(core->HandleDataSetCommand(6061, 30, 120));
    EXPECT_TRUE(core->HandleDataSetCommand(6062, 45, 180));
    EXPECT_TRUE(core->HandleDataSetCommand(6064, 2)); // item 2: negative sense
    // Refers to the entry in the working copy, so it is used only until the box is unticked. After
    // that the value is read from the manager's set 1.
    CDotGainData const& entry = core->DotGainWorkingSet().GetColor(0);
    // Position 30 of 120 gives 30 x 4 / 120 = 1.0.
    EXPECT_EQ(entry.LaserDot(), 1.0f);
    // Position 45 of 180 gives 45 / 180 = 0.25, with no factor of 4.
    EXPECT_EQ(entry.Exposure(), 0.25f);
    EXPECT_FALSE(entry.DotSense());
    EXPECT_TRUE(core->HandleDataSetCommand(6063, 0)); // unticked: committed
    EXPECT_TRUE(core->DotGainStoredInUse());
    EXPECT_EQ(core->DotGainManager()->GetDotGain(1)->GetColor(0).Exposure(), 0.25f);

    Create(Kinds()[3], "Film");
    EXPECT_TRUE(core->HandleDataSetCommand(6663, 1));
    EXPECT_TRUE(core->HandleDataSetCommand(6661, 2)); // item 2: 255
    EXPECT_EQ(core->ToneCurveWorkingSet().GetCurve(0).Units(), 255);
    EXPECT_TRUE(core->HandleDataSetCommand(66201, 200)); // value field of row 1
    float l = 0, v = 0;
    core->ToneCurveWorkingSet().GetCurve(0).GetPoint(1, &l, &v);
    // Changing the units from 100 to 255 has carried the position of the end point along, from 100
    // to 255. The value 200 was entered after the change and is kept as typed.
    EXPECT_EQ(l, 255.0f);
    EXPECT_EQ(v, 200.0f);
    // An ID that belongs to no data set control is reported as not handled.
    EXPECT_FALSE(core->HandleDataSetCommand(4242, 1));
}

TEST_F(DataSetFamily, HidingTheWindowWhileEditingCommits)
{
    // In the order of Kinds(), because the loop takes both by the same index.
    std::vector<std::function<void(CQuarryview&)>> const hide = {
        [](CQuarryview& c) { c.ShowSpectralDataView(false); },
        [](CQuarryview& c) { c.ShowLightSourceView(false); },
        [](CQuarryview& c) { c.ShowDotGainView(false); },
        [](CQuarryview& c) { c.ShowToneCurveView(false); },
    };
    std::vector<SKind> const kinds = Kinds();
    for (size_t i = 0; i < kinds.size(); ++i) {
        SKind const& k = kinds[i];
        SCOPED_TRACE(k.name);
        Rebuild();
        Create(k, "Hidden");
        ASSERT_TRUE(k.commit(*core, false));
        k.edit(*core);
        // No commit is called here; hiding the window has to store the edit by itself, and the
        // check on a fresh core looks for it in set 1, the one created above.
        hide[i](*core);
        EXPECT_TRUE(k.storedInUse(*core));
        EXPECT_TRUE(StoredHasEdit(k, 1));
    }
}

TEST_F(DataSetFamily, FixedEntriesAndThePlaceholderEntryAreNeverDeleted)
{
    struct SCase {
        char const* what;
        int kind; // into EntryKinds
        int active;
        bool deletable;
        char const* question;
    };
    // The default spectral set has the paper at 0, Default at 1, inks from 2 and the placeholder
    // at 6. Dot gain and tone curves have one fixed entry, 0, so index 1 is the Extra entry added
    // below.
    std::vector<SCase> const cases = {
        {"spectral paper", 0, 0, false, nullptr},
        {"spectral Default", 0, 1, false, nullptr},
        {"spectral ink", 0, 2, true, "Are you sure you want to delete this SpectralData Color?"},
        {"spectral placeholder", 0, 6, false, nullptr},
        {"dot gain entry 0", 1, 0, false, nullptr},
        {"dot gain entry", 1, 1, true, "Are you sure you want to delete this DotGain Color?"},
        {"tone curve 0", 2, 0, false, nullptr},
        {"tone curve", 2, 1, true, "Are you sure you want to delete this ToneCurve Color?"},
    };
    std::vector<SEntryKind> const entryKinds = EntryKinds();
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        Rebuild();
        SEntryKind const& k = entryKinds[size_t(c.kind)];
        // Dot gain and tone curves: one entry more than the defaults.
        if (c.kind != 0) {
            int const last = c.kind == 1 ? core->DotGainManager()->GetDotGain(0)->NumberColors() - 1
                                         : core->ToneCurveManager()->GetToneCurve(0)->NumberCurves() - 1;
            core->Script(k.askHook, qvtest::Confirmed("Extra"));
            k.select(*core, last);
        }
        if (c.active == 6) // the placeholder cannot be selected: made active directly
            core->SpectralDataManager()->GetSpectralDataSet(0)->SetActiveColor(c.active);
        else
            k.select(*core, c.active);
        // Captures by reference, so each call counts the entries as they are then, before and
        // after the deletion alike.
        auto entries = [&] {
            return c.kind == 0   ? core->SpectralDataManager()->GetSpectralDataSet(0)->NumberColors()
                   : c.kind == 1 ? core->DotGainManager()->GetDotGain(0)->NumberColors()
                                 : core->ToneCurveManager()->GetToneCurve(0)->NumberCurves();
        };
        // Counted after Extra was added, so a successful deletion gives exactly one less.
        int const before = entries();
        core->Dialogs().Clear();
        // A yes is ready in each case, also where nothing may be deleted. An entry that survives
        // was therefore protected by its position and not by a missing answer.
        core->Dialogs().QueueAnswer(true);
        if (c.kind == 0)
            core->DeleteSpectralDataColor();
        else if (c.kind == 1)
            core->DeleteDotGainColor();
        else
            core->DeleteToneCurveColor();
        // No question in the table means an empty list: a fixed entry must be turned down without
        // asking.
        std::vector<std::string> const asked =
            c.question ? std::vector<std::string>{c.question} : std::vector<std::string>{};
        EXPECT_EQ(core->Dialogs().Texts(), asked);
        EXPECT_EQ(entries(), c.deletable ? before - 1 : before);
        if (c.deletable) {
            // The count comes from a newly loaded core, which shows that the deletion was written
            // to the store without a separate save.
            CDataSetCore fresh;
            fresh.LoadManagers();
            int const stored = c.kind == 0   ? fresh.SpectralDataManager()->GetSpectralDataSet(0)->NumberColors()
                               : c.kind == 1 ? fresh.DotGainManager()->GetDotGain(0)->NumberColors()
                                             : fresh.ToneCurveManager()->GetToneCurve(0)->NumberCurves();
            EXPECT_EQ(stored, before - 1) << "saved";
        }
    }
}

} // namespace
