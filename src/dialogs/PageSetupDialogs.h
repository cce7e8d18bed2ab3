// The held page setups of the RIP inputs: one input's list at a time, its
// page setups ticked on or off, re-read from the RIP. The list shown is
// saved when another input is chosen and when the dialog is done; a list
// that cannot be saved stays shown, with the operator's ticks.
#pragma once

#include "dialogs/SiteDialogs.h"

#include "platform/ui/DialogBox.h"

#include <memory>

class CHeldManager;
class CMultiConnectionManager;

constexpr fw::MessageT msg_HeldInputChosen = 29503;
constexpr fw::MessageT msg_HeldRefresh = 29504;
constexpr fw::MessageT msg_HeldDone = -29505;

class CPageSetupManagerTable : public CCheckBoxTable {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("PMTV");
    explicit CPageSetupManagerTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetHeldManager(CHeldManager* held) { m_Held = held; }
    CHeldManager* HeldManager() const { return m_Held; }
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    CHeldManager* m_Held = nullptr;
};

class CPageSetupManagerDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("PSMD");
    static constexpr int kLayoutID = 29500;
    explicit CPageSetupManagerDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CPageSetupManagerDialog() override;

    virtual void SetConnections(CMultiConnectionManager* inputs);
    // Saves the list shown; true when none is open.
    bool SaveHeldSetups();
    void BuildInputMenu();
    // Shows the list of RIP input index (-1: none). The list shown before is
    // saved first; when that fails the operator is warned and it stays shown
    // (false).
    bool ShowHeldSetups(int index);

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CPageSetupManagerTable* Table() const { return m_Table; }
    CHeldManager* OpenHeld() const { return m_Held.get(); }

private:
    std::unique_ptr<CHeldManager> m_Held;
    CMultiConnectionManager* m_Inputs = nullptr;
    CPageSetupManagerTable* m_Table = nullptr;
    int m_Shown = -1;
};
