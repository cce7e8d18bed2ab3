/*
 * Answers alerts from a script and records them, with one mutex guarding the record, the queued
 * answers and the default, so other threads may show alerts while a test reads. The constructor
 * keeps the alert it displaced for the destructor to reinstall, so nested recorders must be
 * destroyed in reverse order of creation.
 */
#include "platform/RecordingDialogs.h"

CRecordingDialogs::CRecordingDialogs() : m_Previous(InstallStandardAlert(this)) {}

CRecordingDialogs::~CRecordingDialogs()
{
    InstallStandardAlert(m_Previous);
}

bool CRecordingDialogs::Show(AlertKind_Type kind, char const* text)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    bool answer = false;
    // Only questions use up a queued answer; other kinds record false and leave the queue for the
    // next question.
    if (kind == AlertKind_Type::kOKCancel || kind == AlertKind_Type::kYesNo) {
        answer = m_DefaultAnswer;
        if (!m_Answers.empty()) {
            answer = m_Answers.front();
            m_Answers.pop_front();
        }
    }
    m_Shown.push_back({kind, text ? text : "", answer});
    return answer;
}

void CRecordingDialogs::QueueAnswer(bool answer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Answers.push_back(answer);
}

void CRecordingDialogs::SetDefaultAnswer(bool answer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_DefaultAnswer = answer;
}

std::vector<CRecordingDialogs::SShown> CRecordingDialogs::Shown() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // Copied under the lock, so the caller's list stays valid while further alerts are added.
    return m_Shown;
}

std::vector<std::string> CRecordingDialogs::Texts() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> texts;
    for (SShown const& shown : m_Shown)
        texts.push_back(shown.text);
    return texts;
}

std::vector<std::string> CRecordingDialogs::Texts(AlertKind_Type kind) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<std::string> texts;
    for (SShown const& shown : m_Shown)
        if (shown.kind == kind)
            texts.push_back(shown.text);
    return texts;
}

void CRecordingDialogs::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    // The default answer survives clearing.
    m_Shown.clear();
    m_Answers.clear();
}
