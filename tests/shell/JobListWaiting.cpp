// The job list shows a job held while a record of it waits (a transfer or
// page operation cut short that recovery could not settle) in italics,
// beside the marks a new job gets.
#include "shell/PageListHooks.h"

#include "platform/ui/TextTraits.h"
#include "support/JobFixtures.h"

#include <gtest/gtest.h>

TEST(JobListWaiting, AHeldJobShowsInItalics)
{
    CRIPJob held = qvtest::MakeJob(1, "Held", 0);
    held.SetWaiting(true);
    CRIPJob heldNew = qvtest::MakeJob(2, "Held and new", 0);
    heldNew.SetWaiting(true);
    heldNew.SetNewJob(true);
    CRIPJob free = qvtest::MakeJob(3, "Free", 0);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&held, true, false), fw::kStyleItalic);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&held, false, false), fw::kStyleItalic);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&heldNew, true, false),
              fw::kStyleBold | fw::kStyleUnderline | fw::kStyleItalic);
    EXPECT_EQ(CPageListHooks::JobItemStyle(&free, true, false), 0);
    CRIPJob copied = held;
    EXPECT_TRUE(copied.Waiting()) << "a copy of the job keeps the mark";
}
