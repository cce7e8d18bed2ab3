/*
 * Runs the modal dialogs around a session (splash, log on or quit, passwords, job search, data set
 * name) and hands the answers back through the caller's char buffers. A dialog function builds its
 * handler, fills its panes and leaves the event loop to RunModal, which asks the check stored in
 * gEnding before each pass. Text is limited in UTF-8 bytes, not characters, both while it is typed
 * and when it is copied out. A buffer therefore needs room for the byte limit plus the terminating
 * zero.
 */
#include "dialogs/SessionDialogs.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Layout.h"
#include "platform/ui/StdControls.h"

#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace session_dialogs {

namespace {

// Holds the limit on the widget itself; its presence also tells that the limiting handler is
// already connected.
constexpr char kLimitProperty[] = "qvByteLimit";

int Utf8Length(QString const& s) { return int(s.toUtf8().size()); }

// The longest prefix of s whose UTF-8 form fits maxBytes, never splitting a
// character (nor a surrogate pair).
QString FittingPrefix(QString const& s, int maxBytes)
{
    QByteArray const utf8 = s.toUtf8();
    if (utf8.size() <= maxBytes)
        return s;
    // With "aé" (3 bytes) and room for 2, byte 2 falls inside the é, so 1 byte is kept and "a" is
    // returned.
    int const keep = CharacterBoundaryLength(utf8.constData(), maxBytes);
    return QString::fromUtf8(utf8.constData(), keep);
}

// Null until SetEndingCheck is called; RunModal then runs until done accepts a message.
bool (*gEnding)() = nullptr;

// Runs the dialog's events with the core's modal bracket; the handler's
// answers go to done until it says the loop is over. False when the program
// is ending and the loop was left without an answer.
template <class Done>
bool RunModal(fw::ModalDialogHandler& handler, Done done)
{
    CoreSetModal(true);
    try {
        for (;;) {
            // Asked before each DoDialog, so an ending program is noticed only once the previous
            // DoDialog has returned.
            if (gEnding != nullptr && gEnding()) {
                CoreSetModal(false);
                return false;
            }
            if (done(handler.DoDialog()))
                break;
        }
    } catch (...) {
        // The modal state is taken back on each way out, including an exception from DoDialog or
        // from done; otherwise the core would stay modal with no dialog running.
        CoreSetModal(false);
        throw;
    }
    CoreSetModal(false);
    return true;
}

// Runs until the OK or the Cancel message; true for OK (false also when the
// program is ending).
bool RunOKCancel(fw::ModalDialogHandler& handler, fw::MessageT okMessage, fw::MessageT cancelMessage)
{
    bool ok = false;
    RunModal(handler, [&](fw::MessageT m) {
        ok = m == okMessage;
        return m == okMessage || m == cancelMessage;
    });
    return ok;
}

// A caller's text as a field's first text: at most maxBytes, whole characters.
std::string InitialText(char const* text, int maxBytes)
{
    // strnlen reads no more than maxBytes, so a longer text is cut here, perhaps inside a
    // character; the resize below drops such a partial character.
    std::string initial(text, strnlen(text, size_t(maxBytes)));
    initial.resize(size_t(CharacterBoundaryLength(initial.c_str(), int(initial.size()))));
    return initial;
}

fw::EditText* Field(fw::Window* dialog, fw::PaneIDT id, int maxBytes)
{
    auto* field = fw::GetPane<fw::EditText>(dialog, id, fw::err_Assertion);
    LimitFieldBytes(field, maxBytes);
    return field;
}

fw::EditText* MaskedField(fw::Window* dialog, fw::PaneIDT id)
{
    fw::EditText* field = Field(dialog, id, kNameBytes);
    field->setEchoMode(QLineEdit::Password);
    return field;
}

// Reads a password field into the buffer and empties the field, so that the
// typed password stays in no widget once read.
void TakePassword(fw::EditText* field, char* buffer)
{
    CopyToBuffer(field->GetText(), buffer, kNameBytes);
    field->clear();
}

void Focus(fw::EditText* field, bool selectAll)
{
    // 32767 is the character maximum LimitFieldBytes sets, so the selection reaches the end of
    // whatever the field holds.
    if (selectAll)
        field->SetSelection(0, 32767);
    fw::Commander::SwitchTarget(field);
}

} // namespace

void SetEndingCheck(bool (*ending)()) { gEnding = ending; }

void LimitFieldBytes(fw::EditText* field, int maxBytes)
{
    if (field == nullptr)
        return;
    // The byte limit below decides (and beeps); Qt's character limit would
    // refuse silently first.
    field->setMaxLength(32767);
    // A second call changes only the number. The connected handler reads the property at each
    // change, so it follows the new limit, and a second connection would cut and beep twice. Text
    // already in the field is not cut until it next changes.
    if (field->property(kLimitProperty).isValid()) {
        field->setProperty(kLimitProperty, maxBytes);
        return;
    }
    field->setProperty(kLimitProperty, maxBytes);
    QObject::connect(field, &QLineEdit::textChanged, field, [field](QString const& text) {
        int const limit = field->property(kLimitProperty).toInt();
        if (Utf8Length(text) <= limit)
            return;
        // Cut what was just inserted (before the cursor), not the text after it.
        int cursor = field->cursorPosition();
        QString const before = text.left(cursor), after = text.mid(cursor);
        // With limit 5, typing X after "ab" in "abcde" gives before "abX" and after "cde". The 3
        // bytes after the cursor leave room for 2, so "ab" is kept and the text is "abcde" again
        // with the cursor at 2.
        int const roomBefore = limit - Utf8Length(after);
        QString kept = roomBefore > 0 ? FittingPrefix(before, roomBefore) : QString();
        QString result = kept + after;
        // Reached when the text after the cursor is over the limit by itself; kept is empty then
        // and the tail is cut.
        if (Utf8Length(result) > limit)
            result = FittingPrefix(result, limit);
        // Without the blocker setText would emit textChanged and enter this handler again. Other
        // listeners of the field do not hear of the cut either.
        QSignalBlocker quiet(field);
        field->setText(result);
        field->setCursorPosition(std::min(int(kept.size()), int(result.size())));
        fw::Beep();
    });
}

void LimitEditorBytes(QPlainTextEdit* editor, int maxBytes)
{
    if (editor == nullptr)
        return;
    if (editor->property(kLimitProperty).isValid()) {
        editor->setProperty(kLimitProperty, maxBytes);
        return;
    }
    editor->setProperty(kLimitProperty, maxBytes);
    QTextDocument* doc = editor->document();
    QObject::connect(doc, &QTextDocument::contentsChange, editor, [editor, doc](int position, int, int added) {
        int const limit = editor->property(kLimitProperty).toInt();
        // The removal at the end of this handler changes the document too; a change that adds
        // nothing stops here.
        if (added <= 0)
            return;
        QString const all = doc->toPlainText();
        int const excess = Utf8Length(all) - limit;
        if (excess <= 0)
            return;
        // The inserted range, as the document counts it; remove whole
        // characters from its end until the text fits.
        int const end = std::min(position + added, int(all.size()));
        QString const inserted = all.mid(position, end - position);
        int const insertedBytes = Utf8Length(inserted);
        // With limit 5, pasting "XYZ" after "ab" in "abcd" makes 7 bytes, an excess of 2; 1 of the
        // 3 inserted bytes stays and the text becomes "abXcd". Zero when the excess is larger than
        // the insertion, as after the limit was lowered.
        int const keepBytes = std::max(0, insertedBytes - excess);
        QString const kept = FittingPrefix(inserted, keepBytes);
        QTextCursor cut(doc);
        cut.setPosition(position + int(kept.size()));
        cut.setPosition(end, QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        fw::Beep();
    });
}

// The buffer must hold maxBytes + 1 bytes, since the zero may land at index maxBytes. A longer
// text is cut at a character boundary.
void CopyToBuffer(std::string const& text, char* buffer, int maxBytes)
{
    int const n = CharacterBoundaryLength(text.c_str(), std::min(int(text.size()), maxBytes));
    std::memcpy(buffer, text.data(), size_t(n));
    buffer[n] = 0;
}

void ShowSplash(int milliseconds, fw::Commander* super)
{
    fw::ModalDialogHandler handler(kSplashLayout, super);
    unsigned const wait = SplashTicks(milliseconds);
    unsigned const start = GetTicks();
    // Messages are ignored and only time ends the loop. The unsigned difference stays right when
    // the tick counter wraps past zero between the two readings.
    RunModal(handler, [&](fw::MessageT) { return GetTicks() - start >= wait; });
}

// Returns 0 for log on and 1 for quit; other messages keep the dialog open.
int AskSessionOption(fw::Commander* super)
{
    fw::ModalDialogHandler handler(kSessionLayout, super);
    int choice = 0;
    bool const answered = RunModal(handler, [&](fw::MessageT m) {
        if (m == kMsgLogOn || m == kMsgQuit) {
            choice = m == kMsgQuit ? 1 : 0;
            return true;
        }
        return false;
    });
    // A program that is ending has nobody to log on.
    return answered ? choice : 1;
}

// Both buffers supply the first text and take the result, each with kNameBytes + 1 bytes. They are
// rewritten after Cancel or an ending program too, so only the return value tells whether the
// entry was confirmed.
bool AskLogon(char* name, char* password, fw::Commander* super)
{
    fw::ModalDialogHandler handler(kLogonLayout, super);
    fw::Window* dialog = handler.GetDialog();
    fw::EditText* nameField = Field(dialog, kNameField, kNameBytes);
    fw::EditText* passwordField = MaskedField(dialog, kPasswordField);
    nameField->SetText(name);
    passwordField->SetText(password);
    Focus(nameField, true);
    bool const ok = RunOKCancel(handler, kMsgLogonOK, kMsgLogonCancel);
    CopyToBuffer(nameField->GetText(), name, kNameBytes);
    TakePassword(passwordField, password);
    return ok;
}

bool AskPassword(char* password, fw::Commander* super)
{
    fw::ModalDialogHandler handler(kPasswordLayout, super);
    fw::EditText* field = MaskedField(handler.GetDialog(), kPasswordField);
    field->SetText(password);
    Focus(field, true);
    bool const ok = RunOKCancel(handler, kMsgLogonOK, kMsgLogonCancel);
    TakePassword(field, password);
    return ok;
}

// Returns null when the pair is accepted, otherwise an untranslated text the caller passes to
// TranslateMessage. The empty test comes first because two empty fields would match.
char const* NewPasswordRefusal(std::string const& first, std::string const& second)
{
    if (first.empty())
        return "Blank passwords are not allowed.";
    if (first != second)
        return "Passwords do not match.";
    return nullptr;
}

bool AskNewAdministratorPassword(char* password, fw::Commander* super)
{
    fw::ModalDialogHandler handler(kNewAdminPasswordLayout, super);
    fw::Window* dialog = handler.GetDialog();
    fw::EditText* first = MaskedField(dialog, kPasswordField);
    fw::EditText* second = MaskedField(dialog, kConfirmField);
    first->clear();
    second->clear();
    Focus(first, false);
    bool ok = false;
    // The check runs inside the loop, so a refused pair returns false and the dialog stays open
    // for another try. The password buffer is written only for an accepted pair.
    RunModal(handler, [&](fw::MessageT m) {
        if (m == fw::msg_Cancel)
            return true;
        if (m != fw::msg_OK)
            return false;
        std::string const a = first->GetText(), b = second->GetText();
        if (char const* refusal = NewPasswordRefusal(a, b)) {
            // Emptied before the warning is shown, so both entries are typed anew afterwards.
            first->clear();
            second->clear();
            Focus(first, false);
            CWarningDialog::DisplayWarning(TranslateMessage(refusal));
            return false;
        }
        CopyToBuffer(a, password, kNameBytes);
        ok = true;
        return true;
    });
    // Reached after OK, Cancel and an ending program alike, so the typed text is removed from the
    // fields in each case.
    first->clear();
    second->clear();
    return ok;
}

bool AskFindJob(char* text, unsigned char* option, fw::Commander* super)
{
    fw::ModalDialogHandler handler(kFindJobLayout, super);
    fw::Window* dialog = handler.GetDialog();
    fw::EditText* field = Field(dialog, kSearchField, kSearchBytes);
    auto* box = fw::GetPane<fw::CheckBox>(dialog, kRefreshCheckBox, fw::err_Assertion);
    field->SetText(InitialText(text, kSearchBytes));
    {
        // Setting the box's first value must not send its message as if the operator had clicked
        // it.
        fw::StopBroadcastingScope quiet(*box);
        box->SetValue(*option != 0 ? 1 : 0);
    }
    Focus(field, true);
    // After Cancel or an ending program, text and option keep the values the caller passed in.
    if (!RunOKCancel(handler, fw::msg_OK, fw::msg_Cancel))
        return false;
    CopyToBuffer(field->GetText(), text, kSearchBytes);
    *option = box->GetValue() != 0 ? 1 : 0;
    return true;
}

// bufferBytes counts the terminating zero: a 32-byte buffer gives a 31-byte limit. A size of 1
// leaves room only for an empty name, and anything smaller returns false before a dialog is built.
bool AskDataSetName(int layoutID, char* name, int bufferBytes, fw::Commander* super)
{
    if (bufferBytes < 1)
        return false;
    fw::ModalDialogHandler handler(layoutID, super);
    fw::EditText* field = Field(handler.GetDialog(), kOneStringField, bufferBytes - 1);
    field->SetText(InitialText(name, bufferBytes - 1));
    Focus(field, true);
    if (!RunOKCancel(handler, fw::msg_OK, fw::msg_Cancel))
        return false;
    CopyToBuffer(field->GetText(), name, bufferBytes - 1);
    return true;
}

} // namespace session_dialogs
