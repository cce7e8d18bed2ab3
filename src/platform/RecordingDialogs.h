// A standard alert for tests: records every text shown, in order, and gives
// the answers a test queued. While one exists it is the installed standard
// alert; its destructor puts the previous one back.
//
//     CRecordingDialogs dialogs;
//     dialogs.QueueAnswer(true);                // the next question gets OK/Yes
//     ... code under test ...
//     EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"Could not Move File:x"});
#pragma once

#include "platform/DefaultDialogs.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class CRecordingDialogs : public CStandardAlert {
public:
    struct SShown {
        AlertKind_Type kind;
        std::string text;
        bool answer; // what Show returned
    };

    CRecordingDialogs();
    ~CRecordingDialogs() override;
    CRecordingDialogs(CRecordingDialogs const&) = delete;
    CRecordingDialogs& operator=(CRecordingDialogs const&) = delete;

    bool Show(AlertKind_Type kind, char const* text) override;

    // Answers for the next questions, first queued first used; once the queue
    // is empty questions get the default answer (false: Cancel, No).
    void QueueAnswer(bool answer);
    void SetDefaultAnswer(bool answer);

    // Everything shown so far, in order.
    std::vector<SShown> Shown() const;
    // The texts shown so far, in order; with a kind, only those of that kind.
    std::vector<std::string> Texts() const;
    std::vector<std::string> Texts(AlertKind_Type kind) const;
    void Clear();

private:
    mutable std::mutex m_Lock; // a library thread may warn without the baton
    std::vector<SShown> m_Shown;
    std::deque<bool> m_Answers;
    bool m_DefaultAnswer = false;
    CStandardAlert* m_Previous;
};
