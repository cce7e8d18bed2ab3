/*
 * Follows dialogs from the static front ends through the installed implementation pointers to the
 * standard alert. CRecordingDialogs takes the place of that alert, keeping the texts and supplying
 * answers; without it, texts go to stderr and questions are answered with false. Warnings raised
 * off the main thread or through SilentWarning wait in the deferred queue until the main thread
 * idles or calls ShowDeferredWarnings. Tests that swap the pointers do not put them back
 * themselves.
 */
#include "foundation/Dialogs.h"

#include "foundation/CoreHelper.h"
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::string>;
std::string const kEllipsis = "\xE2\x80\xA6";

TEST(DefaultDialogs, ShowTheExactTextsThroughTheStandardAlert)
{
    CRecordingDialogs dialogs;
    // Notices return false even when their text was shown, so a caller cannot tell from the result
    // whether it was.
    EXPECT_FALSE(gAlertDialogImp->DisplayAlert("Disk is full."));
    EXPECT_FALSE(CWarningDialog::DisplayWarning("Could not Move File:Job 12.pgb"));
    CYesNoDialog::DisplayYesNo("Delete the job?");
    COKCancelDialog::DisplayOKCancel("Output 3 jobs?");

    std::vector<CRecordingDialogs::SShown> shown = dialogs.Shown();
    // Stops the test on a wrong count, because the lines below index all four entries.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].kind, AlertKind_Type::kAlert);
    EXPECT_EQ(shown[1].kind, AlertKind_Type::kWarning);
    EXPECT_EQ(shown[2].kind, AlertKind_Type::kYesNo);
    EXPECT_EQ(shown[3].kind, AlertKind_Type::kOKCancel);
    EXPECT_EQ(dialogs.Texts(),
        (Texts{"Disk is full.", "Could not Move File:Job 12.pgb", "Delete the job?", "Output 3 jobs?"}));
}

TEST(DefaultDialogs, QuestionsReturnTheInjectedAnswersThenTheDefault)
{
    CRecordingDialogs dialogs;
    // Answers are used in the order queued, and both kinds of question share the queue: q1, q2 and
    // q3 take true, false and true. Then q4 finds it empty and gets the default answer, which is
    // false until SetDefaultAnswer changes it.
    dialogs.QueueAnswer(true);
    dialogs.QueueAnswer(false);
    dialogs.QueueAnswer(true);
    EXPECT_TRUE(COKCancelDialog::DisplayOKCancel("q1"));
    EXPECT_FALSE(CYesNoDialog::DisplayYesNo("q2"));
    EXPECT_TRUE(gYesNoDialogImp->DisplayYesNo("q3"));
    EXPECT_FALSE(gOKCancelDialogImp->DisplayOKCancel("q4")); // queue used up: Cancel
    dialogs.SetDefaultAnswer(true);
    EXPECT_TRUE(CYesNoDialog::DisplayYesNo("q5"));
    // Notices take no answer from the queue.
    dialogs.QueueAnswer(true);
    EXPECT_FALSE(gAlertDialogImp->DisplayAlert("notice"));
    EXPECT_TRUE(COKCancelDialog::DisplayOKCancel("q6"));
}

TEST(DefaultDialogs, HeadlessQuestionsAnswerCancelAndNoAndPrintTheText)
{
    // No recorder is installed here, so the texts reach stderr. The capture has to start before
    // the first dialog, and GetCapturedStderr both ends it and returns what was printed.
    testing::internal::CaptureStderr();
    bool ok = COKCancelDialog::DisplayOKCancel("Really output?");
    bool yes = CYesNoDialog::DisplayYesNo("Really delete?");
    bool warned = CWarningDialog::DisplayWarning("Corrupt Image (Header Read error).");
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(ok);
    EXPECT_FALSE(yes);
    EXPECT_FALSE(warned);
    EXPECT_NE(printed.find("Really output?"), std::string::npos);
    EXPECT_NE(printed.find("Really delete?"), std::string::npos);
    EXPECT_NE(printed.find("Corrupt Image (Header Read error)."), std::string::npos);
}

TEST(DefaultDialogs, LongQuestionsAreStillAskedCutWithAnEllipsis)
{
    CRecordingDialogs dialogs;
    dialogs.QueueAnswer(true);
    dialogs.QueueAnswer(true);
    // 19 + 300 = 319 bytes, more than the display limit. The true answers below show that an
    // overlong question is still put to the user and not refused with false.
    std::string question = "Delete these jobs? " + std::string(300, 'j');
    EXPECT_TRUE(CYesNoDialog::DisplayYesNo(question.c_str()));
    EXPECT_TRUE(COKCancelDialog::DisplayOKCancel(question.c_str()));
    std::string warning(400, 'w');
    CWarningDialog::DisplayWarning(warning.c_str());
    gAlertDialogImp->DisplayAlert(warning.c_str());

    // The limit counts bytes and includes the three of the ellipsis. Questions and notices are cut
    // by the same rule.
    std::string cutQuestion = question.substr(0, kDisplayTextMax - 3) + kEllipsis;
    std::string cutWarning = warning.substr(0, kDisplayTextMax - 3) + kEllipsis;
    EXPECT_EQ(dialogs.Texts(), (Texts{cutQuestion, cutQuestion, cutWarning, cutWarning}));
}

TEST(DefaultDialogs, SilentWarningIsShownOnceLaterOnTheMainThread)
{
    CRecordingDialogs dialogs;
    // Called on the main thread, where DisplayWarning would show the text at once; SilentWarning
    // queues it even here. The first idle time below shows it and the second finds the queue
    // empty.
    EXPECT_FALSE(CWarningDialog::SilentWarning("Scan of input failed."));
    EXPECT_TRUE(dialogs.Shown().empty());
    GiveIdleTime();
    GiveIdleTime();
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning), (Texts{"Scan of input failed."}));
}

TEST(DefaultDialogs, WarningOffTheMainThreadWaitsForTheMainThread)
{
    CRecordingDialogs dialogs;
    // A value the recorder would not report here, so a 0 afterwards proves that the thread body
    // ran.
    size_t shownInThread = 99;
    CQVThread thread([&] {
        CWarningDialog::DisplayWarning("from the scan");
        // Read right after the call, still on the thread: DisplayWarning has returned without
        // showing the text and without waiting for the main thread to do so.
        shownInThread = dialogs.Shown().size();
    });
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
    EXPECT_EQ(shownInThread, 0u);
    EXPECT_EQ(ShowDeferredWarnings(), 1);
    EXPECT_EQ(dialogs.Texts(), (Texts{"from the scan"}));
}

TEST(DialogFrontEnds, WithoutImplementationsAnswerFalseAndShowNothing)
{
    CRecordingDialogs dialogs;
    // With a default of true, a false below must come from the front end itself and not from an
    // answer given by the recorder.
    dialogs.SetDefaultAnswer(true);
    gOKCancelDialogImp = nullptr;
    gYesNoDialogImp = nullptr;
    gWarningDialogImp = nullptr;
    EXPECT_FALSE(COKCancelDialog::DisplayOKCancel("q"));
    EXPECT_FALSE(CYesNoDialog::DisplayYesNo("q"));
    EXPECT_FALSE(CWarningDialog::DisplayWarning("w"));
    EXPECT_FALSE(CWarningDialog::SilentWarning("w"));
    // Neither warning was queued, so one raised while no implementation is installed is dropped,
    // not kept for later.
    EXPECT_FALSE(DeferredWarningPending());
    EXPECT_TRUE(dialogs.Shown().empty());
}

// An application dialog set that answers yes to everything and counts.
class CYesEverything : public COKCancelDialogImp, public CYesNoDialogImp {
public:
    // Both kinds of question append to this one list, so a test can check their order across the
    // two interfaces.
    std::vector<std::string> asked;
    bool DisplayOKCancel(char const* text) override { return Ask(text); }
    bool DisplayYesNo(char const* text) override { return Ask(text); }

private:
    bool Ask(char const* text)
    {
        asked.push_back(text);
        return true;
    }
};

TEST(DialogFrontEnds, CallTheInstalledImplementation)
{
    CRecordingDialogs dialogs;
    CYesEverything app;
    // One object serves both pointers; each assignment converts it to the matching base class. The
    // recorder stays empty at the end because the installed set answers without reaching the
    // standard alert.
    gOKCancelDialogImp = &app;
    gYesNoDialogImp = &app;
    EXPECT_TRUE(COKCancelDialog::DisplayOKCancel("a"));
    EXPECT_TRUE(CYesNoDialog::DisplayYesNo("b"));
    EXPECT_EQ(app.asked, (Texts{"a", "b"}));
    EXPECT_TRUE(dialogs.Shown().empty());
}

// Runs after tests that swapped the implementations out: the test main puts
// the headless defaults back before every test.
TEST(TestHarness, EveryTestStartsHeadlessWithATemporaryDataRoot)
{
    // Compares addresses, so a different object of the same class would not pass as the default.
    EXPECT_EQ(gCoreHelper, &gDefaultCoreHelper);
    EXPECT_EQ(gAlertDialogImp, &gDefaultAlertDialogImp);
    EXPECT_EQ(gOKCancelDialogImp, &gDefaultOKCancelDialogImp);
    EXPECT_EQ(gWarningDialogImp, &gDefaultWarningDialogImp);
    EXPECT_EQ(gYesNoDialogImp, &gDefaultYesNoDialogImp);
    EXPECT_FALSE(gModal);
    EXPECT_FALSE(DeferredWarningPending());
    char const* home = std::getenv("QUARRYVIEW_HOME");
    // Must stop the test on null, because the lines below build a path and a string from the
    // pointer.
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(home));
    EXPECT_NE(std::string(home).find("qvtest-"), std::string::npos);
}

} // namespace
