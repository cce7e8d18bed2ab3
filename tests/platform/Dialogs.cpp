/*
 * Checks what ShowStandardAlert does without a screen. By default an alert becomes one line on
 * stderr and is answered false; while a CRecordingDialogs object is installed, the alert goes to
 * that object, which keeps the text and gives the next queued answer. The installed handler is
 * shared state, replaced when a recorder is created and restored when it goes away, so recorders
 * have to end in the reverse order of their creation.
 */
#include "platform/DefaultDialogs.h"
#include "platform/RecordingDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(HeadlessAlert, PrintsOneLinePerTextAndAnswersTheCancelButton)
{
    testing::internal::CaptureStderr();
    // The chain goes on only while the answers are false, so a single true would also leave later
    // lines out of the printed text. The null text at the end prints as an empty one.
    bool answers = ShowStandardAlert(AlertKind_Type::kAlert, "notice") ||
        ShowStandardAlert(AlertKind_Type::kWarning, "warning text") ||
        ShowStandardAlert(AlertKind_Type::kOKCancel, "ok or cancel?") ||
        ShowStandardAlert(AlertKind_Type::kYesNo, "yes or no?") ||
        ShowStandardAlert(AlertKind_Type::kWarning, nullptr);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(answers);
    EXPECT_EQ(printed,
        "Quarryview alert: notice\n"
        "Quarryview warning: warning text\n"
        "Quarryview question (OK/Cancel, answered Cancel): ok or cancel?\n"
        "Quarryview question (Yes/No, answered No): yes or no?\n"
        "Quarryview warning: \n");
}

TEST(RecordingAlert, NestedRecordersEachRestoreTheOneBefore)
{
    CRecordingDialogs outer;
    {
        CRecordingDialogs inner;
        inner.QueueAnswer(true);
        EXPECT_TRUE(ShowStandardAlert(AlertKind_Type::kYesNo, "inner"));
        EXPECT_EQ(inner.Texts(), std::vector<std::string>{"inner"});
    }
    // The inner recorder is gone, so this alert must reach the outer one, which saw nothing of the
    // first.
    ShowStandardAlert(AlertKind_Type::kWarning, "outer");
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"outer"});
    EXPECT_EQ(outer.Texts(AlertKind_Type::kYesNo), std::vector<std::string>{});
    outer.Clear();
    EXPECT_TRUE(outer.Shown().empty());
}

TEST(RecordingAlert, RecordsTheAnswerItGave)
{
    CRecordingDialogs dialogs;
    // One answer is queued for two questions; once the queue is empty, the answer is false.
    dialogs.QueueAnswer(true);
    ShowStandardAlert(AlertKind_Type::kOKCancel, "first");
    ShowStandardAlert(AlertKind_Type::kOKCancel, "second");
    auto shown = dialogs.Shown();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].answer);
    EXPECT_FALSE(shown[1].answer);
}

TEST(RecordingAlert, InstallingNullRestoresTheHeadlessAlert)
{
    CRecordingDialogs dialogs;
    CStandardAlert* replaced = InstallStandardAlert(nullptr);
    EXPECT_EQ(replaced, &dialogs);
    testing::internal::CaptureStderr();
    ShowStandardAlert(AlertKind_Type::kAlert, "to stderr");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Quarryview alert: to stderr\n");
    // Puts the recorder back, so that its destructor finds the handler its constructor had
    // installed.
    InstallStandardAlert(&dialogs);
    EXPECT_TRUE(dialogs.Shown().empty());
}

} // namespace
