// A pop-up still up when a chooser hands the keyboard back is gone first.
//
// A path typed into the file chooser opens its list of completions, a pop-up
// window that holds the pointer, and the list is still up when the chooser
// is accepted. The chooser used to hand the keyboard back (a round trip to
// the window system) with the list still up, the list going only with the
// chooser object a moment later; on a loaded machine the operator's click
// fell in that moment and only closed the list: the menu title clicked right
// after an import's chooser opened nothing. Whether the list still holds
// the pointer is asked of the X server itself, through a connection of the
// test's own, before the program handles another event.
#include "platform/ui/PressActivation.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QListWidget>
#include <QTest>
#include <QWidget>
#include <QWindow>

#if QV_TEST_X11
#include <X11/Xlib.h>
#endif

namespace {

#if QV_TEST_X11
// Whether another client holds the pointer: a grab of our own fails then.
bool PointerHeldByAnother()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    int const grabbed = XGrabPointer(display, DefaultRootWindow(display), False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    if (grabbed == GrabSuccess)
        XUngrabPointer(display, CurrentTime);
    XCloseDisplay(display);
    return grabbed == AlreadyGrabbed;
}
#endif

TEST(ChooserPopups, APopupStillUpIsGoneWhenTheKeyboardIsHandedBack)
{
#if QV_TEST_X11
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        GTEST_SKIP() << "the pointer's owner is the X server's to tell";
    QWidget asker;
    asker.resize(400, 300);
    asker.show();
    asker.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asker));
    ASSERT_FALSE(PointerHeldByAnother()) << "the display is busy before the test";

    // The chooser's list of completions, as it stands when the chooser is
    // accepted: a list view of its own as a pop-up.
    QListWidget list;
    list.setWindowFlags(Qt::Popup);
    list.addItems({QStringLiteral("Press inks.xml"), QStringLiteral("Press inks 2.xml")});
    list.setGeometry(40, 60, 200, 80);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    ASSERT_EQ(QApplication::activePopupWidget(), &list);
    ASSERT_TRUE(QTest::qWaitFor([] { return PointerHeldByAnother(); }, 5000)) << "the pop-up never held the pointer";

    fw::HandKeyboardBack(&asker);
    // Asked before any other event is handled, as a command goes on with
    // its work right after its chooser.
    EXPECT_FALSE(PointerHeldByAnother()) << "the pop-up still holds the pointer as the keyboard is handed back";
    EXPECT_FALSE(list.isVisible());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
#else
    GTEST_SKIP() << "built without Xlib";
#endif
}

} // namespace
