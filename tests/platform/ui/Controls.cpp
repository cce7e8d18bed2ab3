// Controls: the value and its broadcast, the click steps, and the standard
// controls over Qt's widgets, where only the user's actions broadcast.
#include "platform/ui/Control.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextTraits.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"
#include "uisupport/UiTestSupport.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QIcon>
#include <QImage>
#include <QTest>

namespace {

using ui_test::RecordingListener;

class ProbeControl : public fw::PaneWidget<QWidget, fw::Control> {
public:
    explicit ProbeControl(QWidget* parent = nullptr) : fw::PaneWidget<QWidget, fw::Control>(fw::PaneInfo{}, parent) {}
    std::vector<std::string> steps;
    int changes = 0;
    int16_t FindHotSpot(QPoint local) const override { return local.x() < 50 ? 1 : 0; }
    bool PointInHotSpot(QPoint local, int16_t) const override { return QRect(0, 0, 50, 50).contains(local); }
    void HotSpotAction(int16_t hs, bool now, bool before) override
    {
        steps.push_back("action " + std::to_string(hs) + (now ? " in" : " out") + (before ? " was-in" : " was-out"));
    }
    void DoneTracking(int16_t hs, bool good) override
    {
        steps.push_back("done " + std::to_string(hs) + (good ? " good" : " bad"));
    }
    void HotSpotResult(int16_t hs) override { steps.push_back("result " + std::to_string(hs)); }

protected:
    void ValueChanged() override { ++changes; }
};

TEST(Controls, SetValueBroadcastsOnceForEachChangeWithinTheRange)
{
    ProbeControl c;
    c.SetMinValue(-5);
    c.SetMaxValue(10);
    c.SetValueMessage(1200);
    RecordingListener l;
    c.AddListener(&l);

    c.SetValue(3);
    c.SetValue(3); // equal: nothing
    c.SetValue(40); // above the maximum: 10
    c.SetValue(-9); // below the minimum: -5
    std::vector<RecordingListener::SHeard> expected{{1200, 3}, {1200, 10}, {1200, -5}};
    EXPECT_EQ(l.Heard(), expected);
    EXPECT_EQ(c.changes, 3);

    {
        fw::StopBroadcastingScope quiet(c);
        c.SetValue(7); // changes, silently
    }
    EXPECT_EQ(c.GetValue(), 7);
    EXPECT_EQ(l.Heard().size(), 3u);
    c.SetValue(8); // broadcasting again after the scope
    EXPECT_EQ(l.Heard().back(), (RecordingListener::SHeard{1200, 8}));

    // A narrower range brings the value in, and that is a change too.
    c.SetMaxValue(6);
    EXPECT_EQ(c.GetValue(), 6);
    EXPECT_EQ(l.Heard().back(), (RecordingListener::SHeard{1200, 6}));

    // Without a value message nothing is sent.
    c.SetValueMessage(fw::msg_Nothing);
    c.SetValue(0);
    EXPECT_EQ(l.Heard().size(), 5u);
}

TEST(Controls, AClickRunsTheTrackingStepsOfTheHotSpot)
{
    fw::View window;
    window.resize(200, 100);
    auto* c = new ProbeControl(&window);
    c->setGeometry(0, 0, 100, 50);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    ui_test::Press(c, QPoint(10, 10));
    ui_test::MoveHeld(c, QPoint(70, 10)); // leaves the hot spot
    ui_test::MoveHeld(c, QPoint(20, 20)); // comes back
    ui_test::Release(c, QPoint(20, 20));
    std::vector<std::string> inside{"action 1 in was-out", "action 1 out was-in", "action 1 in was-out", "done 1 good",
                                    "result 1"};
    EXPECT_EQ(c->steps, inside);

    c->steps.clear();
    ui_test::Press(c, QPoint(10, 10));
    ui_test::MoveHeld(c, QPoint(70, 10));
    ui_test::Release(c, QPoint(70, 10));
    std::vector<std::string> outside{"action 1 in was-out", "action 1 out was-in", "done 1 bad"};
    EXPECT_EQ(c->steps, outside);

    c->steps.clear();
    ui_test::Click(c, QPoint(80, 10)); // no hot spot there
    EXPECT_TRUE(c->steps.empty());
}

TEST(Controls, OnlyTheUsersActionsOnQtWidgetsBroadcast)
{
    fw::View window;
    window.resize(300, 200);
    auto* box = new fw::CheckBox(fw::MakePaneInfo(1), 300, "Box", 0, &window);
    box->setGeometry(10, 10, 100, 24);
    auto* popup = new fw::PopupMenu(fw::MakePaneInfo(2), 301, &window);
    popup->setGeometry(10, 50, 120, 24);
    for (char const* item : {"One", "Two", "Three"})
        popup->AppendItem(item);
    auto* button = new fw::PushButton(fw::MakePaneInfo(3), 302, "Go", &window);
    button->setGeometry(10, 90, 80, 30);
    RecordingListener l;
    box->AddListener(&l);
    popup->AddListener(&l);
    button->AddListener(&l);
    ASSERT_TRUE(ui_test::ShowAndActivate(&window));

    // Changes made by code through Qt are silent.
    box->setChecked(true);
    popup->setCurrentIndex(2);
    EXPECT_TRUE(l.Heard().empty());
    EXPECT_EQ(box->GetValue(), 0);

    // The user's click toggles the framework's value, and the box shows it
    // (Qt's own toggle of the box it had checked is overruled).
    ui_test::Click(box, QPoint(8, 12));
    EXPECT_EQ(box->GetValue(), 1);
    EXPECT_TRUE(box->isChecked());
    EXPECT_EQ(l.Heard(), (std::vector<RecordingListener::SHeard>{{300, 1}}));
    popup->SetValue(1);
    l.Clear();
    popup->setFocus();
    ui_test::TypeKey(popup, Qt::Key_Down); // the user picks the next item
    EXPECT_EQ(popup->GetValue(), 2);
    ui_test::Click(button, QPoint(40, 15));
    std::vector<RecordingListener::SHeard> expected{{301, 2}, {302, 0}};
    EXPECT_EQ(l.Heard(), expected);

    // A press on the button released outside it broadcasts nothing.
    l.Clear();
    ui_test::Press(button, QPoint(40, 15));
    ui_test::MoveHeld(button, QPoint(200, 15));
    ui_test::Release(button, QPoint(200, 15));
    EXPECT_TRUE(l.Heard().empty());
}

TEST(Controls, APopupsItemsSetItsRange)
{
    fw::PopupMenu popup(fw::MakePaneInfo(1), 400);
    popup.AppendItem("A");
    popup.AppendItem("C");
    popup.InsertItem(2, "B");
    EXPECT_EQ(popup.GetMaxValue(), 3);
    EXPECT_EQ(popup.GetItemText(2), "B");
    EXPECT_EQ(popup.GetItemText(4), "");
    popup.SetValue(3);
    EXPECT_EQ(popup.currentText(), "C");
    popup.EnableItem(1, false);
    EXPECT_FALSE(popup.IsItemEnabled(1));
    EXPECT_TRUE(popup.IsItemEnabled(2));
    popup.DeleteItem(3); // the chosen item goes: the value follows the range
    EXPECT_EQ(popup.GetMaxValue(), 2);
    EXPECT_EQ(popup.GetValue(), 2);
    popup.DeleteAllItems();
    EXPECT_EQ(popup.GetValue(), 0);
    EXPECT_EQ(popup.currentIndex(), -1);
}

TEST(Controls, PopupItemsCarryStyleIconAndMarkAsMenuItemsDo)
{
    fw::PopupMenu popup(fw::MakePaneInfo(1), 400);
    popup.AppendItem("Plain");
    popup.AppendItem("Computing");
    popup.AppendItem("Waiting");
    popup.SetItemStyle(2, fw::kStyleItalic);
    EXPECT_EQ(popup.GetItemStyle(2), fw::kStyleItalic);
    EXPECT_TRUE(popup.itemData(1, Qt::FontRole).value<QFont>().italic());
    EXPECT_FALSE(popup.itemData(1, Qt::FontRole).value<QFont>().bold());
    EXPECT_EQ(popup.GetItemStyle(1), 0);

    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::red);
    popup.SetItemIcon(3, icon);
    auto iconColour = [&](int item) {
        QIcon const i = popup.itemIcon(item - 1);
        return i.isNull() ? QColor() : i.pixmap(16, 16).toImage().pixelColor(8, 8);
    };
    EXPECT_EQ(iconColour(3), QColor(Qt::red));
    // A diamond takes the icon's place while set; clearing it brings the icon back.
    popup.SetItemMark(3, fw::kDiamondMark);
    EXPECT_EQ(popup.GetItemMark(3), fw::kDiamondMark);
    EXPECT_EQ(iconColour(3), QColor(Qt::black));
    popup.SetItemMark(3, fw::kNoMark);
    EXPECT_EQ(iconColour(3), QColor(Qt::red));
    // The check is the item view's own.
    popup.SetItemMark(1, fw::kCheckMark);
    EXPECT_EQ(popup.itemData(0, Qt::CheckStateRole).toInt(), int(Qt::Checked));
    EXPECT_TRUE(popup.itemIcon(0).isNull());
    popup.SetItemMark(1, fw::kNoMark);
    EXPECT_FALSE(popup.itemData(0, Qt::CheckStateRole).isValid());
    // Items that do not exist are left alone and read as unmarked.
    popup.SetItemMark(4, fw::kCheckMark);
    popup.SetItemStyle(0, fw::kStyleBold);
    EXPECT_EQ(popup.GetItemMark(4), fw::kNoMark);
    EXPECT_EQ(popup.GetItemStyle(0), 0);
    EXPECT_EQ(popup.GetItemText(2), "Computing");
}

} // namespace
