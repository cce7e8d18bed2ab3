// The event-log list (filter, stable sort by key) and the multi-selection
// snapshot.
#include "viewmodel/LogViewBase.h"
#include "viewmodel/MultiSelectionBase.h"

#include "database/EventLog.h"
#include "inputs/JobManager.h"

#include "support/JobFixtures.h"
#include "support/TestKind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

// Checks that a log view passes on the right events in the right order, and that a job snapshot
// mirrors the selection. The recorder stands in for the on-screen list: the base class empties and
// fills it through the two overrides, and the tests compare the details text it collected. Each
// log test fills a log, attaches it, then sets a filter or sort key, which triggers the rebuild.
class CListRecorder : public CLogViewBase {
public:
    void AddLogItem(CEventLog* event) override { items.push_back(event); }
    void ClearItems() override
    {
        items.clear();
        ++clears;
    }
    std::vector<std::string> Details() const
    {
        std::vector<std::string> out;
        for (CEventLog const* e : items)
            out.push_back(e->GetDetails());
        return out;
    }
    // Borrowed pointers that the recorder never deletes, so the log must outlive the list.
    std::vector<CEventLog*> items;
    int clears = 0;
};

// Inserting at the current count appends, so log order is call order. A failed assertion leaves
// only this helper; the calling test runs on.
void Add(CEventLogManager& log, int type, char const* op, char const* site, std::string const& details)
{
    CEventLog e;
    e.SetEventType(type);
    e.SetOperatorName(op);
    e.SetSiteName(site);
    e.SetDetails(details.c_str());
    ASSERT_TRUE(log.InsertEventLog(log.NumberEventLogs(), e));
}

} // namespace

TEST(LogView, TheFilterMaskChoosesTheEvents)
{
    CEventLogManager log;
    Add(log, kEventLogonFailed, "a", "s", "failed 1");
    Add(log, kEventUserAdded, "a", "s", "added");
    Add(log, kEventLogonSucceeded, "a", "s", "succeeded");
    Add(log, kEventLogonFailed, "a", "s", "failed 2");

    struct SRow {
        int mask;
        std::vector<std::string> shown;
    };
    // A mask of 0 shows nothing and -1, with every bit set, shows everything. Combined bits give a
    // union that stays in log order, not grouped by type.
    std::vector<SRow> const rows = {
        {0, {}},
        {-1, {"failed 1", "added", "succeeded", "failed 2"}},
        {kEventLogonFailed, {"failed 1", "failed 2"}},
        {kEventLogonFailed | kEventLogonSucceeded, {"failed 1", "succeeded", "failed 2"}},
        {kEventSiteDeleted, {}},
    };
    for (SRow const& row : rows) {
        CListRecorder list;
        list.SetEventLogManager(&log);
        list.items.push_back(nullptr); // a stale entry the rebuild must clear
        list.SetTypeFilter(row.mask);
        EXPECT_EQ(list.Details(), row.shown) << row.mask;
        // One clear in total: attaching the log did not clear the list, and the filter change
        // cleared it once.
        EXPECT_EQ(list.clears, 1);
    }

    CEventLogManager empty;
    CListRecorder list;
    list.SetEventLogManager(&empty);
    list.items.push_back(nullptr);
    // With no events to add, the rebuild must still clear the list.
    list.Rebuild();
    EXPECT_TRUE(list.items.empty());
    EXPECT_EQ(list.clears, 1);
}

TEST(LogView, SortingByNameIsByteOrderWithAPrefixAfterTheLongerName)
{
    CEventLogManager log;
    // Operator, site and details share one name, so the same expected list serves both sort keys.
    for (char const* name : {"bob", "Ann", "Bob", "Annabel", "B", "Anna"})
        Add(log, kEventUserEdited, name, name, name);
    CListRecorder list;
    list.SetEventLogManager(&log);
    // Upper case before lower case (byte order); "Ann" after "Anna" and
    // "Annabel", "B" after "Bob".
    std::vector<std::string> const expected = {"Annabel", "Anna", "Ann", "Bob", "B", "bob"};
    list.SetSortOrder(CLogViewBase::kSortOperator);
    EXPECT_EQ(list.Details(), expected);
    list.SetSortOrder(CLogViewBase::kSortSite);
    EXPECT_EQ(list.Details(), expected);
    // Getting insertion order back shows that sorting left the log itself untouched.
    list.SetSortOrder(CLogViewBase::kSortNone);
    EXPECT_EQ(list.Details(), (std::vector<std::string>{"bob", "Ann", "Bob", "Annabel", "B", "Anna"}));
}

TEST(LogView, EqualKeysKeepTheirOrderOnALargeShuffledLog)
{
    // 100,000 events with few distinct keys, in shuffled order; each event's
    // details hold its position in the log.
    std::mt19937 random(54);
    int const types[] = {kEventUserAdded, kEventLogonFailed, kEventViewedJob, kEventSiteEdited};
    // Expected order is Prepress, Press, Pre, press: this covers both the prefix rule and upper
    // case before lower.
    char const* const sites[] = {"Press", "Prepress", "press", "Pre"};
    CEventLogManager log;
    for (int i = 0; i < 100000; ++i)
        Add(log, types[random() % 4], "op", sites[random() % 4], std::to_string(i));

    for (int key : {CLogViewBase::kSortType, CLogViewBase::kSortSite}) {
        CListRecorder list;
        list.SetEventLogManager(&log);
        list.SetSortOrder(key);
        ASSERT_EQ(list.items.size(), 100000u);
        for (size_t i = 1; i < list.items.size(); ++i) {
            CEventLog const* a = list.items[i - 1];
            CEventLog const* b = list.items[i];
            int order;
            if (key == CLogViewBase::kSortType) {
                order = a->GetEventType() < b->GetEventType() ? -1 : a->GetEventType() > b->GetEventType();
            } else {
                // Byte order where a proper prefix ranks after the longer name.
                std::string const x = a->GetSiteName(), y = b->GetSiteName();
                size_t const n = std::min(x.size(), y.size());
                int c = x.compare(0, n, y, 0, n);
                // For "Press" then "Pre", n is 3 and c is 0; the longer x gives -1, so the pair is
                // in order. Swapped, it gives 1 and fails.
                order = c != 0 ? (c < 0 ? -1 : 1) : (x.size() == y.size() ? 0 : (x.size() < y.size() ? 1 : -1));
            }
            ASSERT_LE(order, 0) << "key " << key << " at " << i;
            // Strictly rising positions within equal keys prove stability and also rule out an
            // event listed twice.
            if (order == 0)
                ASSERT_LT(std::stoi(a->GetDetails()), std::stoi(b->GetDetails())) << "key " << key << " at " << i;
        }
    }
}

TEST(MultiSelection, TheSnapshotHoldsOneFlagPerJob)
{
    CTestJobManager jobs;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(jobs.InsertJob(i, qvtest::MakeJob(10 + i, "Job", 1)));
    jobs.GetJob(1)->Select();
    jobs.GetJob(3)->Select();

    CMultiSelectionBase dialog;
    // The return value is the number of jobs, and flags follow list position, not the 10 to 13
    // given to MakeJob.
    EXPECT_EQ(dialog.SetJobManager(&jobs, 7), 4);
    EXPECT_EQ(dialog.Snapshot(), (std::vector<int32_t>{0, 1, 0, 1}));
    EXPECT_EQ(dialog.Mode(), 7);
    EXPECT_EQ(dialog.JobManager(), &jobs);

    CTestJobManager none;
    EXPECT_EQ(dialog.SetJobManager(&none, 2), 0);
    EXPECT_TRUE(dialog.Snapshot().empty()) << "the old snapshot is replaced";
    EXPECT_EQ(dialog.Mode(), 2);
}
