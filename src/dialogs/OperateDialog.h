// The page-operation dialog: the operator's parameters of one operation on
// one separation (modify, merge, clean, rotate, knock out), edited in place in
// the operation's record. Each kind has its own layout; the panes a layout
// lacks are simply not touched. The dialog only edits: running it modally,
// and what OK for all means, belong to its runner.
#pragma once

#include "inputs/PageOperation.h"
#include "platform/ui/DialogBox.h"

// From the second separation of a run on, the Cancel button of an
// operation's dialog reads "Cancel All": it drops the whole run.
void ShowCancelDropsAll(QWidget* dialog, fw::PaneIDT cancelPane, bool later);

class COperateDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MRGD");

    // The layouts by operation kind.
    static constexpr int kModifyLayoutID = 19200;
    static constexpr int kMergeLayoutID = 19100;
    static constexpr int kCleanLayoutID = 19300;
    static constexpr int kRotateLayoutID = 19400;
    static constexpr int kKnockoutLayoutID = 29000;

    // The buttons' messages (panes 15, 16 and 17).
    static constexpr fw::MessageT msg_OperateOK = 19115;
    static constexpr fw::MessageT msg_OperateCancel = 19116;
    static constexpr fw::MessageT msg_OperateOKForAll = 19117;
    // The controls' messages.
    static constexpr fw::MessageT msg_Replace = 19113;   // pane 13, overwrite source
    static constexpr fw::MessageT msg_JobName = 19201;   // pane 1 changed
    static constexpr fw::MessageT msg_Mirror = 19103;    // pane 3
    static constexpr fw::MessageT msg_Angle = 19104;     // pane 4
    static constexpr fw::MessageT msg_Turn = 19105;      // pane 5 clicked

    // The first of the eight orientation icons (610 + orientation code).
    static constexpr int kFirstOrientationIcon = 610;

    explicit COperateDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    // The layout of an operation kind (1 to 5); 0 for any other kind.
    static int LayoutForKind(int kind);
    // The icon showing a page turned clockwise by angle degrees and then
    // mirrored when asked.
    static int OrientationIcon(int angle, bool mirror);

    // Keeps the record (not owned), fills the panes and shows the dialog.
    virtual void SetDetails(SOperationDetails* details);
    SOperationDetails* Details() const { return m_Details; }

    void LoadDetails();
    // Checks the panes and stores them into the record; false after a warning
    // (the fields stored before the failing check stay stored).
    bool StoreDetails();
    // Enables the panes that depend on the overwrite-source box.
    void UpdateReplaceState();

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

private:
    int Kind() const;
    bool JobNameEdited() const;
    void ShowOrientation(int angle, bool mirror);
    void SetDeleteLocked();

    SOperationDetails* m_Details = nullptr;
};
