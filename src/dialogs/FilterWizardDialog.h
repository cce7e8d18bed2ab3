// The filter wizard's window: an example file name, the pieces of it that
// vary, and a name for the filter, in four panels over the platform-free
// wizard core, which keeps every state.
#pragma once

#include "database/FilterWizard.h"
#include "platform/ui/DialogBox.h"

class CFilterWizardDialog : public fw::DialogBox, public CFilterWizardBase {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FLWZ");
    static constexpr int kLayoutID = 17000;
    static constexpr int kInfoLayoutID = 17500;

    // Messages of the window and its panels.
    static constexpr fw::MessageT msg_Cancel = 17002;
    static constexpr fw::MessageT msg_Back = 17003;
    static constexpr fw::MessageT msg_Next = 17004; // Add at the marking step
    static constexpr fw::MessageT msg_Finish = 17005; // Next at the marking step
    static constexpr fw::MessageT msg_Example = 17201;
    static constexpr fw::MessageT msg_ChooseFile = 17202;
    static constexpr fw::MessageT msg_WidthMode = 17303;
    static constexpr fw::MessageT msg_Help = 17308;
    static constexpr fw::MessageT msg_Info = 17310;
    static constexpr fw::MessageT msg_Name = 17401;
    // The read-only example field tells of a selection made in it.
    static constexpr fw::MessageT msg_TextSelected = 32600;

    explicit CFilterWizardDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;

    // Kind popup item to piece kind: 1 the prompt (-1), 2..6 kinds 0..4, 7 the
    // separator, 8..10 kinds 5..7.
    static int KindOfPopupItem(int item);

    // The step's panel in front, its controls heard, the keyboard at its field.
    void ShowStep(int step);
    void RefreshMarking();
    // The pending piece from the marking step's controls, given to the core.
    void ReadPendingPiece();
    void ApplyButtonStates();

private:
    void LinkPanel(int step);
    void ChooseExampleFile();
    void ShowWidthOfSelection(int modeValue);
    void ShowHelpText(bool show);

    int m_LinkedPanel = 0;
};
