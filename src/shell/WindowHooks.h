// The main window's own pane classes, and what the window, palette and dock
// hooks share with the control box (see QuarryviewUI.h for the hooks).
#pragma once

#include "platform/ui/Types.h"

// Registers the page lists of the main window ('LPGL', 'IPGL').
void RegisterMainWindowClasses();

// Main window panes of the window hooks.
namespace mainpane {
constexpr fw::PaneIDT kTopBar = 100;
constexpr fw::PaneIDT kDropToolBar = 190;
constexpr fw::PaneIDT kFirstDockedBar = 191;
constexpr fw::PaneIDT kPageArea = 200;
constexpr fw::PaneIDT kCorner = 210;
constexpr fw::PaneIDT kHorizontalRuler = 220;
constexpr fw::PaneIDT kVerticalRuler = 230;
constexpr fw::PaneIDT kPageViewArea = 240;
constexpr fw::PaneIDT kPageView = 241;
constexpr fw::PaneIDT kRulerEnd1 = 250;
constexpr fw::PaneIDT kRulerEnd2 = 260;
constexpr fw::PaneIDT kControlBox = 300;
constexpr fw::PaneIDT kPageList = 321;
constexpr fw::PaneIDT kColorPopup = 322;
constexpr fw::PaneIDT kThumbnails = 328;
constexpr fw::PaneIDT kListScroller = 329;
constexpr fw::PaneIDT kListModeButton = 3210;
constexpr fw::PaneIDT kListFocus = 3211;
constexpr fw::PaneIDT kTabsNotesNavigator = 331;
constexpr fw::PaneIDT kTabsNavigator = 332;
constexpr fw::PaneIDT kTabsNotes = 333;
constexpr fw::PaneIDT kTabsPlain = 334;
constexpr fw::PaneIDT kDockPanels = 340;
constexpr fw::PaneIDT kBottomBar = 400;
constexpr fw::PaneIDT kPosition = 430;
constexpr fw::PaneIDT kControlBoxToggle = 129;
} // namespace mainpane
