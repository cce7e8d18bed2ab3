// The event-log viewer over a log built in memory: the popups it builds, the
// events of each type item, the sort keys (the log's order for "Date", a
// stable order by operator), the text rebuilt only when a popup's value
// changes, and the events' lines shown as lines.
#include "dialogs/LogViewDialog.h"

#include "ModalDialogFixture.h"

#include "database/EventLog.h"
#include "platform/ui/StdControls.h"

#include <string>
#include <vector>

namespace {

// The viewer, counting how often its text is emptied (once per rebuild).
class CCountingLogView : public CLogViewDialog {
public:
    using CLogViewDialog::CLogViewDialog;
    void ClearItems() override
    {
        ++clears;
        CLogViewDialog::ClearItems();
    }
    int clears = 0;
};

struct SEvent {
    int type;
    char const* op;
    char const* site;
    char const* details;
};

class LogViewTest : public CModalDialogFixture {
protected:
    void SetUp() override
    {
        CModalDialogFixture::SetUp();
        fw::RegisterPaneClass(CLogViewDialog::class_ID, [](fw::PaneInfo const& i, QWidget*) -> QWidget* {
            return new CCountingLogView(i, fw::LayoutSuperCommander());
        });
    }
    void Fill(std::vector<SEvent> const& events)
    {
        for (SEvent const& e : events)
            ASSERT_TRUE(AppendEvent(m_Log, e.type, e.op, e.site, e.details));
    }
    CCountingLogView* OpenLog()
    {
        auto* dialog = Open<CCountingLogView>(CLogViewDialog::kLayoutID);
        if (dialog != nullptr)
            dialog->SetEventLogManager(&m_Log);
        return dialog;
    }
    // The details of the events shown, in the order shown.
    std::vector<std::string> Shown() const
    {
        std::string text = static_cast<CLogViewDialog*>(m_Window.get())->Text();
        std::vector<std::string> out;
        std::string const key = "Details: ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
            out.push_back(text.substr(at + key.size(), text.find('\n', at) - at - key.size()));
        return out;
    }
    void Choose(fw::PaneIDT popup, int item)
    {
        ControlOf(popup)->SetValue(item);
    }

    CEventLogManager m_Log;
};

TEST_F(LogViewTest, ThePopupsAndEveryEventInTheLogsOrder)
{
    Fill({{16, "Bea", "Annex", "first"}, {64, "Al", "Main", "second"}});
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    auto* types = fw::GetPane<fw::PopupMenu>(dialog, 1);
    std::vector<std::string> const typeItems = {
        "All",          "Users Added",  "Users Deleted", "Users Edited", "Logon Attempts", "Successful Logons",
        "Failed Logons", "Jobs Viewed", "Jobs Deleted",  "Jobs Approved", "Sites Added",   "Sites Edited",
        "Sites Deleted"};
    ASSERT_EQ(types->CountItems(), int(typeItems.size()));
    for (int i = 1; i <= types->CountItems(); ++i)
        EXPECT_EQ(types->GetItemText(i), typeItems[size_t(i - 1)]);
    EXPECT_EQ(types->GetValue(), 1);
    auto* sort = fw::GetPane<fw::PopupMenu>(dialog, 2);
    std::vector<std::string> const sortItems = {"Date", "Event Type", "Operator", "Site"};
    ASSERT_EQ(sort->CountItems(), 4);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(sort->GetItemText(i), sortItems[size_t(i - 1)]);
    EXPECT_EQ(sort->GetValue(), 0);

    EXPECT_EQ(Shown(), (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(dialog->clears, 1);
    // The event's carriage returns are shown as line breaks, two more after each event.
    std::string text = dialog->Text();
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(text.find("Operator: Bea\nSite: Annex\nDetails: first\n\n\nEvent ID: 2\n"), std::string::npos) << text;
}

TEST_F(LogViewTest, EachTypeItemShowsItsTypeAlone)
{
    // One event of every type bit, in an order that is not the bits' order.
    for (int bit : {5, 0, 11, 3, 8, 1, 10, 6, 2, 9, 4, 7})
        ASSERT_TRUE(AppendEvent(m_Log, 1 << bit, "Op", "Site", ("bit " + std::to_string(bit)).c_str()));
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    for (int item = 2; item <= 13; ++item) {
        Choose(1, item);
        // Item v is the type bit v - 2.
        EXPECT_EQ(Shown(), std::vector<std::string>{"bit " + std::to_string(item - 2)}) << item;
    }
    Choose(1, 1);
    EXPECT_EQ(Shown().size(), 12u);
}

TEST_F(LogViewTest, ATypeWithoutEventsLeavesTheTextEmpty)
{
    Fill({{16, "Bea", "Annex", "logon"}});
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    Choose(1, 9); // jobs deleted
    EXPECT_EQ(dialog->Text(), "");
}

TEST_F(LogViewTest, TheTextIsRebuiltOnlyWhenAPopupsValueChanges)
{
    Fill({{16, "Bea", "Annex", "a"}, {64, "Al", "Main", "b"}});
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    int const clears = dialog->clears;
    // The values already shown, heard again.
    dialog->ListenToMessage(CLogViewDialog::msg_TypeChosen, nullptr);
    dialog->ListenToMessage(CLogViewDialog::msg_SortChosen, nullptr);
    EXPECT_EQ(dialog->clears, clears);
    Choose(2, 3);
    EXPECT_EQ(dialog->clears, clears + 1);
    dialog->ListenToMessage(CLogViewDialog::msg_SortChosen, nullptr);
    EXPECT_EQ(dialog->clears, clears + 1);
    Choose(1, 6);
    EXPECT_EQ(dialog->clears, clears + 2);
    dialog->ListenToMessage(CLogViewDialog::msg_TypeChosen, nullptr);
    EXPECT_EQ(dialog->clears, clears + 2);
}

TEST_F(LogViewTest, OperatorSortIsStableAndDateIsTheLogsOrder)
{
    Fill({{64, "Bea", "Main", "1"},
          {16, "Al", "Annex", "2"},
          {64, "Bea", "Annex", "3"},
          {1, "Al", "Main", "4"},
          {2, "Cy", "Main", "5"}});
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    struct {
        int item;
        std::vector<std::string> order;
    } const cases[] = {
        {3, {"2", "4", "1", "3", "5"}}, // operator
        {4, {"2", "3", "1", "4", "5"}}, // site
        {2, {"4", "5", "2", "1", "3"}}, // event type by its bit
        {1, {"1", "2", "3", "4", "5"}}, // date: the log's order
    };
    for (auto const& c : cases) {
        Choose(2, c.item);
        EXPECT_EQ(Shown(), c.order) << c.item;
    }
}

TEST_F(LogViewTest, CloseIsRelayedToTheOwner)
{
    Fill({});
    app.Obey(CLogViewDialog::msg_LogClose);
    auto* dialog = OpenLog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Text(), "");
    ASSERT_TRUE(dialog->PressButton(4));
    EXPECT_EQ(app.Obeyed(), std::vector<fw::CommandT>{CLogViewDialog::msg_LogClose});
}

} // namespace
