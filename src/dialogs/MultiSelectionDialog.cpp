/*
 * Lets the user choose jobs to go with the current one by moving them between two lists. FillLists
 * offers the jobs of the same page geometry, with the current job first on the right. MoveSelected
 * carries rows across and records each move in the snapshot flags, from which ApplySelection later
 * selects the jobs. A row holds a job index, not a name, so the indexes must stay valid while the
 * lists are shown. Moves and refills mute the tables, so the buttons are then set by hand.
 */
#include "dialogs/MultiSelectionDialog.h"

#include "controls/ControlFixes.h"
#include "dialogs/ManagerDialogSupport.h"
#include "inputs/JobManager.h"
#include "inputs/PageOperation.h"
#include "inputs/RIPJob.h"
#include "platform/ui/Layout.h"

#include <QPainter>

#include <cstring>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kMoveRight = 4;
constexpr fw::PaneIDT kMoveLeft = 5;
constexpr fw::PaneIDT kLeftList = 8;
constexpr fw::PaneIDT kRightList = 9;
constexpr fw::PaneIDT kLeftCaption = 100;
constexpr fw::PaneIDT kRightCaption = 200;

// The tables' notify flags off for the scope, on again afterwards.
class MuteScope {
public:
    // The end turns the flags on whatever they were before, so two scopes over the same table must
    // not nest.
    explicit MuteScope(std::initializer_list<CMultiSelectionTable*> tables) : m_Tables(tables)
    {
        for (auto* t : m_Tables)
            t->SetNotify(false);
    }
    ~MuteScope()
    {
        for (auto* t : m_Tables)
            t->SetNotify(true);
    }
    MuteScope(MuteScope const&) = delete;
    MuteScope& operator=(MuteScope const&) = delete;

private:
    std::vector<CMultiSelectionTable*> m_Tables;
};

} // namespace

// ---- The list ---------------------------------------------------------------------

CMultiSelectionTable::CMultiSelectionTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent)
    : fw::TableView(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
    SetDefaultColWidth(50);
    SetRowHeight(18);
    InsertCols(1, 0);
    m_Selector = new CTableMultiRowSelector(this, UpdatingFlag());
}

CMultiSelectionTable::~CMultiSelectionTable() = default;

int CMultiSelectionTable::CountRows() const
{
    int rows = 0;
    int cols = 0;
    GetTableSize(rows, cols);
    return rows;
}

int CMultiSelectionTable::RowJob(int row) const
{
    if (row < 1 || row > CountRows())
        return -1;
    std::vector<uint8_t> data = GetCellData({row, 1});
    // Cell data of any other size leaves the answer at -1, and DrawCell skips such a row. The
    // bytes are copied because a byte buffer need not be aligned for an integer.
    int32_t job = -1;
    if (data.size() == sizeof job)
        std::memcpy(&job, data.data(), sizeof job);
    return job;
}

void CMultiSelectionTable::AppendJob(int job)
{
    int32_t index = job;
    InsertRows(1, CountRows(), &index, sizeof index);
}

void CMultiSelectionTable::SelectionChanged()
{
    if (m_Notify)
        ProcessCommand(cmd_SelectionChanged, this);
}

void CMultiSelectionTable::DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect)
{
    int job = RowJob(cell.row);
    if (m_Jobs == nullptr || job < 0 || job >= m_Jobs->GetJobCount())
        return;
    DrawListText(painter, rect, QString::fromUtf8(m_Jobs->GetJob(job)->JobName()));
}

// ---- The dialog -------------------------------------------------------------------

CMultiSelectionDialog::CMultiSelectionDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

void CMultiSelectionDialog::FinishCreateSelf()
{
    m_Left = fw::GetPane<CMultiSelectionTable>(this, kLeftList);
    m_Right = fw::GetPane<CMultiSelectionTable>(this, kRightList);
    m_Left->SetColWidth(PaneWidth(this, kLeftCaption), 1, 1);
    m_Right->SetColWidth(PaneWidth(this, kRightCaption), 1, 1);
    fw::DialogBox::FinishCreateSelf();
}

void CMultiSelectionDialog::FillLists()
{
    // The muted tables report nothing while they are refilled, so both buttons are disabled here.
    fw::GetPane<fw::Pane>(this, kMoveRight)->Disable();
    fw::GetPane<fw::Pane>(this, kMoveLeft)->Disable();
    CJobManager* jobs = JobManager();
    m_Left->SetJobManager(jobs);
    m_Right->SetJobManager(jobs);
    {
        DeafScope deaf(this);
        MuteScope mute{m_Left, m_Right};
        m_Left->RemoveRows(m_Left->CountRows(), 1);
        m_Right->RemoveRows(m_Right->CountRows(), 1);
        int const current = Mode();
        int const count = jobs != nullptr ? jobs->GetJobCount() : 0;
        // Without a valid current job both lists stay empty. With jobs 0 to 3, job 2 current, job
        // 0 selected and job 3 of another geometry, the right list gets 2 and 0 and the left gets
        // 1.
        if (current >= 0 && current < count) {
            m_Right->AppendJob(current);
            for (int i = 0; i < count; ++i) {
                if (i == current || !jobs->SamePageGeometry(i, current))
                    continue;
                if (jobs->GetJob(i)->Selected())
                    m_Right->AppendJob(i);
                else
                    m_Left->AppendJob(i);
            }
        }
    }
    show();
}

void CMultiSelectionDialog::UpdateButtons()
{
    auto* right = fw::GetPane<fw::Pane>(this, kMoveRight);
    auto* left = fw::GetPane<fw::Pane>(this, kMoveLeft);
    if (FirstSelectedRow(m_Left) > 0)
        right->Enable();
    else
        right->Disable();
    // Row 1 on the right is the current job, which cannot be moved, so selecting it alone does not
    // enable the button.
    if (FirstSelectedRow(m_Right) > 1)
        left->Enable();
    else
        left->Disable();
}

void CMultiSelectionDialog::MoveSelected(CMultiSelectionTable* from, CMultiSelectionTable* to, int32_t flag)
{
    {
        MuteScope mute{m_Left, m_Right};
        // The current job, row 1 on the right, never leaves.
        int const firstMovable = from == m_Right ? 2 : 1;
        // Each removal shifts the rows below it up, so the selection is read anew on every pass.
        // The loop ends when no movable row is selected.
        for (;;) {
            int row = 0;
            for (int r : from->SelectedRows())
                if (r >= firstMovable) {
                    row = r;
                    break;
                }
            if (row == 0)
                break;
            // The job is read while its row still exists; after RemoveRows the same number may
            // name another row.
            int job = from->RowJob(row);
            SetSnapshotFlag(job, flag);
            to->AppendJob(job);
            // Selected on arrival, so the same jobs can be moved back at once.
            to->SelectCell({to->CountRows(), 1});
            from->RemoveRows(1, row);
        }
    }
    UpdateButtons();
}

void CMultiSelectionDialog::ListenToMessage(fw::MessageT message, void* param)
{
    switch (message) {
    case msg_MoveRight:
        MoveSelected(m_Left, m_Right, 1);
        return;
    case msg_MoveLeft:
        MoveSelected(m_Right, m_Left, 0);
        return;
    case CMultiSelectionTable::cmd_SelectionChanged:
        UpdateButtons();
        return;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CMultiSelectionDialog::ObeyCommand(fw::CommandT command, void* param)
{
    if (command != CMultiSelectionTable::cmd_SelectionChanged)
        return fw::DialogBox::ObeyCommand(command, param);
    // The table sent itself as a plain pointer, so it is cast back to the same type; with two base
    // classes, another type could give a wrong address.
    auto* from = static_cast<CMultiSelectionTable*>(param);
    CMultiSelectionTable* other = from == m_Left ? m_Right : from == m_Right ? m_Left : nullptr;
    if (other != nullptr) {
        // Muted, or clearing this list would send the same command for it and clear the list that
        // sent the first.
        other->SetNotify(false);
        other->UnselectAllCells();
        other->SetNotify(true);
    }
    UpdateButtons();
    return true;
}

void CMultiSelectionDialog::ApplySelection(CCoreHelper* helper)
{
    // The last flagged job is found first because SelectJob is told which call is the final one.
    // Flags 1, 0, 1, 0 give SelectJob(0, false, false) and SelectJob(2, true, true); with no flag
    // set nothing is called.
    std::vector<int32_t> const& snapshot = Snapshot();
    int last = -1;
    for (int i = 0; i < int(snapshot.size()); ++i)
        if (snapshot[size_t(i)] == 1)
            last = i;
    bool first = true;
    for (int i = 0; i <= last; ++i) {
        if (snapshot[size_t(i)] != 1)
            continue;
        helper->SelectJob(i, !first, i == last);
        first = false;
    }
}
