// Layouts, dialog boxes, the modal handler and the event boundary, on the
// framework's own classes.
#include "platform/ui/DialogBox.h"
#include "platform/ui/EditText.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "platform/ui/StdControls.h"
#include "uisupport/LayoutFiles.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <optional>

using ui_test::LayoutWidget;

namespace {

// Builds windows and views from small layouts, drives them by clicks, keys or direct calls, and
// checks what the framework reports back. The fixture's tests write a layout under a number
// through m_Layouts, have fw::MakeWindow, fw::MakeView or a ModalDialogHandler build it from that
// number, and then look panes up by ID. SetUp must register the pane classes before a layout is
// built, because layouts name classes by their four-character IDs. What a dialog sends is observed
// through a super commander, a listener or the value DoDialog returns.
class LayoutTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The registries are process-wide, so they are emptied first: a class registered by an
        // earlier test can then neither remain nor clash with the framework's own.
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        fw::RegisterFrameworkClasses();
    }
    // The driver is static and would outlive the test. Left in place, it would also answer
    // DoDialog in the test that needs real events.
    void TearDown() override { fw::ModalDialogHandler::SetTestDriver(nullptr); }
    // googletest makes a new fixture object for each test, so this scope begins before SetUp and
    // ends after TearDown.
    ui_test::LayoutFolderScope m_Layouts;
};

// A dialog of layout 5000: OK 1 (5001), Cancel 2 (5002), Delete 3 (-5003),
// a check box 4 (5004), a field 5; OK and Cancel are its buttons.
LayoutWidget DialogLayout()
{
    // The links name only panes 3 and 4. Buttons 1 and 2 are heard without being listed, because
    // the root names them as its default and cancel buttons.
    LayoutWidget root{"dlog", 5000, QRect(0, 0, 300, 200),
                      {{"defaultButton", "1"}, {"cancelButton", "2"}, {"links", "3 4"}}, {}};
    // Delete has a negative message and the check box a positive one, though both are linked. That
    // difference decides what the dialog relays to its super commander.
    root.subs = {
        {"pbut", 1, QRect(200, 160, 80, 28), {{"valueMessage", "5001"}, {"text", "OK"}}, {}},
        {"pbut", 2, QRect(110, 160, 80, 28), {{"valueMessage", "5002"}, {"text", "Cancel"}}, {}},
        {"pbut", 3, QRect(10, 160, 80, 28), {{"valueMessage", "-5003"}, {"text", "Delete"}}, {}},
        {"cbox", 4, QRect(10, 10, 150, 20), {{"valueMessage", "5004"}, {"text", "Check"}}, {}},
        {"etxt", 5, QRect(10, 40, 150, 22), {{"text", "abc"}}, {}},
    };
    return root;
}

// Records what reaches it as a dialog's super commander, reading the
// response while it is valid.
class ResponseRecorder : public fw::Commander {
public:
    // The dialog is kept for comparing by address only, since it may be deleted after the command.
    // An empty value means that no parameter came, which differs from a value of 0.
    struct SCommand {
        fw::CommandT command;
        fw::DialogBox* dialog;
        std::optional<int32_t> value;
        friend bool operator==(SCommand const&, SCommand const&) = default;
    };
    // The parameter is cast to a DialogResponse without a check, so this recorder fits only as the
    // super commander of a dialog box.
    bool ObeyCommand(fw::CommandT command, void* param) override
    {
        auto* r = static_cast<fw::DialogResponse*>(param);
        std::optional<int32_t> value;
        if (r != nullptr && r->parameter != nullptr)
            value = *static_cast<int32_t*>(r->parameter);
        heard.push_back({command, r != nullptr ? r->dialog : nullptr, value});
        // The command is recorded before the window is deleted, while the response still names a
        // live dialog. With deleteOn at 0 none of the commands in these tests matches, so nothing
        // is deleted.
        if (deleteOn == command && r != nullptr)
            fw::DeleteWindow(r->dialog);
        return true;
    }
    std::vector<SCommand> heard;
    fw::CommandT deleteOn = 0;
};

TEST_F(LayoutTest, PaneInformationAndPropertiesReachEveryPane)
{
    LayoutWidget root{"wind", 0, QRect(0, 0, 400, 300), {}, {}};
    // Pane 11 sits inside pane 10, so its frame (1, 2) is relative to pane 10, and the lookup from
    // the window has to go down two levels.
    root.subs = {
        {"view", 10, QRect(5, 6, 200, 100), {{"userCon", "77"}, {"bindings", "left top right"}},
         {{"pbut", 11, QRect(1, 2, 60, 20), {{"valueMessage", "1011"}, {"text", "Go"}, {"bindings", "bottom"}}, {}}}},
        {"cbox", 12, QRect(7, 120, 90, 20), {{"valueMessage", "1012"}, {"value", "1"}, {"userCon", "-3"}}, {}},
        {"popm", 13, QRect(7, 150, 90, 20), {{"valueMessage", "1013"}, {"items", "a\nb\nc"}, {"value", "2"}}, {}},
    };
    m_Layouts.Write(1000, root);
    // MakeWindow returns a plain pointer and the caller owns the window, here through the
    // unique_ptr.
    std::unique_ptr<fw::Window> w(fw::MakeWindow(1000, nullptr));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    EXPECT_EQ(w->GetPaneID(), 1000); // the layout's number when the root names none
    EXPECT_EQ(w->size(), QSize(400, 300));

    auto* view = fw::FindPaneByID<fw::View>(w.get(), 10);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->Frame(), QRect(5, 6, 200, 100));
    EXPECT_EQ(view->GetUserCon(), 77);
    // The flags stand in the order left, top, right, bottom: "left top right" leaves only the last
    // one false, and the "bottom" of pane 11 sets only the last.
    EXPECT_EQ(view->GetFrameBinding(), (fw::FrameBinding{true, true, true, false}));

    auto* go = fw::FindPaneByID<fw::PushButton>(w.get(), 11);
    ASSERT_NE(go, nullptr);
    EXPECT_EQ(go->Widget()->parentWidget(), view->Widget());
    EXPECT_EQ(go->Frame(), QRect(1, 2, 60, 20));
    EXPECT_EQ(go->GetValueMessage(), 1011);
    EXPECT_EQ(go->text(), QStringLiteral("Go"));
    EXPECT_EQ(go->GetFrameBinding(), (fw::FrameBinding{false, false, false, true}));

    auto* check = fw::FindPaneByID<fw::CheckBox>(w.get(), 12);
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->GetValue(), 1);
    EXPECT_TRUE(check->isChecked());
    EXPECT_EQ(check->GetUserCon(), -3);
    EXPECT_EQ(check->GetValueMessage(), 1012);

    auto* popup = fw::FindPaneByID<fw::PopupMenu>(w.get(), 13);
    ASSERT_NE(popup, nullptr);
    // Newlines separate the items and counting starts at 1, so item 3 of "a\nb\nc" is "c" and the
    // value 2 selects "b".
    ASSERT_EQ(popup->CountItems(), 3);
    EXPECT_EQ(popup->GetItemText(3), "c");
    EXPECT_EQ(popup->GetValue(), 2);
}

TEST_F(LayoutTest, ABrokenLayoutIsRefusedNamingFileAndPane)
{
    struct SCase {
        char const* what;
        LayoutWidget root;
        std::vector<std::string> named; // in the error text
    };
    // The bad class is nested in a valid view, pane 6. The error has to name pane 7, where the
    // fault lies, and not its parent.
    LayoutWidget typo{"wind", 0, QRect(0, 0, 100, 100), {}, {{"view", 6, QRect(0, 0, 50, 50), {}, {{"pbtu", 7, QRect(0, 0, 10, 10), {}, {}}}}}};
    LayoutWidget shortID{"wind", 0, QRect(0, 0, 100, 100), {}, {{"pbu", 8, QRect(0, 0, 10, 10), {}, {}}}};
    // Pane 1 is a button and can be linked; pane 9 is a plain view that broadcasts nothing. The
    // error must therefore name 9, the second entry of the list.
    LayoutWidget badLink{"wind", 0, QRect(0, 0, 100, 100), {{"links", "1 9"}},
                         {{"pbut", 1, QRect(0, 0, 10, 10), {}, {}}, {"view", 9, QRect(0, 0, 10, 10), {}, {}}}};
    LayoutWidget missingLink{"wind", 0, QRect(0, 0, 100, 100), {{"links", "1 2"}}, {{"pbut", 1, QRect(0, 0, 10, 10), {}, {}}}};
    // A view is a valid root for MakeView, so this refusal comes from asking for a window.
    LayoutWidget viewRoot{"view", 0, QRect(0, 0, 100, 100), {}, {}};
    SCase cases[] = {
        {"unknown class", typo, {"9001.ui", "pane 7", "'pbtu'"}},
        {"three characters", shortID, {"9001.ui", "pane 8"}},
        {"link to no broadcaster", badLink, {"9001.ui", "pane 9"}},
        {"link to a missing pane", missingLink, {"9001.ui", "pane 2"}},
        {"a view as a window", viewRoot, {"9001.ui", "no window"}},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case overwrites the same number, so every MakeWindow call has to read the file
        // again, and each expected text can name 9001.ui.
        m_Layouts.Write(9001, c.root);
        // A window left half built by the refusal would raise this count, so it is taken just
        // before the call and compared after it.
        size_t before = QApplication::topLevelWidgets().size();
        EXPECT_EQ(fw::MakeWindow(9001, nullptr), nullptr);
        for (std::string const& s : c.named)
            EXPECT_NE(fw::LastLayoutError().find(s), std::string::npos) << fw::LastLayoutError();
        EXPECT_EQ(QApplication::topLevelWidgets().size(), before); // nothing left behind
    }

    // A Qt layout inside is refused too (frames are the framework's).
    m_Layouts.WriteText(9002, R"(<ui version="4.0"><widget class="QWidget" name="r">
        <property name="classID"><string>wind</string></property>
        <layout class="QVBoxLayout" name="l"/></widget></ui>)");
    // MakeWindow reports failure by returning null, and the reason has to be read from
    // LastLayoutError before another layout is tried.
    EXPECT_EQ(fw::MakeWindow(9002, nullptr), nullptr);
    EXPECT_NE(fw::LastLayoutError().find("Qt layout"), std::string::npos);
    EXPECT_EQ(fw::MakeWindow(9003, nullptr), nullptr); // no file
    EXPECT_NE(fw::LastLayoutError().find("9003.ui"), std::string::npos);
}

TEST_F(LayoutTest, BoundPanesFollowTheWindowsNewSize)
{
    // Each axis is handled alone. Bound to the far edge only, a pane moves by the growth; bound to
    // both edges, it stretches by it; otherwise it stays. So "right" goes from x 10 to 40 at width
    // 40, while "left right" stays at x 10 and widens from 40 to 70.
    struct SCase {
        char const* bindings;
        QRect after; // the window grows by 30 x 20 from 200 x 100
    };
    SCase const cases[] = {
        {"", QRect(10, 10, 40, 20)},
        {"left top", QRect(10, 10, 40, 20)},
        {"bottom", QRect(10, 30, 40, 20)},          // moved down
        {"top bottom", QRect(10, 10, 40, 40)},      // stretched
        {"right", QRect(40, 10, 40, 20)},           // moved right
        {"left right", QRect(10, 10, 70, 20)},      // stretched
        {"left top right bottom", QRect(10, 10, 70, 40)},
    };
    // All cases share one window, and one resize tests them together. The panes overlap, which
    // does not matter because only their frames are read.
    LayoutWidget root{"wind", 0, QRect(0, 0, 200, 100), {}, {}};
    int id = 1;
    for (SCase const& c : cases)
        root.subs.push_back({"pane", id++, QRect(10, 10, 40, 20), {{"bindings", c.bindings}}, {}});
    m_Layouts.Write(1200, root);
    std::unique_ptr<fw::Window> w(fw::MakeWindow(1200, nullptr));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    w->ResizeFrameBy(30, 20, false);
    // The IDs start again at 1 and follow the order in which the panes were added; the two loops
    // must stay in step, or a pane is compared with another case's frame.
    id = 1;
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.bindings);
        EXPECT_EQ(fw::FindPaneByID(w.get(), id++)->Frame(), c.after);
    }
}

TEST_F(LayoutTest, DialogRelaysNegativeDefaultAndCancelMessagesOnce)
{
    m_Layouts.Write(5000, DialogLayout());
    // Declared before the window, so that it is destroyed after it: the dialog keeps a pointer to
    // its super commander.
    ResponseRecorder super;
    std::unique_ptr<fw::Window> w(fw::MakeWindow(5000, &super));
    // The cast gives null both when no window was made and when the class ID made something other
    // than a dialog box, so one assertion covers both.
    auto* dialog = dynamic_cast<fw::DialogBox*>(w.get());
    ASSERT_NE(dialog, nullptr) << fw::LastLayoutError();
    EXPECT_EQ(dialog->GetSuperCommander(), &super);

    auto* check = fw::GetPane<fw::CheckBox>(dialog, 4);
    check->SetValue(1); // linked, positive, no button of the dialog: not relayed
    EXPECT_TRUE(super.heard.empty());

    // Pane 3 is relayed for its negative message, panes 1 and 2 for being the default and cancel
    // buttons, although their messages are positive.
    ASSERT_TRUE(fw::PressControl(dialog, 3));
    ASSERT_TRUE(fw::PressControl(dialog, 1));
    ASSERT_TRUE(fw::PressControl(dialog, 2));
    using C = ResponseRecorder::SCommand;
    // A push button's message carries its value (0).
    EXPECT_EQ(super.heard, (std::vector<C>{{-5003, dialog, 0}, {5001, dialog, 0}, {5002, dialog, 0}}));

    // Without a super commander nothing goes anywhere.
    dialog->SetSuperCommander(nullptr);
    // The result tells that the control was pressed, not that anyone heard it, so it is true even
    // with no super commander.
    EXPECT_TRUE(fw::PressControl(dialog, 3));
    EXPECT_EQ(super.heard.size(), 3u);
}

TEST_F(LayoutTest, ReturnEscapeAndTheCloseBoxPressTheirButtons)
{
    m_Layouts.Write(5000, DialogLayout());
    ResponseRecorder super;
    std::unique_ptr<fw::Window> w(fw::MakeWindow(5000, &super));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ui_test::ShowAndActivate(w.get()));

    // Keys typed in a field go up its commander chain to the dialog; keys
    // typed where no field has them reach the dialog's window.
    auto* field = fw::GetPane<fw::EditText>(w.get(), 5);
    fw::Commander::SwitchTarget(field);
    ui_test::TypeKey(field, Qt::Key_Return);
    ui_test::TypeKey(field, Qt::Key_Enter, Qt::KeypadModifier);
    ui_test::TypeKey(w.get(), Qt::Key_Escape);
    EXPECT_EQ(field->GetText(), "abc"); // the keys typed nothing
    w->close();
    EXPECT_TRUE(w->isVisible()); // the cancel button decides
    std::vector<fw::CommandT> commands;
    for (auto const& h : super.heard)
        commands.push_back(h.command);
    // Return and Enter in the field each press OK, giving 5001 twice. Escape and the close box
    // each press Cancel, giving 5002 twice.
    EXPECT_EQ(commands, (std::vector<fw::CommandT>{5001, 5001, 5002, 5002}));

    // A disabled default button is not pressed.
    fw::GetPane<fw::PushButton>(w.get(), 1)->Disable();
    fw::Commander::SwitchTarget(field);
    ui_test::TypeKey(field, Qt::Key_Return);
    // Both routes are tried, through the field's commander chain and straight to the window. The
    // count staying at 4 shows that neither presses the disabled button.
    ui_test::TypeKey(w.get(), Qt::Key_Return);
    EXPECT_EQ(super.heard.size(), 4u);
}

TEST_F(LayoutTest, ADialogDeletedInItsOwnCommandGoesAfterTheClick)
{
    m_Layouts.Write(5000, DialogLayout());
    ResponseRecorder super;
    // This is OK's message, so the recorder deletes the dialog from inside the very click that
    // pressed its button.
    super.deleteOn = 5001;
    // A QPointer instead of a unique_ptr: the window is deleted through DeleteWindow, a second
    // owner would delete it again, and the QPointer turns null once the object is really gone.
    QPointer<fw::Window> w = fw::MakeWindow(5000, &super);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(ui_test::ShowAndActivate(w.get()));
    EXPECT_EQ(fw::FindWindowByID(5000), w.data());
    auto* ok = fw::GetPane<fw::PushButton>(w.get(), 1);
    ui_test::Click(ok, QPoint(10, 10)); // the button's own release is on the stack
    ASSERT_EQ(super.heard.size(), 1u);
    EXPECT_EQ(fw::FindWindowByID(5000), nullptr); // gone from the list at once
    // No event loop runs here, so the deferred deletion has to be delivered by hand before the
    // pointer can be expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(w.isNull());
}

TEST_F(LayoutTest, ModalLoopUnderTheTestDriverSeesLinkedMessagesInOrder)
{
    m_Layouts.Write(5000, DialogLayout());
    // The driver stands in for the operator and is called once for each DoDialog with a step
    // counted from 0. It returns 0 throughout, so the messages the loop sees come from the
    // controls it touches.
    fw::ModalDialogHandler::SetTestDriver([](fw::Window* dialog, int step) -> fw::MessageT {
        switch (step) {
        case 0: fw::GetPane<fw::CheckBox>(dialog, 4)->SetValue(1); return 0;
        case 1: fw::PressControl(dialog, 1); return 0; // OK, refused below
        case 2: return 0;                               // nothing happens
        case 3: fw::PressControl(dialog, 1); return 0; // OK again
        default: return 0;
        }
    });
    ResponseRecorder app;
    fw::ModalDialogHandler handler(5000, &app);
    ASSERT_NE(handler.GetDialog(), nullptr);
    EXPECT_TRUE(handler.GetDialog()->isModal());
    std::vector<fw::MessageT> seen;
    int okTries = 0;
    // The handler does not end the dialog on OK; the caller's loop decides. Steps 0 to 3 give 5004
    // from the check box, 5001 refused, 0 for an idle pass, and 5001 accepted.
    while (true) {
        fw::MessageT m = handler.DoDialog();
        seen.push_back(m);
        // The counter rises only when the message is 5001, because the second condition is
        // evaluated only then.
        if (m == 5001 && ++okTries == 2) // the first OK fails its check
            break;
        if (m == 5002)
            break;
    }
    EXPECT_EQ(seen, (std::vector<fw::MessageT>{5004, 5001, 0, 5001}));
    EXPECT_TRUE(app.heard.empty()); // the handler keeps the dialog's messages
}

TEST_F(LayoutTest, TheWatchdogEndsALoopPastItsStepLimit)
{
    m_Layouts.Write(5000, DialogLayout());
    // With a limit of 5, steps 0 to 4 pass and return 0, and the sixth DoDialog throws.
    fw::ModalDialogHandler::SetTestDriver([](fw::Window*, int) { return fw::msg_Nothing; }, 5);
    fw::ModalDialogHandler handler(5000, nullptr);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(handler.DoDialog(), 0);
    // Caught by hand instead of with EXPECT_THROW, because the error's code is checked as well as
    // its type.
    try {
        handler.DoDialog();
        FAIL() << "no watchdog";
    } catch (fw::Error const& e) {
        EXPECT_EQ(e.Code(), fw::err_Assertion);
    }
    // A layout that cannot be made is the caller's assertion.
    EXPECT_THROW(fw::ModalDialogHandler(5999, nullptr), fw::Error);
}

TEST_F(LayoutTest, ModalLoopRunsEventsUntilAButtonIsClicked)
{
    m_Layouts.Write(5000, DialogLayout());
    fw::ModalDialogHandler handler(5000, nullptr);
    // No driver is set, so DoDialog handles real events and the timer fires inside it. The lambda
    // refers to the handler, which must still exist then.
    QTimer::singleShot(50, [&] {
        ui_test::Click(fw::GetPane<fw::PushButton>(handler.GetDialog(), 2), QPoint(10, 10));
    });
    fw::MessageT m = 0;
    // Passes that bring no message return 0 and the loop goes on. The bound of 200 turns a lost
    // click into a failed expectation instead of an endless loop.
    for (int pass = 0; pass < 200 && m == 0; ++pass)
        m = handler.DoDialog();
    EXPECT_EQ(m, 5002);
    // The click only delivers its message; the dialog stays on screen until its owner closes it.
    EXPECT_TRUE(handler.GetDialog()->isVisible());
    EXPECT_EQ(handler.GetDialog()->windowModality(), Qt::ApplicationModal);
}

// A control whose first click fails the way a missing pane does.
class FaultyPane : public fw::ControlPane {
public:
    using fw::ControlPane::ControlPane;
    void HotSpotResult(int16_t) override
    {
        // The count goes up before the throw, so the failed click is counted and the second one,
        // which succeeds, makes it 2.
        if (++clicks == 1)
            throw fw::Error(fw::err_NilPointer, "pane 99 is missing");
    }
    int clicks = 0;
};

TEST_F(LayoutTest, AnErrorInAClickEndsThatEventOnly)
{
    // The test depends on the program running an fw::Application; with a plain QApplication the
    // error would not be turned into the line expected below.
    ASSERT_NE(dynamic_cast<fw::Application*>(QCoreApplication::instance()), nullptr);
    fw::View window;
    window.resize(100, 100);
    auto* pane = new FaultyPane(fw::MakePaneInfo(1), fw::msg_Nothing, &window);
    pane->setGeometry(10, 10, 50, 50);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));
    // Capture begins after the window is shown, so that only output from the click is examined.
    testing::internal::CaptureStderr();
    ui_test::Click(pane, QPoint(5, 5));
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Event ended by error nilP: pane 99 is missing\n"), std::string::npos) << err;
    // The second search starts one character past the first hit, so finding nothing means the text
    // occurs exactly once.
    EXPECT_EQ(err.find("Event ended", err.find("Event ended") + 1), std::string::npos) << err; // one line
    // A second click on the same pane shows that the error ended one event and left the pane and
    // the window working.
    ui_test::Click(pane, QPoint(5, 5));
    EXPECT_EQ(pane->clicks, 2);
    // The same guard outside an event.
    EXPECT_FALSE(fw::RunGuarded([] { throw std::bad_alloc(); }));
    // RunGuarded returns true when the function finishes without throwing, and false when the
    // guard had to catch something.
    EXPECT_TRUE(fw::RunGuarded([] {}));
}

TEST_F(LayoutTest, MenuCommandsAreDisabledButTheSyntheticTitleOfMenu128)
{
    // The value is written out to pin the constant: 128 x 65536 = 8388608, negated.
    EXPECT_EQ(fw::cmd_Menu128Title, -8388608);
    // Two ordinary commands and the title of the neighbouring menu 129 are included, so that
    // neither being negative nor being a menu title is enough to stay enabled.
    for (fw::CommandT c : {fw::cmd_Menu128Title, 3, 900, fw::SyntheticCommand(129, 0)}) {
        fw::CommandStatus status;
        // Set beforehand, because a status that started disabled would let the check pass for
        // three of the commands even if the function did nothing.
        status.enabled = true;
        fw::DisableAllButMenu128(c, status);
        EXPECT_EQ(status.enabled, c == -8388608) << c;
    }
}

TEST_F(LayoutTest, MultiPanelViewCreatesAllPanelsAndSwitches)
{
    LayoutWidget root{"mpvw", 0, QRect(0, 0, 100, 100), {}, {}};
    for (int i = 1; i <= 3; ++i)
        root.subs.push_back({"view", 10 * i, QRect(0, 0, 100, 100), {}, {}});
    m_Layouts.Write(300, root);
    std::unique_ptr<fw::View> v(fw::MakeView(300));
    auto* mp = dynamic_cast<fw::MultiPanelView*>(v.get());
    ASSERT_NE(mp, nullptr) << fw::LastLayoutError();
    // A child counts as visible only when its parent is shown, so the visibility checks below need
    // this.
    mp->show();
    ASSERT_EQ(mp->CountPanels(), 3);
    EXPECT_EQ(mp->GetCurrentIndex(), 1);
    EXPECT_TRUE(mp->SwitchToPanel(3));
    EXPECT_FALSE(mp->GetPanel(1)->isVisible());
    EXPECT_TRUE(mp->GetPanel(3)->isVisible());
    // The panels were 10, 20, 30 with the third current. Inserting 5 in front gives 5, 10, 20, 30,
    // so the current panel 30 is now number 4.
    mp->InsertPanel(1, new fw::View(fw::MakePaneInfo(5)));
    EXPECT_EQ(mp->GetCurrentIndex(), 4); // the same panel, one further on
    EXPECT_EQ(mp->GetPanel(1)->GetPaneID(), 5);
    EXPECT_FALSE(mp->GetPanel(1)->isVisible());
    // Removing 30 leaves 5, 10, 20, so the last panel is number 3, with ID 20.
    mp->RemovePanel(4); // the current one: the last one takes over
    EXPECT_EQ(mp->CountPanels(), 3);
    EXPECT_EQ(mp->GetCurrentIndex(), 3);
    EXPECT_EQ(mp->GetPanel(3)->GetPaneID(), 20);
    EXPECT_TRUE(mp->GetPanel(3)->isVisible());
    // Panels are numbered from 1, so 0 is out of range and is refused.
    EXPECT_FALSE(mp->SwitchToPanel(0));
}

TEST_F(LayoutTest, RadioGroupKeepsOneButtonOn)
{
    LayoutWidget root{"radg", 0, QRect(0, 0, 100, 100), {}, {}};
    // Only button 1 starts on. The messages run from 701 to 703, so a message tells which button
    // sent it.
    for (int i = 1; i <= 3; ++i)
        root.subs.push_back({"rbut", i, QRect(0, 20 * i, 90, 20), {{"valueMessage", std::to_string(700 + i)}, {"value", i == 1 ? "1" : "0"}}, {}});
    m_Layouts.Write(301, root);
    std::unique_ptr<fw::View> v(fw::MakeView(301));
    ASSERT_NE(v, nullptr) << fw::LastLayoutError();
    ui_test::RecordingListener heard;
    for (int i = 1; i <= 3; ++i)
        fw::GetPane<fw::RadioButton>(v.get(), i)->AddListener(&heard);
    v->show();
    ui_test::Click(fw::GetPane<fw::RadioButton>(v.get(), 3), QPoint(5, 5));
    using H = ui_test::RecordingListener::SHeard;
    // The group hears first and turns the old one off within the new one's message.
    EXPECT_EQ(heard.Heard(), (std::vector<H>{{701, 0}, {703, 1}}));
    EXPECT_FALSE(fw::GetPane<fw::RadioButton>(v.get(), 1)->isChecked());
    ui_test::Click(fw::GetPane<fw::RadioButton>(v.get(), 3), QPoint(5, 5)); // on stays on
    EXPECT_TRUE(fw::GetPane<fw::RadioButton>(v.get(), 3)->isChecked());
    // A click on the button that is already on changes nothing and sends no message, so the count
    // stays at 2.
    EXPECT_EQ(heard.Heard().size(), 2u);
}

} // namespace

#include "platform/ui/Graphics.h"
#include "platform/ui/GraphicsFolder.h"

#include <QDir>
#include <QFile>

namespace {

TEST(GraphicsFolder, RegistersPngsByTypeFolderAndNumber)
{
    ui_test::LayoutFolderScope scratch; // a fresh folder of the test's own
    QDir root(QString::fromStdString(scratch.Folder()));
    // Makes the type folder if needed and saves a 3 x 2 picture of one colour. The unequal sides
    // would reveal a swapped width and height. A failed assertion leaves only this lambda, not the
    // test.
    auto write = [&](QString const& path, QColor colour) {
        root.mkpath(QFileInfo(root.filePath(path)).path());
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(root.filePath(path), "PNG"));
    };
    write("cicn/1001.png", Qt::red);
    write("PICT/1200.png", Qt::blue);
    write("PICT/12a.png", Qt::green);     // no number
    write("toolong/5.png", Qt::green);    // no type
    write("cicn/1002.txt", Qt::green);    // not a picture name
    // The link's target is a valid picture and its name has a number, so being a link is the only
    // reason to leave 1003 out.
    QFile::link(root.filePath("cicn/1001.png"), root.filePath("cicn/1003.png"));
    // Opening for writing creates the file, and the temporary closes it at the end of the
    // statement, leaving it with no bytes.
    QFile(root.filePath("cicn/1004.png")).open(QIODevice::WriteOnly); // empty: unreadable

    // Seven entries lie in the folders, and only cicn 1001 and PICT 1200 count.
    EXPECT_EQ(fw::RegisterGraphicsFolder(scratch.Folder()), 2);
    QImage red = fw::FindGraphic(fw::kGraphicColorIcon, 1001);
    ASSERT_EQ(red.size(), QSize(3, 2));
    EXPECT_EQ(red.pixelColor(2, 1), QColor(Qt::red));
    EXPECT_EQ(fw::FindGraphic(fw::kGraphicPicture, 1200).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_FALSE(fw::HasGraphic(fw::kGraphicColorIcon, 1003)); // a link is passed over
    EXPECT_FALSE(fw::HasGraphic(fw::kGraphicColorIcon, 1004));
    // The name 12a must be refused as a whole, not read as the number 12 with the rest dropped.
    EXPECT_FALSE(fw::HasGraphic(fw::kGraphicPicture, 12));
}

} // namespace

#include <QEventLoop>
#include <QScrollBar>

namespace {

TEST_F(LayoutTest, QuitUnwindEndsTheEventLoop)
{
    QEventLoop loop;
    // The exception is thrown inside an event of the loop. The guard has to catch it and end the
    // loop with the number it carries, here 3.
    QTimer::singleShot(0, [] { throw fw::QuitUnwind{3}; });
    // The loop is also the timer's context object, so the timer is dropped with it and cannot call
    // exit on a destroyed loop. The result 99 would tell this way out from the expected 3.
    QTimer::singleShot(5000, &loop, [&] { loop.exit(99); }); // a loop the guard did not end
    EXPECT_EQ(loop.exec(), 3);
}

TEST_F(LayoutTest, ScrollerShowsItsScrollingViewAndTextViewsStartAtTheTop)
{
    LayoutWidget root{"view", 0, QRect(0, 0, 300, 200), {}, {}};
    // The scroller holds two views, so the property and not the mere presence of a child decides
    // which one scrolls. View 2 is larger than the scroller's 150 x 100.
    root.subs = {
        {"scrl", 1, QRect(0, 0, 150, 100), {{"scrollingView", "2"}},
         {{"view", 2, QRect(0, 0, 400, 600), {}, {}}, {"view", 3, QRect(0, 0, 50, 50), {}, {}}}},
        {"txtv", 4, QRect(160, 0, 120, 60), {{"text", "one\ntwo\nthree\nfour\nfive\nsix\nseven\neight"}}, {}},
    };
    m_Layouts.Write(310, root);
    std::unique_ptr<fw::View> v(fw::MakeView(310));
    ASSERT_NE(v, nullptr) << fw::LastLayoutError();
    v->show();
    auto* scroller = fw::GetPane<fw::Scroller>(v.get(), 1);
    EXPECT_EQ(scroller->GetScrollingView(), fw::FindPaneByID(v.get(), 2)->Widget());
    EXPECT_NE(fw::FindPaneByID(v.get(), 2), nullptr); // still found by its ID inside the scroller

    auto* text = fw::GetPane<fw::TextEditView>(v.get(), 4);
    EXPECT_TRUE(text->isReadOnly());
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    // Eight lines must overflow the 60 pixel height. If the bar could not move, the 0 expected
    // after SetText would prove nothing.
    ASSERT_GT(text->verticalScrollBar()->value(), 0);
    text->SetText("a\nb\nc\nd\ne\nf\ng\nh\ni");
    EXPECT_EQ(text->verticalScrollBar()->value(), 0);
    EXPECT_EQ(text->GetText(), "a\nb\nc\nd\ne\nf\ng\nh\ni");
}

} // namespace

namespace {

TEST_F(LayoutTest, FieldsInATabGroupViewTabAmongThemselves)
{
    LayoutWidget root{"wind", 0, QRect(0, 0, 300, 200), {}, {}};
    root.subs = {
        {"etxt", 1, QRect(10, 10, 100, 22), {}, {}},
        {"tbgv", 2, QRect(10, 40, 280, 100), {},
         {{"etxt", 3, QRect(0, 0, 100, 22), {}, {}}, {"etxt", 4, QRect(0, 30, 100, 22), {}, {}}}},
    };
    m_Layouts.Write(320, root);
    std::unique_ptr<fw::Window> w(fw::MakeWindow(320, nullptr));
    ASSERT_NE(w, nullptr) << fw::LastLayoutError();
    // The tab group is an object apart from the view that holds it; the inner fields have the
    // group as super commander, not the view or the window.
    auto* group = fw::GetPane<fw::TabGroupView>(w.get(), 2)->GetTabGroup();
    auto* outer = fw::GetPane<fw::EditText>(w.get(), 1);
    auto* a = fw::GetPane<fw::EditText>(w.get(), 3);
    auto* b = fw::GetPane<fw::EditText>(w.get(), 4);
    EXPECT_EQ(outer->GetSuperCommander(), w.get());
    EXPECT_EQ(a->GetSuperCommander(), group);
    EXPECT_EQ(b->GetSuperCommander(), group);
    ASSERT_TRUE(ui_test::ShowAndActivate(w.get()));
    // Starting at the group's last field makes Tab wrap from pane 4 to pane 3. Shift-Tab from
    // there wraps the other way, back to pane 4.
    fw::Commander::SwitchTarget(b);
    ui_test::TypeKey(b, Qt::Key_Tab);
    EXPECT_TRUE(a->IsTarget()); // round within the group, not out to pane 1
    ui_test::TypeKey(a, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(b->IsTarget());
}

} // namespace
