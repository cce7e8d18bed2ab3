// The job-name filters: the list with New, Edit and Delete, its table, and
// the dialog of one filter's name and pattern with the filter wizard.
#pragma once

#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"

class CFilter;
class CFilterManager;

class CFilterTable : public fw::TableView, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FLTV");
    static constexpr fw::CommandT cmd_DoubleClick = 14100;
    static constexpr fw::CommandT cmd_SelectionChanged = 14101;
    // Text traits of the cells: the normal style, then a narrower one tried
    // before a text is cut.
    static constexpr fw::ResIDT kNormalTraits = 128;
    static constexpr fw::ResIDT kNarrowTraits = 136;

    CFilterTable(fw::PaneInfo const& info, fw::Commander* super, QWidget* parent = nullptr);

    void SetFilterManager(CFilterManager* manager) { m_Manager = manager; }

    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void SelectionChanged() override;

    // What a cell shows: the traits used and the text, fitted to the width.
    struct SFitted {
        fw::ResIDT traits = kNormalTraits;
        std::string text;
    };
    SFitted FitCellText(std::string const& text, int cellWidth) const;

private:
    CFilterManager* m_Manager = nullptr;
};

class CFilterDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FLCD");
    static constexpr int kLayoutID = 15000;
    static constexpr fw::MessageT msg_Wizard = 15005;
    static constexpr fw::MessageT msg_OK = -15004;
    static constexpr fw::MessageT msg_Cancel = -15003;

    explicit CFilterDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    virtual void SetFilter(CFilter* filter);
    // The fields into the filter, then its check; false keeps the dialog open.
    bool AcceptFilter();
    // False when a field does not fit the filter (after a warning).
    bool StoreFilter();

    void ListenToMessage(fw::MessageT message, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;

    // Runs the wizard modally; its name and pattern replace the fields when it
    // finishes.
    void RunWizard();

    // Whether the wizard opens at its introduction; kept for the run of the
    // program.
    static bool ShowsWizardIntroduction();
    static void SetShowsWizardIntroduction(bool show);

private:
    CFilter* m_Filter = nullptr;
};

class CFilterManagerDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("FLMD");
    static constexpr int kLayoutID = 14000;
    static constexpr fw::MessageT msg_New = 14003;
    static constexpr fw::MessageT msg_Edit = 14004;
    static constexpr fw::MessageT msg_Delete = 14005;
    static constexpr fw::MessageT msg_Close = -14006;

    explicit CFilterManagerDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CFilterManagerDialog() override;

    virtual void SetFilterManager(CFilterManager* manager);

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;

    void UpdateButtons();
    CFilterTable* Table() const { return m_Table; }
    CFilterDialog* FilterDialog() const { return m_FilterDialog; }
    CFilter const* EditFilter() const { return m_EditFilter; }

protected:
    // The manager's list operations, one place each so that a test can make
    // one of them fail.
    virtual bool InsertFilterAt(CFilter const* filter, int position);
    virtual bool RemoveFilterAt(int index);

private:
    void OpenFilterDialog();
    void CloseFilterDialog();
    void DeleteSelected();
    void AcceptFromFilterDialog();

    CFilterTable* m_Table = nullptr;
    CFilterManager* m_Manager = nullptr;
    bool m_Updating = false;
    CFilter* m_EditFilter = nullptr;
    CFilterDialog* m_FilterDialog = nullptr;
    fw::MessageT m_Action = 0;
    int m_EditIndex = -1;
};

// Runs the filter manager modally over the manager (from an input's
// configuration): the loop ends on the close button once the filters were
// saved; a failed save is reported and the loop goes on.
void RunFilterManagerModal(CFilterManager* manager, fw::Commander* super);

// Registers the dialogs' classes with the layouts' class registry.
void RegisterFilterDialogClasses();
