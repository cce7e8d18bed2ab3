/*
 * Runs a one-line text field whose keys and Edit commands pass through the commander chain instead
 * of going straight to Qt. A key press is translated by DispatchTextKey; Command keys become Edit
 * commands, and other keys go to HandleKeyPress, where the filter's status decides whether the key
 * is applied, refused with a beep, swallowed or passed up. The Qt event is kept in m_CurrentKey
 * during that dispatch, so that QLineEdit can do the actual editing.
 */
#include "platform/ui/EditText.h"

#include "platform/ui/TextTraits.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMimeData>

#include <algorithm>

namespace fw {

namespace {

// Sets status only when it returns true; the filters call it first, so that editing keys are
// settled before their tests for printing characters.
bool IsEditingKey(KeyEvent const& key, KeyStatus* status)
{
    switch (key.charCode) {
    case char_Backspace:
        *status = keyStatus_TEDelete;
        return true;
    case char_LeftArrow:
    case char_RightArrow:
    case char_UpArrow:
    case char_DownArrow:
        *status = keyStatus_TECursor;
        return true;
    case char_Home:
    case char_End:
    case char_PageUp:
    case char_PageDown:
    case char_FwdDelete:
        *status = keyStatus_ExtraEdit;
        return true;
    case char_Escape:
        // Clear arrives with the same character code as Escape, and only the key code tells them
        // apart. Escape itself is not an editing key.
        if (key.keyCode == vkey_Clear) {
            *status = keyStatus_ExtraEdit;
            return true;
        }
        return false;
    default:
        return false;
    }
}

} // namespace

KeyStatus PrintingCharFilter(EditText*, KeyEvent const& key)
{
    KeyStatus status;
    if (IsEditingKey(key, &status))
        return status;
    if (!key.IsPrinting())
        return keyStatus_PassUp;
    return keyStatus_Input;
}

KeyStatus AlphaNumericFilter(EditText*, KeyEvent const& key)
{
    KeyStatus status;
    if (IsEditingKey(key, &status))
        return status;
    if (!key.IsPrinting())
        return keyStatus_PassUp;
    uint32_t c = key.charCode;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return keyStatus_Input;
    return keyStatus_Reject;
}

void HandleEditShortcut(Commander& commander, QKeyEvent* e)
{
    static constexpr struct {
        QKeySequence::StandardKey sequence;
        CommandT command;
    } kShortcuts[] = {{QKeySequence::Cut, cmd_Cut},
                      {QKeySequence::Copy, cmd_Copy},
                      {QKeySequence::Paste, cmd_Paste},
                      {QKeySequence::SelectAll, cmd_SelectAll}};
    for (auto const& s : kShortcuts) {
        if (e->matches(s.sequence)) {
            // A disabled command is still accepted below, so the shortcut ends here and does not
            // travel on to the parent widgets.
            if (commander.ProcessCommandStatus(s.command).enabled)
                commander.ProcessCommand(s.command);
            e->accept();
            return;
        }
    }
    e->ignore();
}

EditText::EditText(PaneInfo const& info, Commander* super, ResIDT textTraitsID, int maxChars, KeyFilter filter,
                   QWidget* parent)
    : PaneWidget<QLineEdit, Control>(info, parent), Commander(super),
      m_Filter(filter != nullptr ? filter : &PrintingCharFilter), m_TraitsID(textTraitsID)
{
    setMaxLength(maxChars > 0 ? maxChars : 1);
    SetFocusWidget(this);
    // During construction this virtual call runs EditText's own version, even when a subclass
    // overrides it.
    ApplyTextTraits();
}

std::string EditText::GetText() const
{
    return text().toStdString();
}

void EditText::SetText(std::string const& text)
{
    setText(QString::fromStdString(text));
}

// Out-of-range positions are clamped, and an end before the start collapses onto it. In a text of
// 10 characters, 3 to 32767 selects from 3 to 10, a length of 7.
void EditText::SetSelection(int start, int end)
{
    int n = text().size();
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    setSelection(start, end - start);
}

int EditText::SelectionStart() const
{
    // Qt answers -1 for the start when nothing is selected, so the insertion point stands in for
    // it.
    return hasSelectedText() ? selectionStart() : cursorPosition();
}

int EditText::SelectionEnd() const
{
    return hasSelectedText() ? selectionEnd() : cursorPosition();
}

void EditText::SetTextTraitsID(ResIDT id)
{
    m_TraitsID = id;
    ApplyTextTraits();
}

void EditText::ApplyTextTraits()
{
    TextTraits traits;
    LoadTextTraits(m_TraitsID, &traits);
    // The fw:: is needed: inside the class the member of the same name hides the free function.
    fw::ApplyTextTraits(this, traits);
}

bool EditText::ObeyCommand(CommandT command, void* param)
{
    switch (command) {
    case cmd_Cut:
        cut();
        return true;
    case cmd_Copy:
        copy();
        return true;
    case cmd_Paste:
        paste();
        return true;
    case cmd_Clear:
        // Without a selection, del() would remove the character after the insertion point;
        // FindCommandStatus enables Clear only when there is a selection.
        del();
        return true;
    case cmd_SelectAll:
        selectAll();
        return true;
    default:
        return Commander::ObeyCommand(command, param);
    }
}

void EditText::FindCommandStatus(CommandT command, CommandStatus& status)
{
    switch (command) {
    case cmd_Cut:
    case cmd_Copy:
    case cmd_Clear:
        status.enabled = hasSelectedText();
        break;
    case cmd_Paste: {
        QMimeData const* data = QApplication::clipboard()->mimeData();
        status.enabled = data != nullptr && data->hasText();
        break;
    }
    case cmd_SelectAll:
        status.enabled = !text().isEmpty();
        break;
    default:
        Commander::FindCommandStatus(command, status);
    }
}

bool EditText::HandleKeyPress(KeyEvent const& key)
{
    QKeyEvent* e = m_CurrentKey;
    switch (m_Filter(this, key)) {
    case keyStatus_Input:
        // Selected text is about to be replaced, so it does not count. With a limit of 8 and a
        // full field, one typed character is refused (9), but with 3 selected it fits (6).
        if (text().size() - selectedText().size() + QString::fromStdString(key.text).size() > maxLength()) {
            Beep();
            return true;
        }
        // The qualified call goes around this class's keyPressEvent, which would dispatch the key
        // again. Without a Qt event the key's text is inserted directly.
        if (e != nullptr)
            QLineEdit::keyPressEvent(e);
        else
            insert(QString::fromStdString(key.text));
        return true;
    case keyStatus_TEDelete:
    case keyStatus_TECursor:
        if (e != nullptr)
            QLineEdit::keyPressEvent(e);
        return true;
    case keyStatus_ExtraEdit:
        // Home, End and forward delete edit; Page Up, Page Down and Clear do nothing.
        if (e != nullptr && (key.charCode == char_Home || key.charCode == char_End || key.charCode == char_FwdDelete))
            QLineEdit::keyPressEvent(e);
        return true;
    case keyStatus_Ignore:
        return true;
    case keyStatus_Reject:
        Beep();
        return true;
    case keyStatus_PassUp:
    default:
        return Commander::HandleKeyPress(key);
    }
}

void EditText::keyPressEvent(QKeyEvent* e)
{
    DispatchTextKey(*this, e, &m_CurrentKey);
}

void DispatchTextKey(Commander& commander, QKeyEvent* e, QKeyEvent** current)
{
    KeyEvent key;
    if (!TranslateKey(*e, &key)) {
        e->ignore();
        return;
    }
    // Function keys go up the chain whatever the modifiers; the edit
    // shortcuts are letters.
    if ((key.modifiers & kCmdKey) && key.charCode != char_FunctionKey) {
        HandleEditShortcut(commander, e);
        return;
    }
    *current = e;
    // Must come after *current is set, because HandleKeyPress reads it to hand the original event
    // to QLineEdit.
    bool handled = commander.ProcessKeyPress(key);
    *current = nullptr;
    if (handled)
        e->accept();
    else
        e->ignore();
}

} // namespace fw
