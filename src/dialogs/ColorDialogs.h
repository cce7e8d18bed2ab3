// The colour library dialog: managing the library (mode 0) or choosing the
// colour of a separation (modes 1 and 2). Changes reach the library in
// memory at once and the file when the dialog is done (StoreOptions); a
// choosing run that is cancelled takes back the colours it added through
// Other, so that they never reach the file by a later save.
#pragma once

#include "platform/ui/DialogBox.h"
#include "platform/ui/TableView.h"

#include <QColor>
#include <QFontMetrics>

#include <string>
#include <vector>

class CColor;
class CColorManager;

constexpr fw::MessageT msg_NewColor = 12001;
constexpr fw::MessageT msg_EditColor = 12002;
constexpr fw::MessageT msg_DeleteColors = 12003;
constexpr fw::MessageT msg_ColorsDone = -12004;
constexpr fw::MessageT msg_OtherColor = 12005;
constexpr fw::MessageT msg_ColorCancel = -12006;
constexpr fw::MessageT msg_ColorChosen = -12007;
constexpr fw::MessageT msg_ImportColors = 12012;
constexpr fw::CommandT cmd_ColorChooseClick = 32505;
constexpr fw::CommandT cmd_ColorEditClick = 32506;
constexpr fw::CommandT cmd_ColorSelectionChanged = 32507;

// The one-string questions of the colour's name and alias.
constexpr int kColorNameLayout = 13000;
constexpr int kColorAliasLayout = 16000;

class CColorTable : public fw::TableView {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("COLT");
    explicit CColorTable(fw::PaneInfo const& info = {}, QWidget* parent = nullptr);

    void SetMode(int mode) { m_Mode = mode; }
    void SetColorManager(CColorManager* colors) { m_Colors = colors; }

    // A component 0 to 1 as shown, 0 to 255.
    static int ComponentText(float value);
    // A name fitted to its column: "Pantone "/"PANTONE " becomes "P… "
    // before anything else is cut.
    static QString FitName(QString const& name, QFontMetrics const& metrics, int cellWidth);
    // The swatch's colours, halfway to white while the table is inactive.
    static QColor SwatchColor(QColor c, bool active);

    void SelectionChanged() override;
    void ClickCell(fw::TableCell const& cell, fw::MouseDown const& md) override;
    void DrawCell(QPainter& painter, fw::TableCell const& cell, QRect const& rect) override;

private:
    int m_Mode = 0;
    CColorManager* m_Colors = nullptr;
};

class CColorDialog : public fw::DialogBox {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("COLD");
    static constexpr int kLayoutID = 12000;
    explicit CColorDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);

    virtual void SetColorManager(CColorManager* colors, int mode);
    // The two options into the manager, then the library saved; its result.
    bool StoreOptions();
    void UpdateButtons(bool setVisibility = false);

    void FinishCreateSelf() override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;
    void ListenToMessage(fw::MessageT message, void* param) override;

    CColorTable* Table() const { return m_Table; }

private:
    void NewEditOther(fw::MessageT message);
    bool AskNameAndAlias(CColor* color);
    bool PickColor(CColor* color);
    void DeleteColors();
    void ImportColors();
    void RebuildRows();
    void TakeBackOtherColors();

    CColorTable* m_Table = nullptr;
    int m_Mode = 0;
    CColorManager* m_Colors = nullptr;
    std::vector<int> m_AddedByOther; // IDs, this run
};

// Asks one text in the modal dialog of that layout (edit field 1, filled
// with text); false when cancelled. The answer is at most maxBytes bytes.
bool AskOneString(int layoutID, fw::Commander* super, std::string* text, int maxBytes);
