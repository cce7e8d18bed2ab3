// The configuration of one input: its name, folders, the RIP's computer and
// port, the folder kinds' scan and output options, job-name filter, TIFF
// tag and extension, the writing system of its job names and its units. One
// layout per kind, all with the same pane IDs; each holds only its kind's
// panes. The dialog writes into the connection it was given (the input
// manager's copy) on OK and on a chosen folder; the manager decides whether
// the copy is stored.
#pragma once

#include "platform/ui/DialogBox.h"

#include <QString>

#include <string>

class CConnection;
class CFilterManager;

// Each kind's layout numbers its controls' messages from its own number
// (layout + pane ID); the dialog hears them as the RIP layout's (7000 + pane
// ID), so that every kind answers the same messages.
class CConfigureInputDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("CINP");
    static constexpr fw::MessageT msg_OK = -7003;
    static constexpr fw::MessageT msg_Cancel = -7002;
    static constexpr fw::MessageT msg_ChooseInput = 7103;
    static constexpr fw::MessageT msg_ChooseBackup = 7204;
    static constexpr fw::MessageT msg_ChooseOutput = 7214;
    static constexpr fw::MessageT msg_Backup = 7201;
    static constexpr fw::MessageT msg_Output = 7211;
    static constexpr fw::MessageT msg_ScanFolders = 7111;
    static constexpr fw::MessageT msg_Filters = 7132;
    static constexpr fw::MessageT msg_Tabs = 7009;
    static constexpr int kScriptCount = 32;

    // The layout of a connection type: RIP 7000, TIFF 7500, LEN 8000, PDI
    // 5500, RAS and any other 8500.
    static int LayoutOfKind(int connectionType);

    explicit CConfigureInputDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    void SetConnection(CConnection* connection, CFilterManager* filters);
    // Stores every control into the connection and validates it; false (after
    // a warning) keeps the dialog open with what was typed.
    bool AcceptInput();

    // Folders read as Linux paths; a folder field keeps what the operator
    // typed there while it still names the connection's folder.
    void ShowFields();
    // False, after a warning, when a text does not fit the connection's field
    // or a number cannot be read; the fields before it are stored.
    bool StoreFields();
    void ShowUnits();
    void StoreUnits();
    void BuildScriptMenu();
    void BuildFilterMenu();

    // The popup items' unit codes of a units popup (301..304).
    static std::vector<int> UnitCodesOf(fw::PaneIDT popup);

    // The family that writes script s is the family of font number
    // 16384 + 512 x (s - 1); an empty name: none. Tests replace the lookup.
    using FontLookup = QString (*)(int32_t fontNumber);
    static void SetFontLookup(FontLookup lookup); // null: the platform's
    static int32_t FontNumberOfScript(int script);
    static char const* ScriptName(int script);

    int ScriptOfItem(int item) const;

    void FinishCreateSelf() override;
    void ListenToMessage(fw::MessageT message, void* param) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;

    CConnection* Connection() const { return m_Connection; }

private:
    void ChooseFolder(fw::PaneIDT field);
    void ApplyEnabling();
    void FocusFirstField();
    void GiveKeyboardBack();
    bool FolderKind() const;
    bool FilteredKind() const;

    CConnection* m_Connection = nullptr;
    CFilterManager* m_Filters = nullptr;
    int m_ItemScript[kScriptCount + 1]; // by menu item
};
