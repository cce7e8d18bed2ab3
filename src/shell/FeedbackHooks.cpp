// Progress, status, the traffic light, visibility, attention and quitting;
// job information, title and notes.
#include "shell/FeedbackHooks.h"

#include "controls/TrafficLights.h"
#include "core/ViewRecords.h"
#include "dialogs/SessionDialogs.h"
#include "foundation/Memory.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "platform/ui/EventGuard.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Layout.h"
#include "platform/ui/View.h"
#include "shell/DataSetHooks.h"
#include "shell/MainWindow.h"
#include "views/CornerView.h"
#include "shell/QuarryviewUI.h"

#include <QApplication>
#include <QThread>

#include <algorithm>
#include <cstring>

namespace feedback {

namespace {

// For panes that must be there: fw::GetPane throws on a missing pane or one of another class, so
// callers use the result untested. The hooks further down ask Has first where a pane may not exist
// yet.
template <class T>
T* Find(QWidget* root, fw::PaneIDT id)
{
    return fw::GetPane<T>(root, id);
}

// Never gives null: an unknown panel number throws, so callers search the result directly.
fw::View* DockPanel(QWidget* window, int panel)
{
    auto* panels = Find<fw::MultiPanelView>(window, kDockPanels);
    fw::View* view = panels->GetPanel(panel);
    if (view == nullptr)
        throw fw::Error(fw::err_NilPointer, "panel " + std::to_string(panel) + " of view 340 is missing");
    return view;
}

// Both reading and writing the notes come through here, so the editor is made writable and held to
// its byte limit before either touches the text.
fw::TextEditView* NotesEditor(QWidget* window, int notesPanel)
{
    fw::View* panel = DockPanel(window, notesPanel);
    auto* editor = fw::FindPaneByID<fw::TextEditView>(panel, kNotesEditor);
    if (editor == nullptr) {
        // A second search without the type tells a pane of the wrong class from one that is not
        // there at all.
        if (fw::FindPaneByID(panel, kNotesEditor) != nullptr)
            throw fw::Error(fw::err_Assertion, "pane 2 of the notes panel is no text view");
        throw fw::Error(fw::err_NilPointer, "pane 2 of the notes panel is missing");
    }
    editor->setReadOnly(false);
    session_dialogs::LimitEditorBytes(editor, session_dialogs::kNotesBytes);
    return editor;
}

// Writes the text into a static text only when it differs (case counts), so
// that an unchanged line is not redrawn.
void SetIfChanged(fw::StaticText* pane, char const* text)
{
    // Null counts as empty text, so passing null clears the pane.
    char const* wanted = text != nullptr ? text : "";
    if (pane->GetText() != wanted)
        pane->SetText(wanted);
}

} // namespace

// A foreground task swaps the second status text for the bar; a background task shows only the
// arrows. A modal begin disables view 300 until EndProgress is called with modal set, so both
// calls need the same flags.
void BeginProgress(QWidget* window, bool modal, bool background)
{
    if (!background) {
        Find<fw::Pane>(window, kSecondStatus)->Hide();
        Find<fw::ProgressBar>(window, kProgressBar)->Show();
    }
    Find<fw::ChasingArrows>(window, kChasingArrows)->Show();
    if (modal)
        Find<fw::View>(window, kControlsView)->Disable();
}

void EndProgress(QWidget* window, bool modal, bool background)
{
    // The bar tells a background end whether a foreground task is still showing. isVisibleTo its
    // parent asks for the bar's own show or hide state; isVisible would also be false while the
    // whole window is hidden, and the arrows would then go too early.
    auto* bar = Find<fw::ProgressBar>(window, kProgressBar);
    auto* arrows = Find<fw::ChasingArrows>(window, kChasingArrows);
    if (!background) {
        Find<fw::Pane>(window, kSecondStatus)->Show();
        bar->Hide();
        arrows->Hide();
    } else if (!bar->isVisibleTo(bar->parentWidget())) {
        // A modal task still running keeps its display.
        arrows->Hide();
    }
    if (modal)
        Find<fw::View>(window, kControlsView)->Enable();
}

// In indeterminate mode value and maximum are ignored and the bar keeps its old ones; the next
// determinate call compares against those.
void SetProgress(QWidget* window, bool indeterminate, int value, int maximum)
{
    auto* bar = Find<fw::ProgressBar>(window, kProgressBar);
    if (indeterminate) {
        if (!bar->IsIndeterminate())
            bar->SetIndeterminate(true);
        return;
    }
    if (bar->IsIndeterminate())
        bar->SetIndeterminate(false);
    // Stands before the maximum and value are written because it covers only what follows it, up
    // to the return.
    fw::StopBroadcastingScope quiet(*bar);
    // The maximum goes first so that the value meets the new range: going from 10 of 10 to 50 of
    // 100, 50 would lie outside the old one.
    if (bar->maximum() != maximum)
        bar->SetMaxValue(maximum);
    // Read after the maximum is written, so a value altered by the range change is put right as
    // well.
    if (bar->GetValue() != value)
        bar->SetValue(value);
}

void SetStatusText(QWidget* window, bool statusLine, char const* text)
{
    SetIfChanged(Find<fw::StaticText>(window, statusLine ? kStatusLine : kSecondStatus), text);
}

// Only on decides whether the lamp shows; pending sets colour and blinking together. On and
// pending give {true, kRed, true}, on alone {true, kGreen, false}, and pending without on still
// gives red and blinking, but not shown.
SLightState TrafficLightState(bool on, bool pending)
{
    return {on, pending ? CTrafficLights::kRed : CTrafficLights::kGreen, pending};
}

void SetTrafficLight(QWidget* window, bool on, bool pending)
{
    SLightState const s = TrafficLightState(on, pending);
    CTrafficLights* light = Find<CTrafficLights>(window, kTrafficLight);
    light->SetState(s.shown, s.colour, s.blink);
    // What the lamp says, for the operator who points at it.
    char const* tip = !on       ? ""
                      : pending ? "Color management: the page is not shown in the chosen color method (a reduced "
                                  "view still being prepared, or the inks, paper or light have no spectral data, "
                                  "or no monitor profile is chosen)."
                                : "Color management: the page is shown in the chosen color method.";
    // An unlit lamp gets an empty tip, which removes the one set before; the empty text is not
    // sent through the translation.
    light->setToolTip(QString::fromUtf8(*tip != 0 ? TranslateMessage(tip) : ""));
}

// Pair i goes to panes 1 + i and 101 + i: pair 0 to 1 and 101, pair 8 to 9 and 109. The search
// stays inside the panel because low IDs are reused elsewhere; the notes editor is pane 2 of its
// own panel.
void SetJobInfoPanel(QWidget* window, SJobInfoRecord const& record)
{
    fw::View* panel = DockPanel(window, kInfoPanel);
    for (int i = 0; i < kJobInfoPairs; ++i)
        CQuarryviewUI::SetStaticTextIfChanged(panel, fw::PaneIDT(1 + i), record.pairs[i].label);
    for (int i = 0; i < kJobInfoPairs; ++i)
        CQuarryviewUI::SetStaticTextIfChanged(panel, fw::PaneIDT(101 + i), record.pairs[i].value);
}

// Reads slots 0 and 1, the same ones SetJobInfoPanel writes to panes 1 and 2, so the record given
// here must carry the file pairs there.
void SetFileInfo(QWidget* window, SJobInfoRecord const& record)
{
    fw::View* panel = DockPanel(window, kInfoPanel);
    CQuarryviewUI::SetStaticTextIfChanged(panel, 10, record.pairs[0].label);
    CQuarryviewUI::SetStaticTextIfChanged(panel, 11, record.pairs[1].label);
    CQuarryviewUI::SetStaticTextIfChanged(panel, 110, record.pairs[0].value);
    CQuarryviewUI::SetStaticTextIfChanged(panel, 111, record.pairs[1].value);
}

void SetNotesText(QWidget* window, int notesPanel, char const* text)
{
    fw::TextEditView* editor = NotesEditor(window, notesPanel);
    std::string lines = text != nullptr ? text : "";
    // Swaps one byte for one, so the length stays the same; a CR LF pair would become two line
    // ends.
    std::replace(lines.begin(), lines.end(), '\r', '\n');
    editor->SetText(lines);
}

// Undoes the swap of SetNotesText: "a\nb" in the editor comes back as "a\rb". The swap runs before
// the copy and keeps the byte count, so the cut falls at the same place either way.
void GetNotesText(QWidget* window, int notesPanel, char* buffer)
{
    std::string lines = NotesEditor(window, notesPanel)->GetText();
    std::replace(lines.begin(), lines.end(), '\n', '\r');
    session_dialogs::CopyToBuffer(lines, buffer, session_dialogs::kNotesBytes);
}

} // namespace feedback

// ---- Progress, status, light ------------------------------------------------------

namespace {

// The main window's layout grows pane by pane; until a pane is there its
// hook has nothing to show (a pane of the wrong class still throws).
bool Has(QWidget* window, fw::PaneIDT id) { return window != nullptr && fw::FindPaneByID(window, id) != nullptr; }

// Tests each step of the path that NotesEditor takes, but answers false where that one throws. The
// last search is untyped, so an editor of the wrong class passes here and still throws there.
bool HasNotes(QWidget* window, int notesPanel)
{
    auto* panels = window != nullptr ? fw::FindPaneByID<fw::MultiPanelView>(window, feedback::kDockPanels) : nullptr;
    fw::View* panel = panels != nullptr ? panels->GetPanel(notesPanel) : nullptr;
    return panel != nullptr && fw::FindPaneByID(panel, feedback::kNotesEditor) != nullptr;
}

} // namespace

void CQuarryviewUI::UIBeginProgress(bool modal, bool background)
{
    // The arrows stand for the whole group: once they exist, panes 420 and 440, and view 300 for a
    // modal task, must exist too, or the lookup throws.
    if (Has(mMainWindow, feedback::kChasingArrows))
        feedback::BeginProgress(mMainWindow, modal, background);
    if (modal) {
        // The idle task runs every pass meanwhile, so the busy cursor moves.
        StartRepeating();
        // Set before AdjustCursor so that the cursor is worked out with the busy state already on.
        mBusyCursorOn = true;
        AdjustCursor();
    }
}

// The modal part runs even without the panes, as in UIBeginProgress. mBusyCursorOn is a flag and
// not a count, so the first modal end clears it.
void CQuarryviewUI::UIEndProgress(bool modal, bool background)
{
    if (Has(mMainWindow, feedback::kChasingArrows))
        feedback::EndProgress(mMainWindow, modal, background);
    if (modal) {
        StopRepeating();
        mBusyCursorOn = false;
    }
}

void CQuarryviewUI::UISetProgress(bool indeterminate, int value, int maximum)
{
    if (Has(mMainWindow, feedback::kProgressBar))
        feedback::SetProgress(mMainWindow, indeterminate, value, maximum);
    // Each progress report also moves the busy cursor one frame on, whether or not the bar exists.
    if (mBusyCursorOn) {
        ++m_BusyFrames;
        AdjustCursor();
    }
}

void CQuarryviewUI::UISetStatusText(bool statusLine, char* text)
{
    if (Has(mMainWindow, statusLine ? feedback::kStatusLine : feedback::kSecondStatus))
        feedback::SetStatusText(mMainWindow, statusLine, text);
}

void CQuarryviewUI::UISetTrafficLights(bool on, bool pending)
{
    if (Has(mMainWindow, feedback::kTrafficLight))
        feedback::SetTrafficLight(mMainWindow, on, pending);
}

// ---- Visibility -------------------------------------------------------------------

namespace {

// Qt reports a minimized window as visible, hence the second test. Palettes and dialogs count as
// well as the main window.
bool AnyWindowShown()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && !w->isMinimized())
            return true;
    }
    return false;
}

} // namespace

// A minimized main window means hidden even while some dialog is still on screen. Before the main
// window exists, the other top-level windows decide.
bool CQuarryviewUI::UIIsHidden()
{
    if (mMainWindow != nullptr && mMainWindow->isMinimized())
        return true;
    return !AnyWindowShown();
}

void CQuarryviewUI::UIHideApplication()
{
    // With no Dock icon here, hiding the windows would put them out of the
    // operator's reach: the program is minimised instead, its palettes with it.
    GiveIdleTime();
    // A second call while minimized does nothing, so no palette is listed twice.
    if (mMainWindow != nullptr && mMainWindow->isVisible() && !mMainWindow->isMinimized()) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w != mMainWindow && w->isVisible() && w->windowType() == Qt::Tool) {
                // Only palettes visible now are noted, so one the operator had closed stays closed
                // on return.
                m_HiddenPalettes.emplace_back(w);
                w->hide();
            }
        }
        mMainWindow->showMinimized();
    }
    GiveIdleTime();
}

void CQuarryviewUI::UIShowApplication()
{
    GiveIdleTime();
    if (mMainWindow == nullptr)
        return;
    if (mMainWindow->isMinimized())
        mMainWindow->showNormal();
    // A palette destroyed while hidden has left a null QPointer and is skipped.
    for (QPointer<QWidget> const& palette : m_HiddenPalettes) {
        if (palette)
            palette->show();
    }
    // Emptied so that a later call does not reopen palettes closed since. Raising and activating
    // come last, which leaves the main window in front and not a palette.
    m_HiddenPalettes.clear();
    mMainWindow->raise();
    mMainWindow->activateWindow();
    GiveIdleTime();
}

void CQuarryviewUI::UISetNotification(bool on)
{
    // The window system's attention request ends by itself when the program
    // is brought forward: nothing to take back.
    if (on && mMainWindow != nullptr)
        QApplication::alert(mMainWindow);
}

// A refusal by PrepareToQuit returns normally and the program goes on. Otherwise QuitUnwind may
// pass through every caller up to the loop, so a catch-all on the way must rethrow, as the one in
// RunPrompt does.
void CQuarryviewUI::UIQuit()
{
    if (!PrepareToQuit())
        return;
    EnterQuitState();
    // Inside the event loop the caller's remaining steps must not run: the
    // loop's guard takes the exception and ends the loop. Before the loop
    // (the logon at start) the core's caller returns false and no loop runs.
    if (QThread::currentThread()->loopLevel() > 0)
        throw fw::QuitUnwind{0};
    QCoreApplication::exit(0);
}

// ---- Information, notes, title ----------------------------------------------------

void CQuarryviewUI::SetStaticTextIfChanged(fw::View* view, fw::PaneIDT id, char const* text)
{
    // Searches only below the given view, so the same ID in another panel is not touched.
    auto* pane = fw::FindPaneByID<fw::StaticText>(view, id);
    if (pane == nullptr) {
        if (fw::FindPaneByID(view, id) != nullptr)
            throw fw::Error(fw::err_Assertion, "pane " + std::to_string(id) + " is no static text");
        throw fw::Error(fw::err_NilPointer, "pane " + std::to_string(id) + " is missing");
    }
    feedback::SetIfChanged(pane, text);
}

void CQuarryviewUI::UIUpdateJobInfoPanel(void* record)
{
    // The cast is unchecked: the record must be an SJobInfoRecord. Pane 101 stands for all the
    // pairs' panes, and any other one missing throws.
    if (record != nullptr && Has(mMainWindow, 101))
        feedback::SetJobInfoPanel(mMainWindow, *static_cast<SJobInfoRecord const*>(record));
}

void CQuarryviewUI::UISetJobInfoText(void* record)
{
    if (record != nullptr && Has(mMainWindow, 110))
        feedback::SetFileInfo(mMainWindow, *static_cast<SJobInfoRecord const*>(record));
}

// The number passed in is ignored; mNotesPanel says which panel holds the notes.
void CQuarryviewUI::UISetJobNotesText(int, char* text)
{
    if (HasNotes(mMainWindow, mNotesPanel))
        feedback::SetNotesText(mMainWindow, mNotesPanel, text);
}

void CQuarryviewUI::UIGetJobNotesText(int, char* text)
{
    if (text == nullptr)
        return;
    // Ended first, so the caller reads an empty string when there is no notes editor yet.
    text[0] = 0;
    if (HasNotes(mMainWindow, mNotesPanel))
        feedback::GetNotesText(mMainWindow, mNotesPanel, text);
}

void CQuarryviewUI::UISetTitle(char* title)
{
    // Null keeps the present title, whereas null in UISetCornerText clears the corner.
    if (mMainWindow == nullptr || title == nullptr)
        return;
    mMainWindow->setWindowTitle(QString::fromStdString(datasets::ItemText(title)));
}

void CQuarryviewUI::UISetCornerText(char const* text)
{
    if (Has(mMainWindow, feedback::kCornerBox))
        fw::GetPane<CCornerView>(mMainWindow, feedback::kCornerBox)->SetText(text != nullptr ? text : "");
}

void CQuarryviewUI::UIOptionSet() {}

void CQuarryviewUI::UIOptionCleared() {}
