// The multi-selection dialog: the jobs of the current input that share the
// current job's page geometry, in two lists, those to be left alone on the
// left and those to be selected on the right (the current job first, and
// fixed there). OK selects the right list's jobs through the core's helper.
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"
#include "viewmodel/MultiSelectionBase.h"

class CCoreHelper;
class CJobManager;
class CTableMultiRowSelector;

// One list of jobs: each row holds a job index (4 bytes).
class CMultiSelectionTable : public fw::TableView, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MSTV");
    static constexpr fw::CommandT cmd_SelectionChanged = 28010;

    explicit CMultiSelectionTable(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr,
                                  QWidget* parent = nullptr);
    ~CMultiSelectionTable() override;

    void SetJobManager(CJobManager* jobs) { m_Jobs = jobs; }
    CJobManager* JobManager() const { return m_Jobs; }
    // Whether a selection change is reported (command 28010 to the super
    // commander, the table as parameter).
    void SetNotify(bool on) { m_Notify = on; }
    bool Notify() const { return m_Notify; }

    int CountRows() const;
    // The job index of a row (1-based); -1 for no such row.
    int RowJob(int row) const;
    void AppendJob(int job);

    void SelectionChanged() override;
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    CJobManager* m_Jobs = nullptr;
    bool m_Notify = true;
    CTableMultiRowSelector* m_Selector = nullptr; // the table's child
};

class CMultiSelectionDialog : public fw::DialogBox, public CMultiSelectionBase {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MSCD");
    static constexpr int kLayoutID = 28000;

    static constexpr fw::MessageT msg_MultiCancel = 28002;
    static constexpr fw::MessageT msg_MultiOK = 28003;
    static constexpr fw::MessageT msg_MoveRight = 28004;
    static constexpr fw::MessageT msg_MoveLeft = 28005;

    explicit CMultiSelectionDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // Fills both lists from the job manager and the snapshot (after
    // SetJobManager) and shows the window.
    virtual void FillLists();
    // Selects every job flagged in the snapshot, in ascending order.
    void ApplySelection(CCoreHelper* helper);
    // Pane 4 while the left list has a selection; pane 5 while the right list's
    // first selected row is below the current job.
    void UpdateButtons();

    CMultiSelectionTable* LeftList() const { return m_Left; }
    CMultiSelectionTable* RightList() const { return m_Right; }

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

private:
    void MoveSelected(CMultiSelectionTable* from, CMultiSelectionTable* to, int32_t flag);

    CMultiSelectionTable* m_Left = nullptr;
    CMultiSelectionTable* m_Right = nullptr;
};
