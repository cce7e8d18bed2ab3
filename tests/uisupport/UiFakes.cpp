/*
 * Scripted dialog answers and a beep counter for tests. Both dialogs record the request, run the
 * test's action, then take the oldest queued answer.
 */
#include "uisupport/UiFakes.h"

#include "platform/ui/Keys.h"

namespace ui_test {

fw::FolderDialogReply FakeFolderDialog::ChooseFolder(fw::FolderDialogRequest const& request)
{
    m_Requests.push_back(request);
    if (m_Action)
        m_Action(request);
    // Checked after the action, so an answer queued by the action itself still counts.
    if (m_Replies.empty())
        return {};
    fw::FolderDialogReply reply = m_Replies.front();
    m_Replies.pop_front();
    return reply;
}

bool FakeColorPicker::PickColor(QWidget*, std::string const&, fw::RGBColor initial, fw::RGBColor* chosen)
{
    m_Initials.push_back(initial);
    if (m_Action)
        m_Action();
    if (m_Answers.empty())
        return false;
    auto answer = m_Answers.front();
    m_Answers.pop_front();
    // On cancel the caller's colour is left untouched.
    if (answer.first)
        *chosen = answer.second;
    return answer.first;
}

RecordingBeeps::RecordingBeeps()
{
    // Handler and context are saved as a pair; nested recorders must end in reverse order.
    m_PreviousHandler = fw::GetBeepHandler(&m_PreviousContext);
    fw::SetBeepHandler(&Beeped, this);
}

RecordingBeeps::~RecordingBeeps()
{
    fw::SetBeepHandler(m_PreviousHandler, m_PreviousContext);
}

void RecordingBeeps::Beeped(void* self)
{
    ++static_cast<RecordingBeeps*>(self)->m_Count;
}

} // namespace ui_test
