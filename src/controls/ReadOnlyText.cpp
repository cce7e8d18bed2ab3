/*
 * Lets a text be selected and copied while turning away the keys and commands that would change
 * it. CNoEditText does this with a key filter handed to its base class; CStyleEditText has no such
 * base, so its keyPressEvent dispatches the key, HandleKeyPress sorts it by ReadOnlyKeyStatus and
 * forwards only moving keys to QTextEdit. Both refuse the same commands through IsChangingCommand,
 * and pass other commands they do not handle to their base class. The program can still replace
 * the text and style parts of it through cursors on the document.
 */
#include "controls/ReadOnlyText.h"

#include "controls/NumericText.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The one list of refused commands for both classes, used when a command is sent and when its
// status is asked, so the two answers agree.
bool IsChangingCommand(fw::CommandT command)
{
    return command == fw::cmd_Cut || command == fw::cmd_Paste || command == fw::cmd_Clear;
}

} // namespace

// ---- CNoEditText ------------------------------------------------------------

CNoEditText::CNoEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID, int maxChars,
                         QWidget* parent)
    : fw::EditText(fw::WithClassID(info, class_ID), super, textTraitsID, maxChars, &ReadOnlyKeyFilter, parent)
{
    // Qt's own ways of changing a text (its context menu, dropping, the
    // selection paste of the middle button) are closed as well.
    setReadOnly(true);
}

fw::KeyStatus CNoEditText::ReadOnlyKeyFilter(fw::EditText*, fw::KeyEvent const& key)
{
    return ReadOnlyKeyStatus(key);
}

void CNoEditText::ClickSelf(fw::MouseDown const& md)
{
    fw::EditText::ClickSelf(md);
    ProcessCommand(kReadOnlyTextClicked, nullptr);
}

bool CNoEditText::ObeyCommand(fw::CommandT command, void* param)
{
    // Returning true marks the command as handled, so it does not travel on to a commander that
    // might carry it out elsewhere.
    if (IsChangingCommand(command))
        return true; // disabled; refused even when sent without asking
    return fw::EditText::ObeyCommand(command, param);
}

void CNoEditText::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    if (IsChangingCommand(command))
        status.enabled = false;
    else
        fw::EditText::FindCommandStatus(command, status);
}

// ---- CStyleEditText ---------------------------------------------------------

CStyleEditText::CStyleEditText(fw::PaneInfo const& info, fw::Commander* super, fw::ResIDT textTraitsID,
                               QWidget* parent)
    : fw::PaneWidget<QTextEdit, fw::Control>(fw::WithClassID(info, class_ID), parent), fw::Commander(super)
{
    setReadOnly(true);
    // Must follow setReadOnly, which resets the interaction flags of a QTextEdit to selection by
    // mouse; this adds selection by keyboard.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAcceptRichText(false);
    setUndoRedoEnabled(false);
    // Tab moves the focus on, as nothing can be typed here.
    setTabChangesFocus(true);
    SetFocusWidget(this);
    InstallStyledText(textTraitsID);
}

void CStyleEditText::InstallStyledText(fw::ResIDT textTraitsID)
{
    fw::TextTraits traits;
    fw::LoadTextTraits(textTraitsID, &traits);
    fw::ApplyTextTraits(this, traits);
    // Any justification other than centre or right is drawn as left.
    Qt::Alignment align = traits.justification == fw::kJustifyCenter  ? Qt::AlignHCenter
                          : traits.justification == fw::kJustifyRight ? Qt::AlignRight
                                                                      : Qt::AlignLeft;
    setAlignment(align);
    QTextCharFormat format;
    format.setFont(fw::FontOfTextTraits(traits));
    format.setForeground(fw::ToQColor(traits.color));
    // An empty document has no character to hold the style, so the current format keeps it until
    // SetText picks it up.
    setCurrentCharFormat(format);
    QString kept = toPlainText().left(255);
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.insertText(kept, format);
    // SetSelection clamps the end to the text's length, so 32767 stands for the end of the text.
    SetSelection(0, 32767);
}

std::string CStyleEditText::GetText() const
{
    return toPlainText().toStdString();
}

void CStyleEditText::SetText(std::string const& text)
{
    // The style of the first character goes to the whole new text.
    QTextCursor first(document());
    // QTextCursor::charFormat describes the character before the cursor, so the cursor has to step
    // over the first character to read its style. This happens before the text is replaced, as the
    // old style is gone afterwards.
    first.movePosition(QTextCursor::Start);
    first.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    QTextCharFormat format = document()->isEmpty() ? currentCharFormat() : first.charFormat();
    QTextCursor all(document());
    all.select(QTextCursor::Document);
    all.setCharFormat(format);
    all.insertText(QString::fromStdString(text), format);
    // Keeps the style for the next call in case the new text is empty.
    setCurrentCharFormat(format);
}

// Positions count QString's UTF-16 units, not the UTF-8 bytes of GetText: an "é" is one position
// here but two bytes there.
void CStyleEditText::SetRunStyle(int start, int end, fw::TextTraits const& style)
{
    int n = int(toPlainText().size());
    // start is clamped first because it is the lower bound for end. In a text of 10, a range of 8
    // to 4 becomes 8 to 8 and styles no character, and -3 to 20 becomes the whole text.
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    QTextCursor run(document());
    run.setPosition(start);
    run.setPosition(end, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFont(fw::FontOfTextTraits(style));
    format.setForeground(fw::ToQColor(style.color));
    run.setCharFormat(format);
}

fw::TextTraits CStyleEditText::GetRunStyle(int at) const
{
    QTextCursor c(document());
    // One past the character, since charFormat looks backwards: at 0 reads position 1, the first
    // character. An index at or beyond the end gives the last character's style.
    c.setPosition(std::clamp(at + 1, 0, int(toPlainText().size())));
    QTextCharFormat format = c.charFormat();
    QFont font = format.font();
    fw::TextTraits traits;
    traits.fontNumber = fw::kFontByName;
    traits.fontName = font.family().toStdString();
    traits.size = int16_t(font.pointSize());
    // Only bold, italic and underline are read back; other style bits are not reported.
    traits.style = int16_t((font.bold() ? fw::kStyleBold : 0) | (font.italic() ? fw::kStyleItalic : 0) |
                           (font.underline() ? fw::kStyleUnderline : 0));
    traits.color = fw::FromQColor(format.foreground().color());
    return traits;
}

void CStyleEditText::SetSelection(int start, int end)
{
    int n = int(toPlainText().size());
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    QTextCursor c = textCursor();
    c.setPosition(start);
    c.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(c);
}

int CStyleEditText::SelectionStart() const
{
    return textCursor().selectionStart();
}

int CStyleEditText::SelectionEnd() const
{
    return textCursor().selectionEnd();
}

void CStyleEditText::ClickSelf(fw::MouseDown const& md)
{
    // The widget handles the press before the command goes out, so whoever answers it finds the
    // new selection in place.
    WidgetPress(md.event);
    ProcessCommand(kReadOnlyTextClicked, nullptr);
}

bool CStyleEditText::ObeyCommand(fw::CommandT command, void* param)
{
    switch (command) {
    case fw::cmd_Copy:
        copy();
        return true;
    case fw::cmd_SelectAll:
        selectAll();
        return true;
    default:
        if (IsChangingCommand(command))
            return true; // disabled; refused even when sent without asking
        return fw::Commander::ObeyCommand(command, param);
    }
}

void CStyleEditText::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    switch (command) {
    case fw::cmd_Copy:
        // Copy is offered only with something selected, Select All only with some text.
        status.enabled = textCursor().hasSelection();
        break;
    case fw::cmd_SelectAll:
        status.enabled = !document()->isEmpty();
        break;
    default:
        if (IsChangingCommand(command))
            status.enabled = false;
        else
            fw::Commander::FindCommandStatus(command, status);
    }
}

// Returning true ends the key here, even when nothing moved; only PassUp keys go on to the
// commander chain. m_CurrentKey is null when the call does not come from a Qt key event, and a
// moving key then has no effect.
bool CStyleEditText::HandleKeyPress(fw::KeyEvent const& key)
{
    switch (ReadOnlyKeyStatus(key)) {
    case fw::keyStatus_TECursor:
        // Calls the QTextEdit version directly; this class's own keyPressEvent would dispatch the
        // key again.
        if (m_CurrentKey != nullptr)
            QTextEdit::keyPressEvent(m_CurrentKey);
        return true;
    case fw::keyStatus_ExtraEdit:
        // Home and End move; Page Up, Page Down and Clear do nothing.
        if (m_CurrentKey != nullptr && (key.charCode == fw::char_Home || key.charCode == fw::char_End))
            QTextEdit::keyPressEvent(m_CurrentKey);
        return true;
    case fw::keyStatus_Reject:
        fw::Beep();
        return true;
    case fw::keyStatus_PassUp:
        return fw::Commander::HandleKeyPress(key);
    default:
        return true; // ignored
    }
}

void CStyleEditText::keyPressEvent(QKeyEvent* e)
{
    // Lends m_CurrentKey to the dispatcher so that HandleKeyPress can reach the Qt event behind
    // the fw::KeyEvent.
    fw::DispatchTextKey(*this, e, &m_CurrentKey);
}
