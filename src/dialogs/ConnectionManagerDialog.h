// The input manager: one row per configured input of the kind shown, with
// Add, Configure and Delete; a configuration window per kind edits a copy,
// which is stored when that window's OK validates it.
#pragma once

#include "foundation/Units.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"

class CConnection;
class CConfigureInputDialog;
class CFilterManager;
class CMultiConnectionManager;

// The rows of a kind: its inputs, none for a kind without a manager.
int InputRowCount(CMultiConnectionManager* manager, int kind);

class CConnectionTable : public fw::TableView, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CNTV");
    static constexpr fw::CommandT cmd_DoubleClick = 5100;
    static constexpr fw::CommandT cmd_SelectionChanged = 5101;
    static constexpr fw::ResIDT kNormalTraits = 128;
    static constexpr fw::ResIDT kInvalidTraits = 135;
    static constexpr int kInvalidIcon = 500;

    CConnectionTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent = nullptr);

    void SetConnectionManager(CMultiConnectionManager* manager) { m_Manager = manager; }
    void SetKind(int kind) { m_Kind = kind; }
    int Kind() const { return m_Kind; }

    // The text of a column for the row's input (columns 2 to 4).
    std::string CellText(CConnection* input, int col) const;

    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void SelectionChanged() override;

private:
    CMultiConnectionManager* m_Manager = nullptr;
    int m_Kind = 1;
};

class CConnectionManagerDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CNMD");
    static constexpr int kLayoutID = 5000;
    static constexpr fw::MessageT msg_Add = 5003;
    static constexpr fw::MessageT msg_Configure = 5004;
    static constexpr fw::MessageT msg_Delete = 5005;
    static constexpr fw::MessageT msg_Close = -5006;
    static constexpr fw::MessageT msg_Kind = 5007;

    explicit CConnectionManagerDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CConnectionManagerDialog() override;

    virtual void SetConnectionManager(CMultiConnectionManager* manager, CFilterManager* filters, UM_Type pageUnits,
                                      UM_Type dotsUnits, UM_Type lineUnits, UM_Type clDnUnits);

    // Kind popup value (1..6) to connection type: 1, 2, 3, 5, 6, 4; add-kind
    // item (1..5) to type: 2, 3, 5, 6, 4 (0: none).
    static int KindOfPopupValue(int value);
    static int KindOfAddItem(int item);

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;

    void UpdateButtons();
    CConnectionTable* Table() const { return m_Table; }
    CConfigureInputDialog* ConfigureDialog() const { return m_ConfigDialog; }
    CConnection* EditConnection() const { return m_EditConnection; }
    int Kind() const { return m_Kind; }

protected:
    // Pops the add-kind menu (pane 8) up at the popup's top, centred, with no
    // item marked; the item chosen, 0 when dismissed.
    virtual int PopUpKindMenu();
    int ChooseInputKind();

private:
    void FillRows();
    void OpenConfigureDialog();
    void CloseConfigureDialog();
    void AcceptConfiguration();
    void DeleteSelected();

    CConnectionTable* m_Table = nullptr;
    CMultiConnectionManager* m_Manager = nullptr;
    CFilterManager* m_Filters = nullptr;
    CConnection* m_EditConnection = nullptr;
    CConfigureInputDialog* m_ConfigDialog = nullptr;
    int m_Kind = 1;
    int m_EditKind = 1;
    int m_KindMenuValue = 1;
    UM_Type m_Units[4] = {UM_Inches, UM_Inches, UM_Inches, UM_ReadOut5};
    fw::MessageT m_Action = 0;
    int m_EditIndex = -1;
    bool m_Updating = false;
};
