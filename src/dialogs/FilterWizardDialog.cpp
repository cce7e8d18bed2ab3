/*
 * Runs a four-panel window over the wizard core it inherits. Controls and fields report to
 * ListenToMessage, which passes the action to the core, compares the step before and after, and
 * brings a new panel forward through ShowStep. At the marking step RefreshMarking redraws the
 * coloured text from the core, and ReadPendingPiece hands the controls' values back to it. The
 * button states are asked for last, once the core has everything. Control values set from code go
 * through SetSilently, or they could come back as messages.
 */
#include "dialogs/FilterWizardDialog.h"

#include "controls/Popups.h"
#include "controls/ReadOnlyText.h"
#include "foundation/Dialogs.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/Services.h"
#include "platform/ui/StdControls.h"

#include <QLineEdit>

#include <array>
#include <string>

namespace {

// The controls each step's panel links to the dialog (link lists 17100 +
// 100 x step).
std::array<std::vector<fw::PaneIDT>, 4> const kPanelLinks = {{
    {101},
    {202},
    {302, 303, 304, 305, 306, 308, 310},
    {},
}};

constexpr fw::PaneIDT kPanels = 1;
constexpr fw::PaneIDT kExampleField = 201;
constexpr fw::PaneIDT kMarkedField = 301;
constexpr fw::PaneIDT kKindPopup = 302;
constexpr fw::PaneIDT kWidthPopup = 303;
constexpr fw::PaneIDT kWidthField = 304;
constexpr fw::PaneIDT kRequiredRadio = 305;
constexpr fw::PaneIDT kOptionalRadio = 306;
constexpr fw::PaneIDT kPatternField = 307;
constexpr fw::PaneIDT kHelpButton = 308;
constexpr fw::PaneIDT kHelpText = 309;
constexpr fw::PaneIDT kInfoButton = 310;
constexpr fw::PaneIDT kNameField = 401;
constexpr fw::PaneIDT kFinalPatternField = 402;

constexpr fw::RGBColor kBlack{0, 0, 0};
constexpr fw::RGBColor kRed{65535, 0, 0};
constexpr fw::RGBColor kOrange{65535, 32767, 0};

// The margin kept around the help text when it grows the window.
constexpr int kHelpMargin = 16;

template <class T>
T* PaneOf(QWidget* root, fw::PaneIDT id)
{
    return fw::GetPane<T>(root, id);
}

// Broadcasting resumes only if it was on before, so a control that was already quiet stays quiet.
void SetSilently(fw::Control* control, int32_t value)
{
    bool was = control->IsBroadcasting();
    control->StopBroadcasting();
    control->SetValue(value);
    if (was)
        control->StartBroadcasting();
}

void SetEnabled(fw::Pane* pane, bool on)
{
    if (on)
        pane->Enable();
    else
        pane->Disable();
}

} // namespace

CFilterWizardDialog::CFilterWizardDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
}

void CFilterWizardDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    // Typing in the example and name fields is heard at every change.
    auto* example = fw::FindPaneByID<fw::EditText>(this, kExampleField);
    // Qt sends textEdited for the user's edits but not for setText, so code that fills a field has
    // to tell the core itself, as ChooseExampleFile does.
    if (example != nullptr)
        QObject::connect(example, &QLineEdit::textEdited, example, [this] { ListenToMessage(msg_Example, nullptr); });
    auto* name = fw::FindPaneByID<fw::EditText>(this, kNameField);
    if (name != nullptr)
        QObject::connect(name, &QLineEdit::textEdited, name, [this] { ListenToMessage(msg_Name, nullptr); });
    // Hidden directly, not through ShowHelpText, which would also shrink the window by a height
    // never added to it.
    PaneOf<fw::Pane>(this, kHelpText)->Hide();
    ShowStep(CurrStep());
    ApplyButtonStates();
}

// The separator takes up item 7, so the items after it shift by one more: item 6 gives 6 - 2 = 4
// and item 8 gives 8 - 3 = 5.
int CFilterWizardDialog::KindOfPopupItem(int item)
{
    if (item <= 1)
        return -1;
    return item <= 6 ? item - 2 : item - 3;
}

// m_LinkedPanel holds one bit per step: after steps 0 and 2 it is 1 + 4 = 5, and a return to
// either adds no second listener. Each id in kPanelLinks has to exist in the layout, as the pane
// is used unchecked.
void CFilterWizardDialog::LinkPanel(int step)
{
    if (step < 0 || step >= int(kPanelLinks.size()) || m_LinkedPanel & (1 << step))
        return;
    for (fw::PaneIDT id : kPanelLinks[size_t(step)])
        PaneOf<fw::Control>(this, id)->AddListener(this);
    m_LinkedPanel |= 1 << step;
}

void CFilterWizardDialog::ShowHelpText(bool show)
{
    auto* help = PaneOf<fw::Pane>(this, kHelpText);
    // Without this check a repeated call would resize the window again. isVisibleTo works even
    // while the dialog itself is hidden.
    if (help->Widget()->isVisibleTo(this) == show)
        return;
    // A help text 60 high changes the window by 60 + 16 = 76 in either direction, so showing and
    // hiding cancel out.
    int dh = help->Frame().height() + kHelpMargin;
    if (show)
        help->Show();
    else
        help->Hide();
    resize(width(), height() + (show ? dh : -dh));
}

void CFilterWizardDialog::ShowStep(int step)
{
    if (step < 0 || step > kWizardName)
        return;
    // An open help text is closed before the panel changes. Its button goes off silently, so the
    // direct call is what hides the text and gives the window its height back.
    auto* helpButton = PaneOf<fw::Control>(this, kHelpButton);
    if (helpButton->GetValue() != 0) {
        SetSilently(helpButton, 0);
        ShowHelpText(false);
    }
    PaneOf<fw::MultiPanelView>(this, kPanels)->SwitchToPanel(step + 1);
    LinkPanel(step);
    if (step == kWizardMarking)
        PaneOf<CPopupButton>(this, kKindPopup)->SetChosenMenu(true);
    switch (step) {
    case kWizardExample: {
        auto* field = PaneOf<fw::EditText>(this, kExampleField);
        fw::Commander::SwitchTarget(field);
        field->SetSelection(0, 32767);
        break;
    }
    case kWizardMarking:
        fw::Commander::SwitchTarget(PaneOf<CStyleEditText>(this, kMarkedField));
        break;
    case kWizardName:
        fw::Commander::SwitchTarget(PaneOf<fw::EditText>(this, kNameField));
        break;
    default:
        break;
    }
}

// Rebuilds the marking panel after the step is entered, a piece is added or one is taken back. The
// piece controls return to their defaults silently, so no message arrives while only some of them
// are reset.
void CFilterWizardDialog::RefreshMarking()
{
    auto* marked = PaneOf<CStyleEditText>(this, kMarkedField);
    marked->SetText(MarkedJobName());
    fw::TextTraits style = marked->GetRunStyle(0);
    style.color = kBlack;
    // Counted in UTF-16 units, as Qt counts text, not in bytes: é is two bytes in UTF-8 but one
    // unit here.
    int length = int(QString::fromStdString(marked->GetText()).size());
    marked->SetRunStyle(0, length, style);
    int start = 0;
    int end = 0;
    // Pieces 0, 2, 4 are red and 1, 3 orange, so two that touch can still be told apart. The loop
    // ends at the first index without a range.
    for (int i = 0; GetSelectionRange(i, &start, &end); ++i) {
        style.color = i % 2 == 0 ? kRed : kOrange;
        marked->SetRunStyle(start, end, style);
    }
    marked->SetSelection(0, 0);
    marked->Refresh();

    PaneOf<CNoEditText>(this, kPatternField)->SetText(FilterString());

    auto* kinds = PaneOf<CPopupButton>(this, kKindPopup);
    SetSilently(kinds, 1);
    // A kind from 0 to 4 is disabled once a piece uses it; the items after the separator are not
    // limited here.
    for (int item = 2; item <= 6; ++item)
        kinds->EnableItem(item, !SelectionKindUsed(KindOfPopupItem(item)));

    SetSilently(PaneOf<fw::Control>(this, kWidthPopup), 1);
    auto* width = PaneOf<fw::EditText>(this, kWidthField);
    width->SetText("0");
    width->Disable();
    SetSilently(PaneOf<fw::Control>(this, kRequiredRadio), 1);
    SetSilently(PaneOf<fw::Control>(this, kOptionalRadio), 0);
}

void CFilterWizardDialog::ReadPendingPiece()
{
    SFilterSelection piece;
    auto* marked = PaneOf<CStyleEditText>(this, kMarkedField);
    piece.start = marked->SelectionStart();
    piece.end = marked->SelectionEnd();
    piece.kind = KindOfPopupItem(PaneOf<fw::Control>(this, kKindPopup)->GetValue());
    if (PaneOf<fw::Control>(this, kWidthPopup)->GetValue() != 1) {
        piece.hasWidth = true;
        // stoi throws on empty text, on text with no leading number and on a number too large for
        // int; these count as width 0. It stops at the first other character, so 4x gives 4.
        try {
            piece.width = std::stoi(PaneOf<fw::EditText>(this, kWidthField)->GetText());
        } catch (...) {
            piece.width = 0;
        }
    }
    piece.optional = PaneOf<fw::Control>(this, kOptionalRadio)->GetValue() != 0;
    SetCurrentSelection(piece);
}

void CFilterWizardDialog::ApplyButtonStates()
{
    bool on[4] = {};
    GetButtonStates(&on[0], &on[1], &on[2], &on[3]);
    for (int i = 0; i < 4; ++i)
        SetEnabled(PaneOf<fw::Pane>(this, fw::PaneIDT(2 + i)), on[i]);
}

// Proposes the length of the marked text as the width: a selection from 3 to 7 fills in 4. The
// core is not told here; ListenToMessage reads the field afterwards through ReadPendingPiece.
void CFilterWizardDialog::ShowWidthOfSelection(int modeValue)
{
    auto* width = PaneOf<fw::EditText>(this, kWidthField);
    if (modeValue == 1) {
        width->SetText("0");
        width->Disable();
        return;
    }
    width->Enable();
    auto* marked = PaneOf<CStyleEditText>(this, kMarkedField);
    width->SetText(std::to_string(marked->SelectionEnd() - marked->SelectionStart()));
}

void CFilterWizardDialog::ChooseExampleFile()
{
    fw::FileDialogReply reply = fw::FileDialogs().OpenFile(fw::FileOpenRequest{});
    if (!reply.chosen)
        return;
    // Keeps the part after the last slash: /jobs/A12.ps gives A12.ps. Without a slash find_last_of
    // returns npos, and npos + 1 wraps to 0, so the whole path is kept.
    std::string name = reply.path.substr(reply.path.find_last_of('/') + 1);
    if (!SetExampleJobName(name.c_str())) {
        CWarningDialog::DisplayWarning("The file name is too long to be an example.");
        return;
    }
    auto* field = PaneOf<fw::EditText>(this, kExampleField);
    field->SetText(name);
    field->SetSelection(0, 32767);
}

void CFilterWizardDialog::ListenToMessage(fw::MessageT message, void* param)
{
    int before = CurrStep();
    switch (message) {
    case msg_Back:
        PreviousStep();
        break;
    case msg_Next:
        // Here the button adds a piece and the step stays. If the core refuses the piece, the
        // panel is not reset, so the user's marking and choices remain.
        if (before == kWizardMarking) {
            if (AddSelection())
                RefreshMarking();
        } else {
            NextStep();
        }
        break;
    case msg_Finish:
        NextStep();
        // Finish shows its new step here because the code after the switch does so only for Back
        // and Next.
        if (before == kWizardMarking && CurrStep() == kWizardName) {
            ShowStep(kWizardName);
            PaneOf<CNoEditText>(this, kFinalPatternField)->SetText(FilterString());
        }
        // A modal runner hears the button itself and ends at the last step.
        break;
    case msg_Example:
        if (!SetExampleJobName(PaneOf<fw::EditText>(this, kExampleField)->GetText().c_str()))
            CWarningDialog::DisplayWarning("The file name is too long to be an example.");
        break;
    case msg_ChooseFile:
        ChooseExampleFile();
        break;
    case msg_WidthMode:
        ShowWidthOfSelection(param != nullptr ? *static_cast<int32_t*>(param)
                                              : PaneOf<fw::Control>(this, kWidthPopup)->GetValue());
        break;
    case msg_TextSelected:
        if (before == kWizardMarking)
            ShowWidthOfSelection(PaneOf<fw::Control>(this, kWidthPopup)->GetValue());
        break;
    case msg_Help:
        ShowHelpText(PaneOf<fw::Control>(this, kHelpButton)->GetValue() != 0);
        break;
    case msg_Info: {
        SetSilently(PaneOf<fw::Control>(this, kInfoButton), 0);
        fw::ModalDialogHandler info(kInfoLayoutID, this);
        info.GetDialog()->show();
        for (;;) {
            fw::MessageT m = info.DoDialog();
            if (m == fw::msg_OK || m == fw::msg_Cancel)
                break;
        }
        break;
    }
    case msg_Name:
        if (!SetFilterName(PaneOf<fw::EditText>(this, kNameField)->GetText().c_str()))
            CWarningDialog::DisplayWarning("The filter name is too long.");
        break;
    default:
        fw::DialogBox::ListenToMessage(message, param);
        break;
    }
    if ((message == msg_Back || message == msg_Next) && CurrStep() != before) {
        ShowStep(CurrStep());
        if (CurrStep() == kWizardMarking)
            RefreshMarking();
    } else if (message == msg_Back && CurrStep() == kWizardMarking) {
        RefreshMarking(); // the last piece went
    }
    // A message may have changed the selection, kind or width, so the piece is read anew before
    // the core is asked for the button states.
    if (CurrStep() == kWizardMarking)
        ReadPendingPiece();
    ApplyButtonStates();
}

bool CFilterWizardDialog::ObeyCommand(fw::CommandT command, void* param)
{
    // A click in the read-only text arrives as a command; turning it into a message sends a new
    // selection down the same path as the controls.
    if (command == kReadOnlyTextClicked) {
        ListenToMessage(msg_TextSelected, nullptr);
        return true;
    }
    return fw::DialogBox::ObeyCommand(command, param);
}

void CFilterWizardDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}
