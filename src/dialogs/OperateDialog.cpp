/*
 * Carries the parameters of one page operation from a borrowed record into the panes of a dialog
 * and back. SetDetails has to come first: it keeps the record, and the operation kind found there
 * decides which panes LoadDetails fills, UpdateReplaceState greys and StoreDetails reads back.
 * While the dialog is up, messages from the controls adjust the panes that depend on one another,
 * mainly the file name, the delete box and OK for all, which follow the overwrite box. Panes are
 * set quietly, so that loading or correcting one does not come back as an operator's change.
 */
#include "dialogs/OperateDialog.h"

#include "controls/LanEditText.h"
#include "dialogs/ManagerDialogSupport.h"
#include "foundation/Translate.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/Broadcaster.h"
#include "platform/ui/EditText.h"
#include "platform/ui/GraphicControls.h"
#include "platform/ui/Layout.h"
#include "raster/Orientation.h"

#include <QLineEdit>

#include <cstring>

using namespace dialogs;

namespace {

constexpr fw::PaneIDT kJobName = 1;
constexpr fw::PaneIDT kCleanType = 2;
constexpr fw::PaneIDT kMirror = 3;
constexpr fw::PaneIDT kAngle = 4;
constexpr fw::PaneIDT kOrientation = 5;
constexpr fw::PaneIDT kImageType = 10;
// One pane number serves two sorts of control: the color name's text field for modify and merge, a
// box for knockout. Check the kind before fetching the pane as either type.
constexpr fw::PaneIDT kColorOrOption = 11;
constexpr fw::PaneIDT kFileName = 12;
constexpr fw::PaneIDT kReplace = 13;
constexpr fw::PaneIDT kDelete = 14;
constexpr fw::PaneIDT kCancel = 16;
constexpr fw::PaneIDT kOKForAll = 17;

// The first font number of the language fonts: script s (1 to 32) writes
// with 16384 + 512 * (s - 1).
constexpr int kFirstScriptFont = 16384;
// Script 1 gives font 16384, script 2 gives 16896 and script 32 gives 32256.
constexpr int kScriptFontStep = 512;
constexpr int kLastScript = 32;

fw::Control* ControlOf(QWidget* root, fw::PaneIDT id)
{
    return fw::GetPane<fw::Control>(root, id);
}

// Sets a control without a message to anyone.
void SetQuietly(fw::Control* control, int32_t value)
{
    // The scope ends with the function, so later changes by the operator are broadcast as usual.
    fw::StopBroadcastingScope quiet(*control);
    control->SetValue(value);
}

void EnableIf(fw::Pane* pane, bool on)
{
    if (on)
        pane->Enable();
    else
        pane->Disable();
}

// Copies the text, which fits (with its terminator), into a fixed field.
void StoreText(char* field, size_t size, std::string const& text)
{
    // A longer text would be cut to size - 1 bytes. StoreDetails runs FitsField first, so a name
    // is refused with a warning and not cut in the middle of a character.
    size_t n = text.size() < size ? text.size() : size - 1;
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// The field's limit counts characters, the record's bytes: a name of many
// multi-byte characters can be too long to store whole.
bool FitsField(std::string const& text, size_t size, char const* warning)
{
    // The comparison is strict to leave room for the terminator: a field of 32 bytes takes a text
    // of 31.
    if (text.size() < size)
        return true;
    Warn(warning);
    return false;
}

std::string FieldText(char const* field, size_t size)
{
    // strnlen stops at the field's end, so a field filled to its last byte without a terminator is
    // still read within its bounds.
    return std::string(field, strnlen(field, size));
}

} // namespace

void ShowCancelDropsAll(QWidget* dialog, fw::PaneIDT cancelPane, bool later)
{
    // Cancel ends the whole run before anything is written, also after other
    // separations were answered: the button says so from the second one on.
    auto* cancel = fw::FindPaneByID<fw::PushButton>(dialog, cancelPane);
    // For the first separation the button keeps the wording of its layout, as there are no earlier
    // answers to lose.
    if (cancel == nullptr || !later)
        return;
    cancel->setText(QString::fromStdString(TranslateMessage("Cancel All")));
    cancel->setToolTip(QString::fromStdString(
        TranslateMessage("Cancel leaves every separation of this operation as it is, those already answered too.")));
}

COperateDialog::COperateDialog(fw::PaneInfo const& info, fw::Commander* super) : fw::DialogBox(info, super) {}

// A crop falls to the default and gets 0: its record is edited by CCropOperateDialog, which has
// its own layout.
int COperateDialog::LayoutForKind(int kind)
{
    switch (kind) {
    case kOperationTypeModify:
        return kModifyLayoutID;
    case kOperationTypeMerge:
        return kMergeLayoutID;
    case kOperationTypeClean:
        return kCleanLayoutID;
    case kOperationTypeRotate:
        return kRotateLayoutID;
    case kOperationTypeKnockout:
        return kKnockoutLayoutID;
    default:
        return 0;
    }
}

// Starts from code 0, lets RotateOrientation change it in place and adds the first icon's number:
// a resulting code of 3 shows icon 613.
int COperateDialog::OrientationIcon(int angle, bool mirror)
{
    int code = 0;
    RotateOrientation(&code, angle, mirror);
    return kFirstOrientationIcon + code;
}

void COperateDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    // The job name reports every edit, so that the delete-source box follows
    // the name as it is typed.
    if (auto* name = fw::FindPaneByID<fw::EditText>(this, kJobName)) {
        // Qt sends textEdited for the operator's typing, not for a text set by the program. The
        // handler calls ListenToMessage directly, past the broadcaster, so it has to ask
        // IsListening itself.
        connect(name, &QLineEdit::textEdited, this, [this] {
            if (IsListening())
                ListenToMessage(msg_JobName, nullptr);
        });
    }
}

int COperateDialog::Kind() const
{
    // Without a record the kind is 0, which matches none of the branches on the kind.
    return m_Details != nullptr ? m_Details->operationType : 0;
}

// The record must not be null, as LoadDetails dereferences it, and it must outlive the dialog's
// use of it, since StoreDetails writes into the same record.
void COperateDialog::SetDetails(SOperationDetails* details)
{
    m_Details = details;
    LoadDetails();
    show();
}

void COperateDialog::LoadDetails()
{
    // Listening stops here and is started at the end whatever the state was before, so the dialog
    // listens after each load.
    StopListening();
    int const kind = Kind();
    SOperationDetails& d = *m_Details;
    if (kind == kOperationTypeModify || kind == kOperationTypeMerge)
        fw::GetPane<fw::EditText>(this, kColorOrOption)->SetText(FieldText(d.colorName, sizeof d.colorName));
    if (kind == kOperationTypeKnockout) {
        auto* option = ControlOf(this, kColorOrOption);
        SetQuietly(option, d.knockoutOption ? 1 : 0);
        // The option can be changed at the first separation of a run (ordinal 0); later ones show
        // it greyed.
        EnableIf(option, d.sepOrdinal == 0);
    }
    if (kind == kOperationTypeModify) {
        auto* name = fw::GetPane<CLanEditText>(this, kJobName);
        // An encoding outside 1 to 32 has no script font, and the field keeps the font it has.
        if (d.jobNameEncoding > 0 && d.jobNameEncoding <= kLastScript)
            name->SetLanguageFont(kFirstScriptFont + kScriptFontStep * (d.jobNameEncoding - 1));
        name->SetText(FieldText(d.jobName, sizeof d.jobName));
        // Both conditions must hold: the record allows a new job name, and this is the first
        // separation of the run.
        EnableIf(name, d.jobNameEditable && d.sepOrdinal == 0);
    }
    // Another value in the record leaves the control as the layout set it. StoreDetails applies
    // the same range when reading back.
    if (kind == kOperationTypeClean && (d.cleanType == 1 || d.cleanType == 2))
        SetQuietly(ControlOf(this, kCleanType), d.cleanType);
    if (kind == kOperationTypeRotate) {
        SetQuietly(ControlOf(this, kMirror), d.mirror ? 1 : 0);
        // The popup's items count from 1 in quarter turns: 0 degrees is item 1, and 270 is 270 /
        // 90 + 1 = 4. StoreDetails reverses this with 4 * 90 - 90 = 270.
        SetQuietly(ControlOf(this, kAngle), d.rotation / 90 + 1);
        ShowOrientation(d.rotation, d.mirror);
    }
    fw::GetPane<fw::EditText>(this, kFileName)->SetText(FieldText(d.sepName, sizeof d.sepName));
    if (kind != kOperationTypeMerge)
        SetQuietly(ControlOf(this, kReplace), d.replaceOriginal ? 1 : 0);
    SetQuietly(ControlOf(this, kDelete), d.deleteOriginal ? 1 : 0);
    if (kind == kOperationTypeMerge || kind == kOperationTypeClean)
        SetQuietly(ControlOf(this, kImageType), d.imageType ? 1 : 2);
    // Has to follow the job name, the overwrite box and the delete box, because it reads the first
    // two and may override the third.
    UpdateReplaceState();
    // A modify whose deletion is locked by the record cannot be cancelled.
    if (kind == kOperationTypeModify && d.deleteOriginalLocked)
        fw::GetPane<fw::Pane>(this, kCancel)->Disable();
    ShowCancelDropsAll(this, kCancel, d.sepOrdinal > 0);
    StartListening();
}

// Compares the pane with the record, so typing the old name back counts as not edited. Once
// StoreDetails has stored a new name, that one becomes the name to compare with. The cast is there
// because GetPane is given a non-const root.
bool COperateDialog::JobNameEdited() const
{
    auto* name = fw::GetPane<fw::EditText>(const_cast<COperateDialog*>(this), kJobName);
    return name->GetText() != FieldText(m_Details->jobName, sizeof m_Details->jobName);
}

// Ticks the box before greying it, so StoreDetails, which reads disabled boxes as well, stores the
// deletion as wanted.
void COperateDialog::SetDeleteLocked()
{
    auto* del = ControlOf(this, kDelete);
    SetQuietly(del, 1);
    del->Disable();
}

void COperateDialog::UpdateReplaceState()
{
    int const kind = Kind();
    // Merge is left out, as LoadDetails and StoreDetails also skip the overwrite box for it.
    if (kind != kOperationTypeModify && kind != kOperationTypeClean && kind != kOperationTypeRotate &&
        kind != kOperationTypeKnockout)
        return;
    auto* fileName = fw::GetPane<fw::Pane>(this, kFileName);
    auto* del = ControlOf(this, kDelete);
    auto* forAll = fw::GetPane<fw::Pane>(this, kOKForAll);
    // Overwriting and deleting the source exclude each other: the delete box is cleared as well as
    // greyed, so that no old tick is stored. OK for all can be pressed while overwriting is on,
    // and not otherwise.
    if (ControlOf(this, kReplace)->GetValue() != 0) {
        fileName->Disable();
        del->Disable();
        SetQuietly(del, 0);
        forAll->Enable();
        return;
    }
    fileName->Enable();
    // With overwriting off, a modify must delete its source when the record demands it or the job
    // name differs. In other cases the operator decides.
    if (kind == kOperationTypeModify && (m_Details->deleteOriginalLocked || JobNameEdited()))
        SetDeleteLocked();
    else
        del->Enable();
    forAll->Disable();
}

void COperateDialog::ShowOrientation(int angle, bool mirror)
{
    int icon = OrientationIcon(angle, mirror);
    fw::GetPane<fw::CicnButton>(this, kOrientation)->SetIcons(icon, icon);
}

bool COperateDialog::ObeyCommand(fw::CommandT command, void* param)
{
    return fw::DialogBox::ObeyCommand(command, param);
}

void COperateDialog::ListenToMessage(fw::MessageT message, void* param)
{
    // Before SetDetails there is no record to work on, so even the dialog's own messages go to the
    // base class.
    if (m_Details == nullptr) {
        fw::DialogBox::ListenToMessage(message, param);
        return;
    }
    switch (message) {
    case msg_Replace:
        UpdateReplaceState();
        return;
    case msg_JobName:
        // While overwriting is on, the delete box stays cleared and greyed whatever the name.
        // UpdateReplaceState looks at the name again when overwriting is switched off.
        if (ControlOf(this, kReplace)->GetValue() != 0)
            return;
        if (JobNameEdited())
            SetDeleteLocked();
        else
            ControlOf(this, kDelete)->Enable();
        return;
    case msg_Mirror:
    case msg_Angle:
    case msg_Turn: {
        auto* mirrorBox = ControlOf(this, kMirror);
        auto* anglePopup = ControlOf(this, kAngle);
        bool mirror = mirrorBox->GetValue() != 0;
        // After a change of the mirror box or the popup, the controls already hold the new values.
        // A click on the picture has to work them out first.
        int angle = anglePopup->GetValue() * 90 - 90;
        if (message == msg_Turn) {
            // Clockwise unmirrored, counter-clockwise mirrored, and the mirror
            // flips on the way through 0: eight clicks visit all eight.
            angle = (angle + (mirror ? 270 : 90)) % 360;
            // From 270 unmirrored a click gives (270 + 90) % 360 = 0 and sets the mirror. The
            // following clicks give 270, 180, 90 and 0, where the mirror is taken off again.
            if (angle == 0)
                mirror = !mirror;
            SetQuietly(mirrorBox, mirror ? 1 : 0);
            SetQuietly(anglePopup, angle / 90 + 1);
        }
        ShowOrientation(angle, mirror);
        UpdateReplaceState();
        return;
    }
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

// Each pane is checked before its own field is stored, and the first failure ends the method with
// the operator warned. The caller must not run the operation on false, since the record may then
// hold a mix of new and old values.
bool COperateDialog::StoreDetails()
{
    int const kind = Kind();
    SOperationDetails& d = *m_Details;
    if (kind == kOperationTypeModify) {
        std::string name = fw::GetPane<fw::EditText>(this, kJobName)->GetText();
        if (name.empty()) {
            Warn("Please enter a Job Name.");
            return false;
        }
        if (!FitsField(name, sizeof d.jobName, "Please enter a shorter Job Name."))
            return false;
        StoreText(d.jobName, sizeof d.jobName, name);
    }
    if (kind == kOperationTypeKnockout)
        d.knockoutOption = ControlOf(this, kColorOrOption)->GetValue() != 0;
    if (kind == kOperationTypeModify || kind == kOperationTypeMerge) {
        std::string color = fw::GetPane<fw::EditText>(this, kColorOrOption)->GetText();
        if (color.empty()) {
            Warn("Please enter a Color Name.");
            return false;
        }
        if (!FitsField(color, sizeof d.colorName, "Please enter a shorter Color Name."))
            return false;
        StoreText(d.colorName, sizeof d.colorName, color);
    }
    if (kind == kOperationTypeClean) {
        int v = ControlOf(this, kCleanType)->GetValue();
        if (v == 1 || v == 2)
            d.cleanType = v;
    }
    if (kind == kOperationTypeRotate) {
        d.mirror = ControlOf(this, kMirror)->GetValue() != 0;
        d.rotation = ControlOf(this, kAngle)->GetValue() * 90 - 90;
    }
    // A file name is demanded even while overwriting has its pane greyed.
    std::string file = fw::GetPane<fw::EditText>(this, kFileName)->GetText();
    if (file.empty()) {
        Warn("Please enter a File Name.");
        return false;
    }
    if (!FitsField(file, sizeof d.sepName, "Please enter a shorter File Name."))
        return false;
    StoreText(d.sepName, sizeof d.sepName, file);
    // For a merge the record keeps the replaceOriginal it came with.
    if (kind != kOperationTypeMerge)
        d.replaceOriginal = ControlOf(this, kReplace)->GetValue() != 0;
    d.deleteOriginal = ControlOf(this, kDelete)->GetValue() != 0;
    if (kind == kOperationTypeMerge || kind == kOperationTypeClean)
        d.imageType = ControlOf(this, kImageType)->GetValue() == 1;
    return true;
}
