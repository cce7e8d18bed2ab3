// Dialogs on top of dialogs: a dialog shown while a modal dialog holds the
// events takes them itself, and every dialog has a way out by Escape. The
// colour picker stays live whatever happens to the control that asked.
#include "platform/ui/ColorPicker.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Registry.h"
#include "uisupport/LayoutFiles.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QGuiApplication>
#include <QScreen>

#include <memory>
#include <optional>

using ui_test::LayoutWidget;

namespace {

// What reaches a dialog's super commander: the commands relayed.
class Relayed : public fw::Commander {
public:
    bool ObeyCommand(fw::CommandT command, void*) override
    {
        heard.push_back(command);
        return true;
    }
    std::vector<fw::CommandT> heard;
};

class DialogModality : public testing::Test {
protected:
    void SetUp() override
    {
        fw::ForgetPaneClasses();
        fw::ForgetCommanderClasses();
        fw::RegisterFrameworkClasses();
        // The list beneath (Done 6, -6006) and the dialog opened from it
        // (OK 4 as 6104, Cancel 3 as 6103).
        LayoutWidget list{"dlog", 6000, QRect(0, 0, 300, 200), {{"cancelButton", "6"}}, {}};
        list.subs = {{"pbut", 6, QRect(200, 160, 80, 28), {{"valueMessage", "-6006"}, {"text", "Done"}}, {}}};
        m_Layouts.Write(6000, list);
        LayoutWidget child{"dlog", 6100, QRect(0, 0, 260, 120), {{"defaultButton", "4"}, {"cancelButton", "3"}}, {}};
        child.subs = {{"pbut", 4, QRect(170, 80, 80, 28), {{"valueMessage", "6104"}, {"text", "OK"}}, {}},
                      {"pbut", 3, QRect(80, 80, 80, 28), {{"valueMessage", "6103"}, {"text", "Cancel"}}, {}},
                      {"etxt", 1, QRect(10, 10, 150, 22), {}, {}}};
        m_Layouts.Write(6100, child);
        // A box with one button and no cancel button (an about box).
        LayoutWidget box{"dlog", 6200, QRect(0, 0, 200, 100), {{"defaultButton", "2"}}, {}};
        box.subs = {{"pbut", 2, QRect(110, 60, 80, 28), {{"valueMessage", "6202"}, {"text", "OK"}}, {}}};
        m_Layouts.Write(6200, box);
    }
    void TearDown() override { fw::ModalDialogHandler::SetTestDriver(nullptr); }
    ui_test::LayoutFolderScope m_Layouts;
};

TEST_F(DialogModality, ADialogOpenedFromAModalDialogIsTheOneThatGetsTheEvents)
{
    fw::ModalDialogHandler beneath(6000, nullptr);
    ASSERT_TRUE(ui_test::ShowAndActivate(beneath.GetDialog()));
    ASSERT_EQ(QApplication::activeModalWidget(), beneath.GetDialog());

    Relayed owner;
    std::unique_ptr<fw::Window> child(fw::MakeWindow(6100, &owner));
    ASSERT_NE(child, nullptr) << fw::LastLayoutError();
    EXPECT_FALSE(child->isModal()); // made as a plain window
    child->show();
    // It is modal while it shows: the window system gives it the keys and
    // clicks, and the list beneath waits.
    EXPECT_TRUE(child->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), child.get());

    // Its own keys work: Escape is its Cancel.
    ui_test::TypeKey(child.get(), Qt::Key_Escape);
    EXPECT_EQ(owner.heard, std::vector<fw::CommandT>{6103});

    // Gone, the list beneath holds the events again and the dialog is plain.
    child->hide();
    EXPECT_EQ(QApplication::activeModalWidget(), beneath.GetDialog());
    EXPECT_FALSE(child->isModal());
}

TEST_F(DialogModality, ADialogOpenedBesideNoModalDialogStaysModeless)
{
    std::unique_ptr<fw::Window> child(fw::MakeWindow(6100, nullptr));
    ASSERT_NE(child, nullptr) << fw::LastLayoutError();
    child->show();
    EXPECT_FALSE(child->isModal());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(DialogModality, EscapeLeavesEveryDialogByItsWayOut)
{
    // A box without a cancel button: Escape presses its only button.
    Relayed owner;
    std::unique_ptr<fw::Window> box(fw::MakeWindow(6200, &owner));
    ASSERT_NE(box, nullptr) << fw::LastLayoutError();
    ASSERT_TRUE(ui_test::ShowAndActivate(box.get()));
    ui_test::TypeKey(box.get(), Qt::Key_Escape);
    EXPECT_EQ(owner.heard, std::vector<fw::CommandT>{6202});

    // With a cancel button Escape is Cancel, never OK; a disabled Cancel
    // (the operation can no longer be undone) leaves Escape without effect.
    owner.heard.clear();
    std::unique_ptr<fw::Window> child(fw::MakeWindow(6100, &owner));
    ASSERT_TRUE(ui_test::ShowAndActivate(child.get()));
    ui_test::TypeKey(child.get(), Qt::Key_Escape);
    fw::FindPaneByID(child.get(), 3)->Widget()->setEnabled(false);
    ui_test::TypeKey(child.get(), Qt::Key_Escape);
    EXPECT_EQ(owner.heard, std::vector<fw::CommandT>{6103});
}

// A dialog first appears centred over the window it answers to: the program's
// main window (the home window) for one the application opens, the dialog it
// was opened from for a dialog opened from a dialog; kept whole on the
// screen; and once shown, the place it has is its own.
TEST_F(DialogModality, ADialogFirstAppearsCentredOverTheWindowItAnswersTo)
{
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    fw::Window home;
    home.setGeometry(screen.left() + 60, screen.top() + 40, 520, 360);
    fw::SetHomeWindow(&home);
    ASSERT_TRUE(ui_test::ShowAndActivate(&home));
    // The centre of a frame of that size over the owner, halves rounded down.
    auto centred = [](QRect over, QSize size) {
        return QPoint(over.left() + (over.width() - size.width()) / 2,
                      over.top() + (over.height() - size.height()) / 2);
    };

    Relayed app; // the application: a commander without a window
    std::unique_ptr<fw::Window> list(fw::MakeWindow(6000, &app));
    ASSERT_NE(list, nullptr) << fw::LastLayoutError();
    QSize const listSize = list->frameGeometry().size();
    list->show();
    EXPECT_EQ(list->pos(), centred(home.frameGeometry(), listSize));

    // The operator moves the list aside; a dialog opened from it comes over it.
    list->move(screen.left() + 10, screen.top() + 200);
    std::unique_ptr<fw::Window> child(fw::MakeWindow(6100, dynamic_cast<fw::Commander*>(list.get())));
    ASSERT_NE(child, nullptr) << fw::LastLayoutError();
    QSize const childSize = child->frameGeometry().size();
    child->show();
    EXPECT_EQ(child->pos(), centred(list->frameGeometry(), childSize));

    // Shown again after the operator moved it: where he left it.
    child->move(child->pos() + QPoint(30, 20));
    QPoint const left = child->pos();
    child->hide();
    child->show();
    EXPECT_EQ(child->pos(), left);
    child->hide();

    // An owner at the screen's bottom right: the dialog stays whole on it.
    home.move(screen.right() - 150, screen.bottom() - 100);
    std::unique_ptr<fw::Window> box(fw::MakeWindow(6200, &app));
    ASSERT_NE(box, nullptr) << fw::LastLayoutError();
    QSize const boxSize = box->frameGeometry().size();
    box->show();
    EXPECT_EQ(box->pos(), QPoint(screen.right() + 1 - boxSize.width(), screen.bottom() + 1 - boxSize.height()));
    box->hide();
    list->hide();
    fw::SetHomeWindow(nullptr);
}

// With no window shown to answer to (a later start's session question, Log
// On and the splash come before the main window), a dialog first appears in
// the middle of the screen, whether there is no main window yet or it is
// hidden.
TEST_F(DialogModality, ADialogWithNoWindowShownAppearsCentredOnTheScreen)
{
    QRect const screen = QGuiApplication::primaryScreen()->availableGeometry();
    fw::Window home;
    home.setGeometry(screen.left() + 60, screen.top() + 40, 520, 360);
    for (fw::Window* main : {static_cast<fw::Window*>(nullptr), &home}) {
        SCOPED_TRACE(main == nullptr ? "no main window" : "the main window made, hidden");
        fw::SetHomeWindow(main);
        Relayed app;
        std::unique_ptr<fw::Window> box(fw::MakeWindow(6200, &app));
        ASSERT_NE(box, nullptr) << fw::LastLayoutError();
        QSize const size = box->frameGeometry().size();
        box->show();
        EXPECT_EQ(box->pos(), QPoint(screen.left() + (screen.width() - size.width()) / 2,
                                     screen.top() + (screen.height() - size.height()) / 2));
        box->hide();
    }
    fw::SetHomeWindow(nullptr);
}

// The ink-limit swatches are enabled and disabled with the program's state,
// and opening the picker is such a change (the main window loses the focus).
TEST(ColorPickerOwner, ThePickerStaysLiveWhenTheSwatchThatAskedIsDisabled)
{
    fw::InstallColorPickerService(nullptr); // the real one
    fw::Window window;
    window.resize(200, 100);
    auto* swatch = new fw::ColorSwatch(fw::MakePaneInfo(138), 1138, fw::RGBColor{0, 65535, 0}, "Min Ink Limit Color",
                                       &window);
    swatch->setGeometry(10, 10, 20, 20);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    std::optional<bool> enabledWhileOpen;
    QWidget* owner = nullptr;
    ui_test::WhenModalShows([&](QWidget* dialog) {
        owner = dialog->parentWidget();
        swatch->setEnabled(false);
        enabledWhileOpen = dialog->isEnabled();
        // Escape: the operator's way out (a disabled dialog hears nothing,
        // and the watchdog ends it after its time).
        ui_test::TypeKey(dialog, Qt::Key_Escape);
    });
    fw::RGBColor chosen{1, 2, 3};
    bool const picked = fw::ColorPicker().PickColor(swatch, "Min Ink Limit Color", swatch->GetSwatchColor(), &chosen);
    ASSERT_TRUE(enabledWhileOpen.has_value()) << "no modal picker showed";
    EXPECT_TRUE(*enabledWhileOpen) << "the picker was disabled with the swatch";
    EXPECT_FALSE(picked);
    EXPECT_EQ(chosen, (fw::RGBColor{1, 2, 3}));
    // It belongs to the swatch's window, not to the swatch.
    EXPECT_EQ(owner, &window);
}

} // namespace
