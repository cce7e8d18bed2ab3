// The session's dialogs for the core: the splash, the choice between logging
// on and quitting, the logon, the password confirmation, a first password for
// the administrator, the find-job question, and the Logout item's text.
#include "dialogs/SessionDialogs.h"
#include "foundation/Translate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuBar.h"
#include "shell/AlertDialogs.h"
#include "shell/QuarryviewUI.h"

#include <cstdio>

namespace {

constexpr int kLogoutMenu = 129;
constexpr fw::CommandT kCommandLogout = 11293;

// Dialog loops end when the program does.
void WatchForTheEnd() { session_dialogs::SetEndingCheck(&ModalDialogsEnding); }

// A program started from a terminal or a script that sits at a dialog says
// so: on a display nobody watches (xvfb-run) it would look hung.
void SayWaiting(char const* what)
{
    std::fprintf(stderr, "quarryview: waiting for %s\n", what);
    std::fflush(stderr);
}

} // namespace

bool CQuarryviewUI::SessionQuestionShown(SessionQuestion question)
{
    if (m_SessionQuestionsShown)
        return true;
    if (m_UnansweredQuestion == SessionQuestion::None)
        m_UnansweredQuestion = question;
    return false;
}

void CQuarryviewUI::UIShowSplash(int milliseconds)
{
    WatchForTheEnd();
    session_dialogs::ShowSplash(milliseconds, this);
}

void CQuarryviewUI::UIAskSessionOption(int* choice)
{
    WatchForTheEnd();
    // Quit: nobody can log on here.
    if (!SessionQuestionShown(SessionQuestion::Logon)) {
        if (choice != nullptr)
            *choice = 1;
        return;
    }
    SayWaiting("the operator to log on or quit");
    int const answer = session_dialogs::AskSessionOption(this);
    if (choice != nullptr)
        *choice = answer;
}

bool CQuarryviewUI::UIAskLogon(char* name, char* password)
{
    WatchForTheEnd();
    if (!SessionQuestionShown(SessionQuestion::Logon))
        return false;
    return session_dialogs::AskLogon(name, password, this);
}

bool CQuarryviewUI::UIAskPassword(char* password)
{
    WatchForTheEnd();
    return session_dialogs::AskPassword(password, this);
}

bool CQuarryviewUI::UIAskNewAdministratorPassword(char* password)
{
    WatchForTheEnd();
    if (!SessionQuestionShown(SessionQuestion::AdministratorPassword))
        return false;
    SayWaiting("the administrator's new password (QUARRYVIEW_INITIAL_ADMIN_PASSWORD gives it without asking)");
    return session_dialogs::AskNewAdministratorPassword(password, this);
}

bool CQuarryviewUI::UIAskFindJob(char* text, unsigned char* option)
{
    WatchForTheEnd();
    return session_dialogs::AskFindJob(text, option, this);
}

std::string CQuarryviewUI::LogoutMenuText(char const* userName)
{
    std::string text = TranslateMessage("Logout");
    if (userName != nullptr) {
        text += " [";
        text += userName;
        text += "]";
    }
    return text;
}

bool CQuarryviewUI::SetLogoutItem(fw::MenuBar& bar, std::string const& text)
{
    fw::Menu* menu = bar.FetchMenu(kLogoutMenu);
    if (menu == nullptr)
        throw fw::Error(fw::err_NilPointer, "menu 129 is missing");
    int const item = menu->IndexOfCommand(kCommandLogout);
    if (item == 0)
        return false;
    // A new item after the old one, then the old one goes: the item keeps its
    // place and its command whatever the text holds.
    menu->InsertCommand(text, kCommandLogout, item);
    menu->DeleteItem(item);
    return true;
}

void CQuarryviewUI::UISetLogoutMenuText(char const* userName)
{
    m_LogoutText = LogoutMenuText(userName);
    ApplyLogoutMenuText();
}

void CQuarryviewUI::ApplyLogoutMenuText()
{
    // The logon at start runs before the menu bar is installed; the bar
    // takes the text when it comes.
    if (m_MenuBar && !m_LogoutText.empty())
        SetLogoutItem(*m_MenuBar, m_LogoutText);
}
