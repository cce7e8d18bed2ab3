/*
 * Runs the program's dialogs, in two parts. The runners hold the shared flows: manager windows
 * that are opened, saved and closed by separate calls with a mode, modal dialogs that loop until
 * an accepted end message, and file and folder choosers that fill a caller's path buffer. The
 * application object's hooks below turn the core's arguments into callbacks and hand them to those
 * runners. Between calls a manager window is found again by its layout ID alone, so no pointer to
 * it is kept here. A save or close therefore needs an earlier open that left its window standing.
 */
#include "shell/DialogRunners.h"

#include "controls/ChooseFolderDialog.h"
#include "dialogs/OperateDialog.h"
#include "dialogs/SelectionDialogs.h"
#include "database/Filters.h"
#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "inputs/PageOperation.h"
#include "platform/Volumes.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Layout.h"
#include "platform/ui/Services.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace runners {

namespace {

// Ends the call by throwing, so code after a failed check may use its pointer without testing it
// again.
[[noreturn]] void NoWindow(int layoutID, char const* what)
{
    throw fw::Error(fw::err_NilPointer, "manager dialog " + std::to_string(layoutID) + ": " + what);
}

// Returns null when no window has that ID, which is normal for an open and an error for a save or
// close. A window of another class throws here, because the callbacks later cast the window
// without a check.
fw::Window* OpenWindowOf(SManagerDialog const& dialog)
{
    fw::Window* window = fw::FindWindowByID(dialog.layoutID);
    if (window != nullptr && !dialog.isClass(window))
        NoWindow(dialog.layoutID, "the window of that ID is of another class");
    return window;
}

void BringToFront(fw::Window* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
}

// Copies an HFS path into a caller's buffer of size bytes when it fits with
// its terminator (lengths in bytes); the buffer is untouched otherwise.
bool CopyPathIfItFits(std::string const& hfs, char* path, int size)
{
    // The comparison is >= because the terminator needs a byte too: 255 characters fit a buffer of
    // 256, 256 do not. The test for size <= 0 comes first, since a negative size cast to size_t
    // would look huge.
    if (size <= 0 || hfs.size() >= static_cast<size_t>(size))
        return false;
    std::memcpy(path, hfs.c_str(), hfs.size() + 1);
    return true;
}

// Turns a file dialog's reply into an HFS path in the caller's buffer. Cancelling, a path that
// cannot be converted and a path that is too long all give false and leave the buffer as it was; a
// failed conversion also shows a warning naming the file.
bool TakeChosenFile(fw::FileDialogReply const& reply, char* path, int size)
{
    if (!reply.chosen)
        return false;
    std::string hfs;
    if (!PlatformPOSIXToHFS(reply.path, false, &hfs)) {
        std::string text = std::string(TranslateMessage("The chosen file cannot be used:")) + reply.path;
        CWarningDialog::DisplayWarning(text.c_str());
        return false;
    }
    return CopyPathIfItFits(hfs, path, size);
}

} // namespace

// True means that the window is open after kManagerOpen, or that it was saved and deleted after
// kManagerSave. A failed save, a close and an unknown mode give false. A missing window on save or
// close, or one of the wrong class, throws instead.
bool RunManagerDialog(SManagerDialog const& dialog, int mode, fw::Commander* super)
{
    switch (mode) {
    case kManagerOpen: {
        // A second open only raises the existing window. setUp is not run again, so the window
        // keeps its contents and the new call's arguments do not reach it.
        if (fw::Window* open = OpenWindowOf(dialog)) {
            BringToFront(open);
            return true;
        }
        std::unique_ptr<fw::Window> window(fw::MakeWindow(dialog.layoutID, super));
        if (!window)
            NoWindow(dialog.layoutID, fw::LastLayoutError().c_str());
        // This must come before setUp, whose wrapper does a static_cast to the dialog's class.
        if (!dialog.isClass(window.get()))
            NoWindow(dialog.layoutID, "the layout's root is of another class");
        // The unique_ptr still owns the window here, so if setUp throws, the half-filled window is
        // deleted and a later open does not find it.
        dialog.setUp(window.get());
        window.release(); // the window list owns it now; mode 2 or 3 deletes it
        return true;
    }
    case kManagerSave: {
        fw::Window* window = OpenWindowOf(dialog);
        if (window == nullptr)
            NoWindow(dialog.layoutID, "no window is open");
        // When saving fails the window stays open with the operator's entries, and the core can
        // call again with save or close.
        if (!dialog.save(window)) {
            Warn(kChangesNotSaved);
            return false;
        }
        fw::DeleteWindow(window);
        return true;
    }
    case kManagerClose: {
        fw::Window* window = OpenWindowOf(dialog);
        if (window == nullptr)
            NoWindow(dialog.layoutID, "no window is open");
        // Closing deletes the window without calling save, so whatever save would have stored is
        // dropped.
        fw::DeleteWindow(window);
        return false;
    }
    default:
        return false;
    }
}

// Shows the layout modally and returns the message that ended it, which is one of ends. setUp and
// accept may be empty: without setUp the dialog is shown as the layout made it, and without accept
// the first end message closes it.
fw::MessageT RunModalDialog(int layoutID, fw::Commander* super, std::function<void(fw::Window*)> const& setUp,
                            std::vector<fw::MessageT> const& ends,
                            std::function<bool(fw::Window*, fw::MessageT)> const& accept)
{
    fw::ModalDialogHandler handler(layoutID, super);
    fw::Window* dialog = handler.GetDialog();
    if (setUp)
        setUp(dialog);
    for (;;) {
        fw::MessageT const message = handler.DoDialog();
        // Other messages from the dialog's controls do not end it; the loop just waits for the
        // next one.
        if (std::find(ends.begin(), ends.end(), message) == ends.end())
            continue;
        // When accept returns false the same dialog goes on running with its entries, which is how
        // a failed store keeps it open.
        if (!accept || accept(dialog, message))
            return message;
    }
}

// Gives the layout for an operation kind, or 0 for a kind without a dialog; RunOperateDialog turns
// that 0 into an exception.
int OperateDialogLayout(int operationKind)
{
    switch (operationKind) {
    case 1: return 19200; // modify separations
    case 2: return 19100; // merge
    case 3: return 19300; // clean
    case 4: return 19400; // rotate or mirror
    case 5: return 29000; // knock out
    case 6: return 32500; // crop
    default: return 0;
    }
}

namespace {

// Checked cast for the page-operation callbacks: a layout whose root is of another class throws
// rather than handing on a null pointer.
template <class T>
T* OperateDialogOf(fw::Window* window)
{
    auto* dialog = dynamic_cast<T*>(window);
    if (dialog == nullptr)
        throw fw::Error(fw::err_Assertion, "the page-operation layout's root is of another class");
    return dialog;
}

} // namespace

// Kinds 1 to 5 share one dialog class though their layouts differ; crop, kind 6, has its own class
// and store method. Any other kind gets neither callback set. The store callbacks ignore their
// details argument, so setUp has to run first to give the dialog its details.
SOperateDialogCalls OperateDialogCalls(int operationKind)
{
    SOperateDialogCalls calls;
    if (operationKind >= 1 && operationKind <= 5) {
        calls.setUp = [](fw::Window* w, SOperationDetails* d) { OperateDialogOf<COperateDialog>(w)->SetDetails(d); };
        calls.store = [](fw::Window* w, SOperationDetails*) { return OperateDialogOf<COperateDialog>(w)->StoreDetails(); };
    } else if (operationKind == 6) {
        calls.setUp = [](fw::Window* w, SOperationDetails* d) { OperateDialogOf<CCropOperateDialog>(w)->SetDetails(d); };
        calls.store = [](fw::Window* w, SOperationDetails*) { return OperateDialogOf<CCropOperateDialog>(w)->StoreCrop(); };
    }
    return calls;
}

bool RunOperateDialog(SOperationDetails* details, fw::Commander* super, SOperateDialogCalls const& calls)
{
    // The layout is checked before anything is shown, so the unset callbacks of an unknown kind
    // are not reached from here.
    int const layout = OperateDialogLayout(details->operationType);
    if (layout == 0)
        throw fw::Error(fw::err_Assertion, "no page-operation dialog for kind " + std::to_string(details->operationType));
    return RunOperateLoop(layout, details, super, calls);
}

// Takes the layout ID separately from the kind in details, and expects both callbacks to be set.
// Returns true for either OK button and false for cancel.
bool RunOperateLoop(int layoutID, SOperationDetails* details, fw::Commander* super, SOperateDialogCalls const& calls)
{
    fw::MessageT const ended = RunModalDialog(
        layoutID, super, [&](fw::Window* dialog) { calls.setUp(dialog, details); },
        {kOperateOK, kOperateOKForAll, kOperateCancel}, [&](fw::Window* dialog, fw::MessageT message) {
            // Cancel ends the dialog without storing. Either OK ends it only if store succeeds.
            return message == kOperateCancel || calls.store(dialog, details);
        });
    // Written on every ending, so cancel and plain OK also clear a flag left from an earlier run.
    details->applyToAll = ended == kOperateOKForAll;
    return ended != kOperateCancel;
}

bool ChooseImportFile(char* path, int size)
{
    fw::Cursors().ShowArrow();
    return TakeChosenFile(fw::FileDialogs().OpenFile(fw::FileOpenRequest{}), path, size);
}

// The buffer works both ways: on entry its text supplies the proposed name, on success it receives
// the chosen HFS path. It must hold readable characters on entry; strnlen stops at size if there
// is no terminator.
bool ChooseExportFile(char* path, int size)
{
    if (size <= 0)
        return false;
    // The proposed name: the buffer's last path component.
    std::string name(path, strnlen(path, static_cast<size_t>(size)));
    // HFS paths separate their parts with colons, so "Disk:Jobs:page" proposes "page", which
    // becomes "page.xml" below. Text without a colon is used whole.
    if (size_t colon = name.rfind(':'); colon != std::string::npos)
        name.erase(0, colon + 1);
    auto endsWithXml = [](std::string const& s) {
        // Without this test, size() - 4 would wrap around for a shorter name and substr would
        // throw.
        if (s.size() < 4)
            return false;
        std::string tail = s.substr(s.size() - 4);
        // Ignoring case keeps "PAGE.XML" from becoming "PAGE.XML.xml". The unsigned char parameter
        // matters because tolower is undefined for negative values other than EOF.
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return tail == ".xml";
    };
    if (!endsWithXml(name))
        name += ".xml";
    fw::FileSaveRequest request;
    request.proposedName = name;
    request.type = "XML (*.xml)";
    fw::Cursors().ShowArrow();
    return TakeChosenFile(fw::FileDialogs().SaveFile(request), path, size);
}

// Asks for a folder in a chooser that also carries a filter popup. The folder path and the chosen
// filter are written back only when the operator confirms; cancelling changes neither. folderPath
// must have room for kFilterFolderPathSize bytes, since that many are copied whatever the path's
// length.
bool ChooseFolderWithFilter(CFilterManager* filters, char* folderPath)
{
    std::unique_ptr<fw::View> view(fw::MakeView(kFilterViewLayout));
    if (!view)
        throw fw::Error(fw::err_NilPointer, "view 1200 cannot be made: " + fw::LastLayoutError());
    auto* popup = fw::GetPane<fw::PopupMenu>(view.get(), kFilterPopup);
    int const count = filters->NumberFilters();
    // Broadcasting is off while the popup is rebuilt, so filling it does not look like a choice by
    // the operator.
    popup->StopBroadcasting();
    popup->SetMaxValue(count);
    popup->SetValue(0);
    popup->DeleteAllItems();
    for (int i = 0; i < count; ++i) {
        CFilter const* filter = filters->GetFilter(i);
        // A missing filter still gets an empty entry; skipping it would shift the later entries
        // away from their filter indexes.
        popup->AppendItem(filter != nullptr ? filter->Name() : "");
    }
    // Popup values count from 1 and filter indexes from 0: filter 2 is shown as value 3, and an
    // index of -1 becomes 0, no entry. The subtraction after the dialog reverses this.
    popup->SetValue(filters->ChosenFilter() + 1);
    popup->StartBroadcasting();

    fw::FileChooser chooser;
    // The chooser only gets a raw pointer. The unique_ptr keeps the view alive past the dialog,
    // because the popup's value is read afterwards.
    chooser.customView = view.get();
    char chosen[kChosenFolderPathSize] = {};
    int folderID = 0;
    if (!ChooseFolderDialog(&chooser, chosen, &folderID))
        return false;
    // The chooser's path already fits 256 bytes with its terminator.
    static_assert(kChosenFolderPathSize == kFilterFolderPathSize);
    std::memcpy(folderPath, chosen, kFilterFolderPathSize);
    filters->SetChosenFilter(popup->GetValue() - 1);
    return true;
}

} // namespace runners

// ---- The application object's hooks --------------------------------------------------------------

#include "database/ColorLibrary.h"
#include "database/Options.h"
#include "core/CoreHelpers.h"
#include "dialogs/ColorDialogs.h"
#include "dialogs/ConfigureDialog.h"
#include "dialogs/ConnectionManagerDialog.h"
#include "dialogs/FilterDialogs.h"
#include "dialogs/LogViewDialog.h"
#include "dialogs/MultiSelectionDialog.h"
#include "dialogs/PageSetupDialogs.h"
#include "dialogs/SiteDialogs.h"
#include "dialogs/UserDialogs.h"
#include "inputs/MultiConnectionManager.h"
#include "shell/QuarryviewUI.h"

namespace {

// Wraps typed callbacks as the untyped ones RunManagerDialog expects. The static_casts rely on
// that function checking isClass before it calls setUp or save. T must supply kLayoutID.
template <class T>
runners::SManagerDialog ManagerDialog(std::function<void(T*)> setUp, std::function<bool(T*)> save)
{
    runners::SManagerDialog d;
    d.layoutID = T::kLayoutID;
    d.isClass = [](fw::Window* w) { return dynamic_cast<T*>(w) != nullptr; };
    d.setUp = [setUp = std::move(setUp)](fw::Window* w) { setUp(static_cast<T*>(w)); };
    d.save = [save = std::move(save)](fw::Window* w) { return save(static_cast<T*>(w)); };
    return d;
}

// The modal dialog as its class; a layout of another class is a fault of the resources.
template <class T>
T* ModalDialogOf(fw::Window* window)
{
    auto* dialog = dynamic_cast<T*>(window);
    if (dialog == nullptr)
        throw fw::Error(fw::err_Assertion, "dialog " + std::to_string(T::kLayoutID) + " is of another class");
    return dialog;
}

} // namespace

// Saving goes straight to the manager and does not use the dialog, unlike the hooks whose dialog
// stores its own entries.
bool CQuarryviewUI::UIRunFilterManagerDialog(int mode, void* filters)
{
    auto* manager = static_cast<CFilterManager*>(filters);
    return runners::RunManagerDialog(
        ManagerDialog<CFilterManagerDialog>([manager](CFilterManagerDialog* d) { d->SetFilterManager(manager); },
                                            [manager](CFilterManagerDialog*) { return manager->Save(); }),
        mode, this);
}

bool CQuarryviewUI::UIRunConnectionManagerDialog(void* inputs, int mode, unsigned, int pageUnits, int dotsUnits,
                                                 int lineUnits, int clDnUnits, int)
{
    auto* manager = static_cast<CMultiConnectionManager*>(inputs);
    CFilterManager* filters = FilterManager();
    return runners::RunManagerDialog(
        ManagerDialog<CConnectionManagerDialog>(
            [=](CConnectionManagerDialog* d) {
                // The units arrive from the core as plain integers and are cast unchecked, so the
                // caller must pass valid UM_Type values. They take effect only when a new window
                // is made.
                d->SetConnectionManager(manager, filters, UM_Type(pageUnits), UM_Type(dotsUnits), UM_Type(lineUnits),
                                        UM_Type(clDnUnits));
            },
            [manager](CConnectionManagerDialog*) { return manager->Save(1); }),
        mode, this);
}

bool CQuarryviewUI::UIRunColorDialog(CColorManager* colors, int mode, int what)
{
    // The core passes the dialog kind second and the mode last.
    return runners::RunManagerDialog(
        ManagerDialog<CColorDialog>([colors, what](CColorDialog* d) { d->SetColorManager(colors, what); },
                                    [](CColorDialog* d) { return d->StoreOptions(); }),
        mode, this);
}

bool CQuarryviewUI::UIRunSiteManagerDialog(int mode, int, int, int, int, int)
{
    return runners::RunManagerDialog(
        ManagerDialog<CSiteManagerDialog>(
            [this](CSiteManagerDialog* d) { d->SetManagers(UserManager(), SiteManager(), 0, AllInputs()); },
            [](CSiteManagerDialog* d) { return d->SaveSites(); }),
        mode, this);
}

bool CQuarryviewUI::UIRunUserManagerDialog(int mode, int, int, int, int, int)
{
    return runners::RunManagerDialog(
        ManagerDialog<CUserManagerDialog>(
            [this](CUserManagerDialog* d) { d->SetManagers(UserManager(), SiteManager(), 0, AllInputs()); },
            [](CUserManagerDialog* d) { return d->SaveManagers(); }),
        mode, this);
}

bool CQuarryviewUI::UIRunPageSetupManagerDialog(int mode, int)
{
    return runners::RunManagerDialog(
        ManagerDialog<CPageSetupManagerDialog>([this](CPageSetupManagerDialog* d) { d->SetConnections(AllInputs()); },
                                               [](CPageSetupManagerDialog* d) { return d->SaveHeldSetups(); }),
        mode, this);
}

// The runner's result is dropped. As the save callback reports success, save mode simply closes
// the window.
void CQuarryviewUI::UIRunLogViewDialog(CEventLogManager* log, int mode)
{
    // The viewer only reads the log: there is nothing to save.
    runners::RunManagerDialog(ManagerDialog<CLogViewDialog>([log](CLogViewDialog* d) { d->SetEventLogManager(log); },
                                                            [](CLogViewDialog*) { return true; }),
                              mode, this);
}

bool CQuarryviewUI::UIRunConfigureDialog(COptionsManager* options, int mode)
{
    // This dialog is modal and finishes within one call, so only mode 0 does anything; the other
    // modes return false without showing it.
    if (mode != 0)
        return false;
    fw::MessageT const ended = runners::RunModalDialog(
        CConfigureDialog::kLayoutID, this,
        [options](fw::Window* w) { ModalDialogOf<CConfigureDialog>(w)->LoadOptions(options); },
        {fw::msg_OK, fw::msg_Cancel}, [options](fw::Window* w, fw::MessageT message) {
            // If SaveOptions fails, the dialog stays open. Cancel skips saving and ends it at
            // once.
            return message == fw::msg_Cancel || ModalDialogOf<CConfigureDialog>(w)->SaveOptions(options);
        });
    return ended == fw::msg_OK;
}

// operationDetails must point to a valid SOperationDetails, as its kind is read at once to choose
// the callbacks; the runner uses the same kind to choose the layout.
bool CQuarryviewUI::UIRunOperateDialog(void* operationDetails)
{
    auto* details = static_cast<SOperationDetails*>(operationDetails);
    return runners::RunOperateDialog(details, this, runners::OperateDialogCalls(details->operationType));
}

void CQuarryviewUI::UIRunMultiSelectionDialog(CJobManager* jobs)
{
    RunMultiSelectionDialog(jobs);
}

bool CQuarryviewUI::RunMultiSelectionDialog(CJobManager* jobs)
{
    // Without a current job the dialog would offer the template job as one.
    int32_t const value = ShellWindows().ControlValue(shellwin::kMain, 314);
    // The control's value counts jobs from 1 and the dialog from 0: value 3 selects job index 2,
    // and 0 means that there is no current job.
    if (value <= 0 || jobs == nullptr)
        return false;
    // Made before the dialog and captured by reference, so it lasts through ApplySelection.
    CUICoreHelper helper(this);
    fw::MessageT const ended = runners::RunModalDialog(
        CMultiSelectionDialog::kLayoutID, this,
        [&](fw::Window* w) {
            auto* dialog = ModalDialogOf<CMultiSelectionDialog>(w);
            dialog->SetJobManager(jobs, value - 1);
            dialog->FillLists();
        },
        {runners::kMultiSelectionOK, runners::kMultiSelectionCancel}, [&](fw::Window* w, fw::MessageT message) {
            if (message == runners::kMultiSelectionOK)
                ModalDialogOf<CMultiSelectionDialog>(w)->ApplySelection(&helper);
            // Both messages close the dialog; ApplySelection has no way to keep it open.
            return true;
        });
    return ended == runners::kMultiSelectionOK;
}

bool CQuarryviewUI::UIChooseImportFile(char* path, int size)
{
    return runners::ChooseImportFile(path, size);
}

bool CQuarryviewUI::UIChooseExportFile(char* path, int size)
{
    return runners::ChooseExportFile(path, size);
}

// The folder buffer comes without a size, so the caller must provide the full
// kFilterFolderPathSize bytes.
bool CQuarryviewUI::UIChooseFilter(CFilterManager* filters, char* folderPath)
{
    return runners::ChooseFolderWithFilter(filters, folderPath);
}
