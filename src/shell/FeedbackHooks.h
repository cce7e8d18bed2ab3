// The main window's feedback panes as the core's hooks drive them: the
// progress display (420 second status text, 440 bar, 450 arrows), the status
// line 410, the colour-management light 251, the job information panel and
// the notes editor of view 340. Each works on the window it is given, so the
// hooks and their tests share it; panes are found by ID at each call and a
// missing one throws fw::Error ('nilP', 'asrt' for one of another class).
#pragma once

#include "platform/ui/Types.h"

#include <string>

class QWidget;
struct SJobInfoRecord;

namespace feedback {

constexpr fw::PaneIDT kControlsView = 300;
constexpr fw::PaneIDT kStatusLine = 410;
constexpr fw::PaneIDT kSecondStatus = 420;
constexpr fw::PaneIDT kProgressBar = 440;
constexpr fw::PaneIDT kChasingArrows = 450;
constexpr fw::PaneIDT kTrafficLight = 251;
constexpr fw::PaneIDT kDockPanels = 340;
constexpr fw::PaneIDT kNotesEditor = 2;
constexpr fw::PaneIDT kCornerBox = 210;
constexpr int kInfoPanel = 1;

// The display states of a begin and an end (the modal busy state is the
// application's: view 300 goes with it here).
void BeginProgress(QWidget* window, bool modal, bool background);
void EndProgress(QWidget* window, bool modal, bool background);
// The bar: mode, maximum and value, each written only when it differs.
void SetProgress(QWidget* window, bool indeterminate, int value, int maximum);

// Pane 410 (statusLine) or 420, written only when its text differs.
void SetStatusText(QWidget* window, bool statusLine, char const* text);
// The light's arguments for the core's two flags: shown, colour, blink.
struct SLightState {
    bool shown;
    int colour;
    bool blink;
};
SLightState TrafficLightState(bool on, bool pending);
void SetTrafficLight(QWidget* window, bool on, bool pending);

// The nine information pairs into panes 1..9 and 101..109 of panel 1 of 340;
// the two file pairs into 10, 11, 110 and 111.
void SetJobInfoPanel(QWidget* window, SJobInfoRecord const& record);
void SetFileInfo(QWidget* window, SJobInfoRecord const& record);

// The notes editor of panel notesPanel. Line ends are CR in the core and
// line feeds in the editor; the editor takes at most 16383 bytes of UTF-8.
void SetNotesText(QWidget* window, int notesPanel, char const* text);
// Into buffer (16384 bytes): at most 16383 bytes in whole characters and a zero.
void GetNotesText(QWidget* window, int notesPanel, char* buffer);

} // namespace feedback
