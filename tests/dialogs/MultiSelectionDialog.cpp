// The multi-selection dialog over a job list of mixed page geometries: which
// jobs are offered and where, the current job fixed at the top of the right
// list, the two lists' selections, moving jobs, and the selection calls on OK.
#include "dialogs/MultiSelectionDialog.h"

#include "ModalDialogFixture.h"

#include "inputs/PageOperation.h"
#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <tuple>
#include <vector>

namespace {

// Records the core's selection calls.
class CSelectRecorder : public CCoreHelper {
public:
    void Progress(bool, int, int) override {}
    bool RunOperateDialog(SOperationDetails*) override { return false; }
    void SelectJob(int index, bool extend, bool last) override { calls.emplace_back(index, extend, last); }

    std::vector<std::tuple<int, bool, bool>> calls;
};

class MultiSelectionTest : public CModalDialogFixture {
protected:
    void SetUp() override
    {
        CModalDialogFixture::SetUp();
        // name, width, height, resolution, selected
        struct {
            char const* name;
            int width;
            int height;
            double dpi;
            bool selected;
        } const jobs[] = {
            {"Current", 100, 200, 2400, true},  // 0
            {"Same A", 100, 200, 2400, false},  // 1
            {"Wider", 120, 200, 2400, true},    // 2: size
            {"Same B", 100, 200, 2400, true},   // 3
            {"Coarser", 100, 200, 1200, false}, // 4: resolution
            {"Turned", 200, 100, 2400, false},  // 5: orientation
            {"Same C", 100, 200, 2400, false},  // 6
        };
        for (auto const& j : jobs) {
            CRIPPage page = qvtest::MakePage(1, 1, j.width, j.height);
            page.SetXResolution(j.dpi);
            page.SetYResolution(j.dpi);
            CRIPJob job = qvtest::MakeJob(m_Jobs.GetJobCount() + 1, j.name, 0, {page});
            if (j.selected)
                job.Select();
            else
                job.Deselect();
            ASSERT_TRUE(m_Jobs.InsertJob(m_Jobs.GetJobCount(), job));
        }
    }

    CMultiSelectionDialog* OpenAt(int current)
    {
        auto* dialog = Open<CMultiSelectionDialog>(CMultiSelectionDialog::kLayoutID);
        if (dialog != nullptr) {
            dialog->SetJobManager(&m_Jobs, current);
            dialog->FillLists();
        }
        return dialog;
    }
    static std::vector<int> Jobs(CMultiSelectionTable* list)
    {
        std::vector<int> out;
        for (int row = 1; row <= list->CountRows(); ++row)
            out.push_back(list->RowJob(row));
        return out;
    }
    static void Select(CMultiSelectionTable* list, std::vector<int> const& rows)
    {
        list->UnselectAllCells();
        for (int row : rows)
            list->SelectCell({row, 1});
    }
    std::vector<bool> Selected()
    {
        std::vector<bool> out;
        for (int i = 0; i < m_Jobs.GetJobCount(); ++i)
            out.push_back(m_Jobs.GetJob(i)->Selected());
        return out;
    }

    CTestJobManager m_Jobs;
};

TEST_F(MultiSelectionTest, OnlyJobsOfTheCurrentGeometryAreOfferedTheCurrentFirstOnTheRight)
{
    auto* dialog = OpenAt(0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Jobs(dialog->RightList()), (std::vector<int>{0, 3}));
    EXPECT_EQ(Jobs(dialog->LeftList()), (std::vector<int>{1, 6}));
    EXPECT_FALSE(Enabled(4));
    EXPECT_FALSE(Enabled(5));

    // Another current job: it leads the right list whether it is selected or not.
    OpenAt(6);
    auto* other = static_cast<CMultiSelectionDialog*>(m_Window.get());
    EXPECT_EQ(Jobs(other->RightList()), (std::vector<int>{6, 0, 3}));
    EXPECT_EQ(Jobs(other->LeftList()), (std::vector<int>{1}));
}

TEST_F(MultiSelectionTest, TheCurrentJobCannotMoveAndTheListsShareNoSelection)
{
    auto* dialog = OpenAt(0);
    ASSERT_NE(dialog, nullptr);
    Select(dialog->RightList(), {1});
    EXPECT_FALSE(Enabled(5));
    Select(dialog->RightList(), {2});
    EXPECT_TRUE(Enabled(5));
    EXPECT_FALSE(Enabled(4));

    Select(dialog->LeftList(), {2});
    EXPECT_TRUE(dialog->RightList()->SelectedRows().empty());
    EXPECT_TRUE(Enabled(4));
    EXPECT_FALSE(Enabled(5));

    Select(dialog->RightList(), {1, 2});
    EXPECT_TRUE(dialog->LeftList()->SelectedRows().empty());
    EXPECT_FALSE(Enabled(5)); // the first selected row is the current job's
    // Moving left takes the other job and leaves the current one.
    dialog->ListenToMessage(CMultiSelectionDialog::msg_MoveLeft, nullptr);
    EXPECT_EQ(Jobs(dialog->RightList()), (std::vector<int>{0}));
    EXPECT_EQ(Jobs(dialog->LeftList()), (std::vector<int>{1, 6, 3}));
}

TEST_F(MultiSelectionTest, MovesFlagTheJobsAndOKSelectsThemInOrder)
{
    auto* dialog = OpenAt(0);
    ASSERT_NE(dialog, nullptr);
    std::vector<bool> const before = Selected();
    Select(dialog->LeftList(), {1, 2});
    ASSERT_TRUE(fw::PressControl(dialog, 4));
    EXPECT_EQ(Jobs(dialog->RightList()), (std::vector<int>{0, 3, 1, 6}));
    EXPECT_TRUE(Jobs(dialog->LeftList()).empty());
    // The moved rows are selected where they went.
    EXPECT_EQ(dialog->RightList()->SelectedRows(), (std::vector<int>{3, 4}));
    EXPECT_EQ(dialog->Snapshot(), (std::vector<int32_t>{1, 1, 1, 1, 0, 0, 1}));

    Select(dialog->RightList(), {2});
    ASSERT_TRUE(fw::PressControl(dialog, 5));
    EXPECT_EQ(Jobs(dialog->LeftList()), (std::vector<int>{3}));
    EXPECT_EQ(dialog->Snapshot(), (std::vector<int32_t>{1, 1, 1, 0, 0, 0, 1}));
    // Nothing reaches the jobs before OK.
    EXPECT_EQ(Selected(), before);

    // Job 2 was selected in the list though not offered: its flag stays.
    CSelectRecorder core;
    dialog->ApplySelection(&core);
    std::vector<std::tuple<int, bool, bool>> const expected = {
        {0, false, false}, {1, true, false}, {2, true, false}, {6, true, true}};
    EXPECT_EQ(core.calls, expected);
}

TEST_F(MultiSelectionTest, NoFlaggedJobNoCall)
{
    for (int i = 0; i < m_Jobs.GetJobCount(); ++i)
        m_Jobs.GetJob(i)->Deselect();
    auto* dialog = OpenAt(0);
    ASSERT_NE(dialog, nullptr);
    CSelectRecorder core;
    dialog->ApplySelection(&core);
    EXPECT_TRUE(core.calls.empty());

    // One flagged job is both the first and the last.
    EXPECT_EQ(Jobs(dialog->LeftList()), (std::vector<int>{1, 3, 6}));
    Select(dialog->LeftList(), {3});
    dialog->ListenToMessage(CMultiSelectionDialog::msg_MoveRight, nullptr);
    dialog->ApplySelection(&core);
    std::vector<std::tuple<int, bool, bool>> const one = {{6, false, true}};
    EXPECT_EQ(core.calls, one);
}

} // namespace
