// The modal dialogs of a session and the one-string name questions: the
// splash, the choice between logging on and quitting, the logon, the
// password confirmation, a new administrator password, the find-job
// question and the data-set name questions.
//
// Every dialog is made from its layout with the given super commander and
// run by the framework's modal dialog handler until one of the messages it
// waits for arrives. Texts go back into the caller's buffers cut at a UTF-8
// character boundary, always zero-terminated: the fields themselves refuse
// text beyond their byte limit, so nothing is lost silently.
#pragma once

#include "platform/ui/Types.h"

#include <string>

class QPlainTextEdit;

namespace fw {
class Commander;
class EditText;
} // namespace fw

namespace session_dialogs {

constexpr int kSplashLayout = 3000;
constexpr int kSessionLayout = 29700;
constexpr int kLogonLayout = 29800;
constexpr int kPasswordLayout = 29900;
constexpr int kNewAdminPasswordLayout = 29910;
constexpr int kFindJobLayout = 19000;

// Messages of the session dialogs' buttons.
constexpr fw::MessageT kMsgLogOn = 29702;
constexpr fw::MessageT kMsgQuit = 29703;
constexpr fw::MessageT kMsgLogonOK = 29803;
constexpr fw::MessageT kMsgLogonCancel = 29804;

// Panes.
constexpr fw::PaneIDT kNameField = 1;
constexpr fw::PaneIDT kPasswordField = 2;
constexpr fw::PaneIDT kConfirmField = 3; // the new administrator password's second entry
constexpr fw::PaneIDT kSearchField = 1;
constexpr fw::PaneIDT kRefreshCheckBox = 4;
constexpr fw::PaneIDT kOneStringField = 1;

// Byte limits: the user records hold names and passwords in 128 bytes, the
// core's search text in 256, the data-set names in 32.
constexpr int kNameBytes = 127;
constexpr int kSearchBytes = 255;
constexpr int kDataSetNameBytes = 31;
// The notes editor: the core's read-back buffer holds 16384 bytes.
constexpr int kNotesBytes = 16383;

// The program is ending: every loop here ends at its next pass as if
// cancelled (the session choice as quit). Null: never.
void SetEndingCheck(bool (*ending)());

// The field accepts at most maxBytes bytes of UTF-8: typed or pasted text
// beyond it is cut at a character boundary, with a beep. Idempotent.
void LimitFieldBytes(fw::EditText* field, int maxBytes);
// The same for a multi-line editor (the job notes).
void LimitEditorBytes(QPlainTextEdit* editor, int maxBytes);
// Copies text into buffer: at most maxBytes bytes in whole characters, then
// a zero byte (the buffer holds maxBytes + 1).
void CopyToBuffer(std::string const& text, char* buffer, int maxBytes);

// Milliseconds to ticks (60 a second), as the splash waits.
constexpr unsigned SplashTicks(int milliseconds)
{
    return milliseconds <= 0 ? 0u : unsigned((long long)milliseconds * 60 / 1000);
}

// Shows the splash and lets its events run until SplashTicks(milliseconds)
// ticks have passed (at least one pass of events), whatever is clicked.
void ShowSplash(int milliseconds, fw::Commander* super);

// 0: log on, 1: quit.
int AskSessionOption(fw::Commander* super);

// name and password: 128-byte buffers. Both are written back whatever the
// answer; true for OK. The password field is masked and cleared.
bool AskLogon(char* name, char* password, fw::Commander* super);

// password: a 128-byte buffer, written back whatever the answer; true for OK.
bool AskPassword(char* password, fw::Commander* super);

// Asks for a new password twice until both entries are equal (exactly) and
// not empty, or the operator cancels. password: a 128-byte buffer, written
// only on OK.
bool AskNewAdministratorPassword(char* password, fw::Commander* super);
// The refusal for a pair of entries; null when they are accepted.
char const* NewPasswordRefusal(std::string const& first, std::string const& second);

// text: a buffer of at least 256 bytes; option: the refresh flag. Cancel
// changes neither; true for OK.
bool AskFindJob(char* text, unsigned char* option, fw::Commander* super);

// The one-string name dialog of layoutID; name: a buffer of bufferBytes
// bytes holding the current name. OK writes at most bufferBytes - 1 bytes
// and a zero and answers true; Cancel leaves the buffer as it was.
bool AskDataSetName(int layoutID, char* name, int bufferBytes, fw::Commander* super);

} // namespace session_dialogs
