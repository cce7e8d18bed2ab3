// Read-only text fields.
//
// CNoEditText shows a text that can be selected, copied and scrolled but never
// changed by the user: letters, digits, backspace and forward delete are
// ignored silently, other printing characters beep, the arrows, Home and End
// move; Cut, Paste and Clear are disabled. A click tells the window: command
// kReadOnlyTextClicked goes up the commander chain after the click has placed
// the insertion point.
//
// CStyleEditText is the same for a text whose runs carry their own font,
// face, size and colour (a QTextEdit: the filter assistant colours parts of
// its text).
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Control.h"
#include "platform/ui/EditText.h"
#include "platform/ui/TextTraits.h"

#include <QTextEdit>

#include <string>

// Sent up the commander chain after a click in a read-only field.
constexpr fw::CommandT kReadOnlyTextClicked = 32600;

class CNoEditText : public fw::EditText {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("NTXT");

    CNoEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID = 0, int maxChars = 255,
                QWidget* parent = nullptr);

    static fw::KeyStatus ReadOnlyKeyFilter(fw::EditText* field, fw::KeyEvent const& key);

    void ClickSelf(fw::MouseDown const& md) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
};

class CStyleEditText : public fw::PaneWidget<QTextEdit, fw::Control>, public fw::Commander {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("STXT");

    // The text starts in the style of the traits.
    CStyleEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID = 0,
                   QWidget* parent = nullptr);

    std::string GetText() const;
    // Replaces the text; it takes the style of the text's first character.
    void SetText(std::string const& text);
    // Gives the characters start to end (end exclusive) the font, size, style
    // and colour of the traits (justification is the field's).
    void SetRunStyle(int start, int end, fw::TextTraits const& style);
    // The font number is kFontByName with the family in fontName.
    fw::TextTraits GetRunStyle(int at) const;

    void SetSelection(int start, int end);
    int SelectionStart() const;
    int SelectionEnd() const;

    void ClickSelf(fw::MouseDown const& md) override;
    bool ObeyCommand(fw::CommandT command, void* param) override;
    void FindCommandStatus(fw::CommandT command, fw::CommandStatus& status) override;
    bool HandleKeyPress(fw::KeyEvent const& key) override;

private:
    // Run by the constructor: the text (at most 255 characters) in the style
    // of the traits, all of it selected.
    void InstallStyledText(fw::ResIDT textTraitsID);

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    QKeyEvent* m_CurrentKey = nullptr;
};
