// The framework's edit field: a one-line QLineEdit that is a control (its
// value message is unused), a commander (it becomes the target with the
// keyboard focus) and draws with its text traits.
//
// Every typed key is first judged by the field's key filter, which answers a
// key status (Keys.h); keys typed with the Command key never reach the filter:
// the standard shortcuts become the Edit commands, obeyed by the target
// through the commander chain (so a field that disables Cut also refuses
// Ctrl+X), and other Command keys go on to the window. Status 6 hands the key
// up the commander chain; when nobody there takes it, Qt passes it on to the
// window (Return, Escape to the dialog's buttons).
#pragma once

#include "platform/ui/Commander.h"
#include "platform/ui/Control.h"
#include "platform/ui/Keys.h"

#include <QLineEdit>

#include <string>

namespace fw {

class EditText;
using KeyFilter = KeyStatus (*)(EditText* field, KeyEvent const& key);

// The framework's filters. Printing characters: every printing character is
// input, the editing keys edit, other control characters go up.
KeyStatus PrintingCharFilter(EditText* field, KeyEvent const& key);
// Letters and digits only: 1 for backspace, 2 for the arrows, 3 for Home,
// End, Page Up, Page Down, forward delete and Clear, 6 for other control
// characters, 0 for a to z, A to Z and 0 to 9, 5 for any other character.
KeyStatus AlphaNumericFilter(EditText* field, KeyEvent const& key);

// A key typed with the Command key at a text commander: the standard
// shortcuts become the Edit commands, obeyed from the commander when their
// status enables them (the event is accepted either way); any other key is
// ignored and goes on to the window.
void HandleEditShortcut(Commander& commander, QKeyEvent* e);
// A Qt key press at a text commander: Command keys as above; any other key
// goes to the commander's HandleKeyPress (the framework's form of the key),
// with *current pointing at the Qt event meanwhile so that the widget can
// apply it. The event is accepted when someone handled the key.
void DispatchTextKey(Commander& commander, QKeyEvent* e, QKeyEvent** current);

class EditText : public PaneWidget<QLineEdit, Control>, public Commander {
public:
    // maxChars: the most characters the field holds (the model's buffers
    // decide it); filter null: PrintingCharFilter.
    EditText(PaneInfo const& info, Commander* super, ResIDT textTraitsID = 0, int maxChars = 255,
             KeyFilter filter = nullptr, QWidget* parent = nullptr);

    std::string GetText() const;
    void SetText(std::string const& text);
    int GetMaxChars() const { return maxLength(); }

    // Selection in characters; end 32767 means the end of the text.
    void SetSelection(int start, int end);
    int SelectionStart() const;
    int SelectionEnd() const;

    KeyFilter GetKeyFilter() const { return m_Filter; }
    void SetKeyFilter(KeyFilter filter) { m_Filter = filter != nullptr ? filter : &PrintingCharFilter; }

    ResIDT GetTextTraitsID() const { return m_TraitsID; }
    void SetTextTraitsID(ResIDT id);

    // The field's own click handling (Qt's): the press places the insertion
    // point or starts a selection, and Qt tracks the drag.
    void ClickSelf(MouseDown const& md) override { WidgetPress(md.event); }

    bool ObeyCommand(CommandT command, void* param) override;
    void FindCommandStatus(CommandT command, CommandStatus& status) override;
    bool HandleKeyPress(KeyEvent const& key) override;

protected:
    // Gives the widget the look of its text traits (at construction and when
    // the traits change).
    virtual void ApplyTextTraits();
    void keyPressEvent(QKeyEvent* e) override;

private:
    KeyFilter m_Filter;
    ResIDT m_TraitsID;
    QKeyEvent* m_CurrentKey = nullptr; // the Qt event behind HandleKeyPress
};

} // namespace fw
