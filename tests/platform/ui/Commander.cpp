// The commander chain: commands, their status and keys travel from the target
// up the super commanders (a chain apart from the widget tree), and the target
// follows Qt's keyboard focus.
#include "platform/ui/Commander.h"
#include "platform/ui/EditText.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <memory>

namespace {

using ui_test::RecordingCommander;

// A window with a field whose super commander is not the window but a
// palette owner beside it: App <- Owner <- Field, App <- Window.
struct Chain {
    std::vector<std::string> log;
    RecordingCommander app{"app", nullptr, &log};
    RecordingCommander owner{"owner", &app, &log};
    fw::Window window{{}, &app};
    fw::EditText* field = nullptr;

    Chain()
    {
        window.resize(200, 100);
        field = new fw::EditText(fw::MakePaneInfo(7), &owner, 0, 255, nullptr, &window);
        field->setGeometry(10, 10, 100, 20);
        fw::Commander::SetTopCommander(&app);
    }
};

TEST(Commander, ACommandGoesFromTheTargetUpTheSuperCommandersAndStopsWhereObeyed)
{
    Chain c;
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);
    c.owner.Obey(500);
    c.app.Obey(500);
    c.app.Obey(600);

    EXPECT_TRUE(fw::DispatchCommand(500));
    EXPECT_TRUE(fw::DispatchCommand(600));
    EXPECT_FALSE(fw::DispatchCommand(700));
    // The window, the field's parent widget, is never asked: it is not in the
    // field's commander chain.
    std::vector<std::string> expected{"owner obey 500", "owner obey 600", "app obey 600", "owner obey 700",
                                      "app obey 700"};
    EXPECT_EQ(c.log, expected);
    EXPECT_EQ(c.owner.Obeyed(), std::vector<fw::CommandT>{500});
    EXPECT_EQ(c.app.Obeyed(), std::vector<fw::CommandT>{600});
}

TEST(Commander, TheStatusOfACommandIsAnsweredAlongTheSameChain)
{
    Chain c;
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);
    c.owner.Obey(500, false);
    c.app.Obey(500, true);
    c.app.Obey(600, true);

    fw::CommandStatus s500 = fw::DispatchCommandStatus(500);
    EXPECT_FALSE(s500.enabled); // the owner answers first: disabled
    EXPECT_EQ(s500.name, "owner");
    fw::CommandStatus s600 = fw::DispatchCommandStatus(600);
    EXPECT_TRUE(s600.enabled);
    EXPECT_EQ(s600.name, "app");
    EXPECT_FALSE(fw::DispatchCommandStatus(700).enabled);
    std::vector<std::string> expected{"owner status 500", "owner status 600", "app status 600", "owner status 700",
                                      "app status 700"};
    EXPECT_EQ(c.log, expected);
}

TEST(Commander, WithoutATargetCommandsStartAtTheActiveWindowElseTheTop)
{
    Chain c;
    c.app.Obey(600);
    // No window active: the top commander.
    EXPECT_TRUE(fw::DispatchCommand(600));
    EXPECT_EQ(c.log, std::vector<std::string>{"app obey 600"});

    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(nullptr);
    c.log.clear();
    c.field->clearFocus();
    // The window is a commander: it is asked first and hands on to the app.
    EXPECT_EQ(fw::FirstCommander(), static_cast<fw::Commander*>(&c.window));
    EXPECT_TRUE(fw::DispatchCommand(600));
    EXPECT_EQ(c.log, std::vector<std::string>{"app obey 600"});
}

TEST(Commander, TheTargetFollowsKeyboardFocusAndLosingItCallsDontBeTarget)
{
    std::vector<std::string> log;
    fw::Window window;
    window.resize(200, 100);
    auto* editA = new QLineEdit(&window);
    auto* editB = new QLineEdit(&window);
    editB->move(0, 40);
    RecordingCommander a("a", &window, &log), b("b", &window, &log);
    a.SetFocusWidget(editA);
    b.SetFocusWidget(editB);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    editA->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(fw::Commander::GetTarget(), &a);
    editB->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(fw::Commander::GetTarget(), &b);
    EXPECT_TRUE(b.IsOnDuty());
    EXPECT_TRUE(window.IsOnDuty());
    EXPECT_FALSE(a.IsOnDuty());
    std::vector<std::string> expected{"a be target", "a dont be target", "b be target"};
    EXPECT_EQ(log, expected);

    // Code that makes a commander the target moves the focus to its widget.
    fw::Commander::SwitchTarget(&a);
    EXPECT_TRUE(editA->hasFocus());
    EXPECT_EQ(b.DontBeTargetCount(), 1);

    // No target: the focus leaves the old target's widget.
    fw::Commander::SwitchTarget(nullptr);
    EXPECT_FALSE(editA->hasFocus());
    EXPECT_EQ(a.DontBeTargetCount(), 2);
}

TEST(Commander, ADestroyedCommanderLeavesNoTargetAndItsSubsLoseTheirSuper)
{
    auto owner = std::make_unique<RecordingCommander>("owner");
    RecordingCommander sub("sub", owner.get());
    fw::Commander::SwitchTarget(owner.get());
    owner.reset();
    EXPECT_EQ(fw::Commander::GetTarget(), nullptr);
    EXPECT_EQ(sub.GetSuperCommander(), nullptr);
    EXPECT_FALSE(sub.ProcessCommand(1)); // nobody above: not obeyed
}

TEST(Commander, AChainCannotLoopBack)
{
    RecordingCommander top("top");
    RecordingCommander middle("middle", &top);
    RecordingCommander bottom("bottom", &middle);
    EXPECT_THROW(top.SetSuperCommander(&bottom), fw::Error);
    EXPECT_EQ(top.GetSuperCommander(), nullptr);
}

TEST(Commander, KeysTheFieldPassesUpReachTheSuperCommanders)
{
    Chain c;
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);
    c.app.HandleKey(fw::char_Return);
    // Return is not input for a text field: it goes up, past the owner, to the app.
    ui_test::TypeKey(c.field, Qt::Key_Return);
    EXPECT_EQ(c.app.Keys(), std::vector<uint32_t>{fw::char_Return});
    EXPECT_EQ(c.log, (std::vector<std::string>{"owner key 13", "app key 13"}));
}

} // namespace

namespace {

TEST(Commander, TabGoesUpTheChainBeforeQtMovesTheFocus)
{
    Chain c;
    auto* second = new fw::EditText(fw::MakePaneInfo(8), &c.owner, 0, 255, nullptr, &c.window);
    second->setGeometry(10, 40, 100, 20);
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);

    // The owner takes Tab: the focus stays where it is.
    c.owner.HandleKey(fw::char_Tab);
    ui_test::TypeKey(c.field, Qt::Key_Tab);
    EXPECT_EQ(c.owner.Keys(), std::vector<uint32_t>{fw::char_Tab});
    EXPECT_TRUE(c.field->IsTarget());
    EXPECT_TRUE(c.field->hasFocus());
}

TEST(Commander, WithNobodyTakingTabQtMovesTheFocusAndTheTarget)
{
    Chain c;
    auto* second = new fw::EditText(fw::MakePaneInfo(8), &c.owner, 0, 255, nullptr, &c.window);
    second->setGeometry(10, 40, 100, 20);
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);
    ui_test::TypeKey(c.field, Qt::Key_Tab);
    EXPECT_TRUE(second->IsTarget());
    EXPECT_TRUE(std::find(c.log.begin(), c.log.end(), "owner key 9") != c.log.end());
}

TEST(Commander, HidingTheFocusedPaneLeavesNoTargetInsteadOfTheNextField)
{
    Chain c;
    auto* second = new fw::EditText(fw::MakePaneInfo(8), &c.owner, 0, 255, nullptr, &c.window);
    second->setGeometry(10, 40, 100, 20);
    ASSERT_TRUE(ui_test::ShowAndActivate(&c.window));
    fw::Commander::SwitchTarget(c.field);
    c.field->Hide();
    EXPECT_EQ(fw::Commander::GetTarget(), nullptr);
    EXPECT_FALSE(second->hasFocus());
}

} // namespace
