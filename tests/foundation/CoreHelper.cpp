/*
 * Checks the hooks through which core code reaches its host: thread identity, idle and yield time,
 * the modal flag, and warnings put off until the main thread can show them. The Core calls go
 * through the helper last given to SetCoreHelper, while warnings raised off the main thread enter
 * a queue that ShowDeferredWarnings or idle time on the main thread empties. CRecordingDialogs
 * takes the place of the screen. Tests may leave their own helper or dialog installed, because the
 * test main restores the headless defaults before every test.
 */
#include "foundation/CoreHelper.h"

#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "platform/RecordingDialogs.h"
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::string Repeat(std::string const& piece, int times)
{
    std::string text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// U+2026 takes three bytes in UTF-8, which is why the expected cuts keep kDisplayTextMax - 3 bytes
// of text.
std::string const kEllipsis = "\xE2\x80\xA6";

// Runs body on a cooperative thread and waits for it.
void RunOnThread(std::function<void()> body)
{
    CQVThread thread(std::move(body));
    // ASSERT_TRUE returns from this function, not from the calling test, so after a failed start
    // the test goes on to its own checks.
    ASSERT_TRUE(thread.Start());
    ASSERT_TRUE(thread.Join());
}

TEST(CoreHelperInterface, BaseDefaultsAreHarmless)
{
    CMacCoreHelperImp plain;
    SetCoreHelper(&plain);
    CRecordingDialogs dialogs;
    // The base class answers false even though this is the main thread. Below, it also keeps no
    // warning and leaves gModal alone.
    EXPECT_FALSE(CoreInMainThread());
    EXPECT_FALSE(CoreAsyncWarning("dropped"));
    EXPECT_FALSE(DeferredWarningPending());
    CoreIdleTime();
    CoreYieldTime();
    CoreSetModal(true);
    EXPECT_FALSE(gModal);
    EXPECT_TRUE(CoreRunSynchronously());
    EXPECT_EQ(CoreSuspendUntilAsynchResume(nullptr), 0);
    EXPECT_TRUE(dialogs.Shown().empty());
}

TEST(CoreHelperInterface, InstallingNullPutsTheHeadlessHelperBack)
{
    CMacCoreHelperImp plain;
    // SetCoreHelper returns the helper it replaces, so a caller can put it back later. Null
    // selects gDefaultCoreHelper, so gCoreHelper does not become null.
    EXPECT_EQ(SetCoreHelper(&plain), &gDefaultCoreHelper);
    EXPECT_EQ(SetCoreHelper(nullptr), &plain);
    EXPECT_EQ(gCoreHelper, &gDefaultCoreHelper);
}

TEST(HeadlessCoreHelper, KnowsTheMainThread)
{
    EXPECT_TRUE(CoreInMainThread());
    // Starts as true so that the check below passes only if the thread really ran and wrote false.
    bool inThread = true;
    RunOnThread([&] { inThread = CoreInMainThread(); });
    EXPECT_FALSE(inThread);
    EXPECT_TRUE(CoreRunSynchronously());
    EXPECT_EQ(CoreSuspendUntilAsynchResume(nullptr), 0);
}

TEST(HeadlessCoreHelper, SetModalSetsTheSharedFlag)
{
    CoreSetModal(true);
    EXPECT_TRUE(gModal);
    CoreSetModal(false);
    EXPECT_FALSE(gModal);
}

TEST(HeadlessCoreHelper, MainThreadKeepsTheProcessorAtYieldsButNotAtIdleTime)
{
    bool ran = false;
    CQVThread thread([&] { ran = true; });
    ASSERT_TRUE(thread.Start());
    // Waits until the other thread is asking for the processor. Otherwise ran could stay false
    // merely because the thread had not started yet, and the yield below would prove nothing.
    while (CQVThread::WaitingForBaton() == 0)
        std::this_thread::yield();
    CoreYieldTime(); // a long main-thread loop keeps going
    EXPECT_FALSE(ran);
    GiveIdleTime(); // a wait lets the other thread run
    EXPECT_TRUE(ran);
    thread.Join();
}

TEST(HeadlessCoreHelper, BackgroundYieldHandsTimeToTheMainThread)
{
    std::vector<std::string> order;
    CQVThread thread([&] {
        order.push_back("thread before yield");
        CoreYieldTime();
        order.push_back("thread after yield");
    });
    ASSERT_TRUE(thread.Start());
    while (!thread.IsDone()) {
        order.push_back("main idle");
        GiveIdleTime();
    }
    thread.Join();
    // The shortest run is main idle, thread before yield, main idle, thread after yield: four
    // entries. More idle entries can come first while the thread is still starting.
    ASSERT_GE(order.size(), 4u);
    auto before = std::find(order.begin(), order.end(), "thread before yield");
    ASSERT_NE(before, order.end());
    ASSERT_NE(before + 1, order.end());
    EXPECT_EQ(*(before + 1), "main idle"); // the yield let main in between
}

TEST(DeferredWarnings, TwoWarningsFromABackgroundThreadAreShownInOrderOnTheMainThread)
{
    CRecordingDialogs dialogs;
    RunOnThread([] {
        EXPECT_FALSE(CoreAsyncWarning("First warning"));
        EXPECT_FALSE(CWarningDialog::DisplayWarning("Second warning"));
        // Showing is the main thread's business.
        EXPECT_EQ(ShowDeferredWarnings(), 0);
    });
    EXPECT_TRUE(dialogs.Shown().empty());
    EXPECT_TRUE(DeferredWarningPending());

    GiveIdleTime();
    EXPECT_EQ(dialogs.Texts(AlertKind_Type::kWarning),
        (std::vector<std::string>{"First warning", "Second warning"}));
    EXPECT_FALSE(DeferredWarningPending());

    GiveIdleTime(); // shown once only
    EXPECT_EQ(dialogs.Shown().size(), 2u);
}

TEST(DeferredWarnings, LongWarningIsShownCutWithAnEllipsis)
{
    CRecordingDialogs dialogs;
    // 300 bytes of ASCII, more than kDisplayTextMax. Every byte is a character here, so the cut
    // text fills the limit exactly.
    std::string text = Repeat("0123456789", 30);
    RunOnThread([&] { CoreAsyncWarning(text.c_str()); });
    EXPECT_EQ(ShowDeferredWarnings(), 1);
    ASSERT_EQ(dialogs.Shown().size(), 1u);
    std::string shown = dialogs.Shown()[0].text;
    EXPECT_EQ(shown.size(), kDisplayTextMax);
    EXPECT_EQ(shown, text.substr(0, kDisplayTextMax - 3) + kEllipsis);
}

TEST(DeferredWarnings, AFullQueueKeepsTheFirstAndTheNewest)
{
    CRecordingDialogs dialogs;
    // With a capacity of N, warnings 0 to N-2 stay and the last place ends up with the newest,
    // N+7. The eight in between, N-1 to N+6, are lost.
    int const sent = kDeferredWarningCapacity + 8;
    for (int i = 0; i < sent; ++i)
        QueueDeferredWarning(("warning " + std::to_string(i)).c_str());
    EXPECT_EQ(ShowDeferredWarnings(), kDeferredWarningCapacity);
    std::vector<std::string> expected;
    for (int i = 0; i < kDeferredWarningCapacity - 1; ++i)
        expected.push_back("warning " + std::to_string(i));
    expected.push_back("warning " + std::to_string(sent - 1));
    EXPECT_EQ(dialogs.Texts(), expected);
}

// A warning dialog that gives idle time while it is up, as a real modal
// dialog's event loop does.
class CIdlingWarningDialog : public CWarningDialogImp {
public:
    std::vector<std::string> shown;
    bool DisplayWarning(char const* text) override
    {
        shown.push_back(text);
        // Only the first warning raises another, or the queue would never run empty. It is queued
        // while "two" still waits, so it belongs behind it.
        if (shown.size() == 1)
            QueueDeferredWarning("raised while the first was up");
        GiveIdleTime();
        return false;
    }
    bool AsyncWarning(char const* text) override { return CoreAsyncWarning(text); }
};

TEST(DeferredWarnings, DialogThatIdlesWhileUpKeepsTheOrder)
{
    CIdlingWarningDialog dialog;
    gWarningDialogImp = &dialog;
    QueueDeferredWarning("one");
    QueueDeferredWarning("two");
    // The dialog idles inside DisplayWarning, where queued warnings could be shown again. A count
    // of 3 means that this one outer call showed them all, one after the other.
    EXPECT_EQ(ShowDeferredWarnings(), 3);
    EXPECT_EQ(dialog.shown,
        (std::vector<std::string>{"one", "two", "raised while the first was up"}));
}

TEST(DeferredWarnings, NullTextQueuesNothing)
{
    EXPECT_FALSE(QueueDeferredWarning(nullptr));
    EXPECT_FALSE(DeferredWarningPending());
}

struct SCutCase {
    std::string text;
    size_t outSize;
    std::string expected;
};

class DisplayTextCut : public testing::TestWithParam<SCutCase> {};

TEST_P(DisplayTextCut, CutsOnACharacterBoundaryWithAnEllipsis)
{
    // The buffer has exactly the size under test and holds no zero byte, so the text read back
    // ends where CutDisplayText put its terminator.
    std::vector<char> out(GetParam().outSize, 'X');
    CutDisplayText(GetParam().text.c_str(), out.data(), out.size());
    EXPECT_EQ(std::string(out.data()), GetParam().expected);
}

// 256 bytes hold 255 of text and the terminator; a cut gives three to the ellipsis and leaves 252.
// The euro row keeps 1 + 83*3 = 250 bytes, as one more character would end at 253, while the
// two-byte row fills 126*2 = 252. A size of 8 holds 4 + 3 + 1; a size of 3 has no room for the
// ellipsis, so two plain letters remain.
INSTANTIATE_TEST_SUITE_P(Table, DisplayTextCut,
    testing::Values(SCutCase{"short", 256, "short"},
        SCutCase{std::string(255, 'a'), 256, std::string(255, 'a')},
        SCutCase{std::string(256, 'a'), 256, std::string(252, 'a') + kEllipsis},
        // The cut falls inside a three-byte character: it goes whole.
        SCutCase{"a" + Repeat("\xE2\x82\xAC", 100), 256, "a" + Repeat("\xE2\x82\xAC", 83) + kEllipsis},
        SCutCase{Repeat("\xC3\xA9", 200), 256, Repeat("\xC3\xA9", 126) + kEllipsis},
        // A small buffer limits the text as well.
        SCutCase{"abcdefghij", 8, "abcd" + kEllipsis},
        SCutCase{"abcdefghij", 3, "ab"},
        SCutCase{"", 256, ""}));

TEST(DisplayTextCutNull, NullTextGivesAnEmptyText)
{
    char out[16] = "junk";
    EXPECT_STREQ(CutDisplayText(nullptr, out, sizeof out), "");
}

TEST(ProgramNameText, IsTheProductName)
{
    EXPECT_STREQ(ProgramName(), "Quarryview");
}

} // namespace
