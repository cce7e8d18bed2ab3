/*
 * Shows one connection's settings in a tabbed dialog and writes them back into that same
 * connection object. SetConnection has to come first, because the other methods work on the
 * pointer it keeps; it fills units, texts, boxes and menus and then enables the controls that
 * apply. On acceptance the units are stored first, then the text fields, then the popups and
 * boxes, and the connection validates itself last. Control messages reach ListenToMessage, which
 * brings them to one numbering before acting. Layouts differ by kind, so the code tests the
 * connection's class or looks for a pane before touching kind-specific controls.
 */
#include "dialogs/ConfigureInputDialog.h"

#include "controls/ChooseFolderDialog.h"
#include "controls/Popups.h"
#include "database/Filters.h"
#include "dialogs/FilterDialogs.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "inputs/Connection.h"
#include "inputs/FolderKinds.h"
#include "inputs/rip/RIPConnection.h"
#include "inputs/std/STDConnection.h"
#include "inputs/tiff/TIFFConnection.h"
#include "platform/Volumes.h"
#include "platform/ui/EditText.h"
#include "platform/ui/LayerPanes.h"
#include "platform/ui/StdControls.h"
#include "platform/ui/TextTraits.h"

#include <charconv>
#include <cstring>

namespace {

constexpr fw::PaneIDT kName = 101, kInputFolder = 102, kScriptPopup = 104, kScanFolders = 111;
constexpr fw::PaneIDT kMachine = 121, kPort = 122, kFilterPopup = 131;
constexpr fw::PaneIDT kBackupBox = 201, kBackupFolder = 203, kBackupButton = 204;
constexpr fw::PaneIDT kOutputBox = 211, kOutputFolder = 213, kOutputButton = 214;
constexpr fw::PaneIDT kDeleteFolders = 215, kMoveFiles = 216;
constexpr fw::PaneIDT kStableTime = 411, kBackName = 412, kExtension = 431, kTag = 432;
constexpr fw::PaneIDT kTabs = 9;

// The controls heard besides the window's own (the panels' control links).
constexpr fw::PaneIDT kPanelControls[] = {103, 111, 132, 201, 204, 211, 214};

// Text limits of the connection's stored fields, in bytes.
constexpr size_t kNameMax = 31;
constexpr size_t kBackMax = 31;
constexpr size_t kMachineMax = size_t(kRIPMachineNameMax);

// Indexed by script number, 0 to 31, the same number that FontNumberOfScript takes and that the
// connection stores as its job name encoding, so the order must not change. The texts are also the
// keys handed to TranslateMessage. A name can have at most 31 characters, which leaves room for
// the terminator.
char const kScriptNames[32][32] = {
    "Western Europe & U.S.", "Japanese", "Traditional Chinese", "Korean", "Arabic", "Hebrew", "Greek",
    "Cyrillic", "RSymbol", "Devanagari", "Gurmukhi", "Gujarati", "Oriya", "Bengali", "Tamil", "Telugu",
    "Kannada", "Malayalam", "Sinhalese", "Burmese", "Khmer", "Thai", "Lao", "Georgian", "Armenian",
    "Simplified Chinese", "Tibetan", "Mongolian", "Ethiopic", "Eastern Europe", "Vietnamese", "Extended Arabic",
};

// Shared by all instances of the dialog. While it is null, BuildScriptMenu asks the platform's
// font lookup instead.
CConfigureInputDialog::FontLookup gFontLookup = nullptr;

// For panes that a layout may lack: callers test the result for null before using it.
template <class T>
T* Find(QWidget* root, fw::PaneIDT id)
{
    return fw::FindPaneByID<T>(root, id);
}

// For panes the layout is bound to have: callers dereference the result at once, so use it only
// after the connection's class has shown that the pane belongs to this kind, or for panes common
// to all kinds.
template <class T>
T* Need(QWidget* root, fw::PaneIDT id)
{
    return fw::GetPane<T>(root, id);
}

// Sets a control from stored data without its listeners taking the change for the operator's
// click. Broadcasting is resumed only if it was on before, so a control already silenced by a
// caller stays silent.
void SetSilently(fw::Control* c, int32_t value)
{
    bool was = c->IsBroadcasting();
    c->StopBroadcasting();
    c->SetValue(value);
    if (was)
        c->StartBroadcasting();
}

// A missing pane is skipped, which lets ApplyEnabling name the backup controls without first
// asking whether this layout has them.
void Able(QWidget* root, fw::PaneIDT id, bool on)
{
    if (auto* p = fw::FindPaneByID(root, id)) {
        if (on)
            p->Enable();
        else
            p->Disable();
    }
}

// A missing box counts as off.
bool IsOn(QWidget* root, fw::PaneIDT id)
{
    auto* c = Find<fw::Control>(root, id);
    return c != nullptr && c->GetValue() != 0;
}

// Skips leading blanks and then requires the digits to reach the end of the text: "  80" gives 80,
// while "80 ", "80a", "+80" and an empty text are refused, as is a number too large for int. A
// minus sign is accepted, and no range is checked here. *out may already be written when the
// result is false, as with "80a", so use it only on success.
bool ReadNumber(std::string const& text, int* out)
{
    char const* b = text.data();
    char const* e = b + text.size();
    while (b < e && *b == ' ')
        ++b;
    auto [p, ec] = std::from_chars(b, e, *out);
    return ec == std::errc() && p == e && b != e;
}

// A folder as typed: an HFS path with or without its final ":", or a Linux
// path, kept in the canonical HFS form the scans build on. What cannot be
// read as a folder stays as typed, for the validation to name.
std::string CanonicalFolder(std::string const& typed)
{
    std::string hfs;
    return PlatformCanonicalFolderPath(typed, &hfs) ? hfs : typed;
}

// The folder a field stands for: the stored one while the field still shows
// it, so that a setting the operator left alone keeps its form (a Linux path
// may be read on another volume than the one it was stored on); otherwise
// the text read as a folder.
std::string FolderOfField(std::string const& text, std::string const& stored)
{
    if (!stored.empty() && text == PathShown(stored))
        return stored;
    return CanonicalFolder(text);
}

// A folder of the model as the operator reads it: its Linux path, or the
// stored path itself where the Linux one would be cut by the field (a cut
// path names another folder).
std::string FolderShown(fw::EditText const* field, std::string const& hfs)
{
    std::string shown = PathShown(hfs);
    // The length is taken from a QString, which counts UTF-16 units, not from the std::string,
    // whose size counts bytes; otherwise a path with accented letters would seem longer than it is
    // in the field.
    return QString::fromStdString(shown).size() <= field->GetMaxChars() ? shown : hfs;
}

// What the operator typed stays while it still names the stored folder.
void ShowFolder(fw::EditText* field, std::string const& stored)
{
    if (FolderOfField(field->GetText(), stored) != stored)
        field->SetText(FolderShown(field, stored));
}

// The result is false in every case, so that a caller can warn and refuse in one return statement.
// Pass the untranslated text: it is the key for the translation.
bool Warn(char const* text)
{
    CWarningDialog::DisplayWarning(TranslateMessage(text));
    return false;
}

// The folder a field stands for, read from it whole (its field holds far
// more than the stored form, so that a long Linux path on a volume with a
// short name reaches this point uncut); false, after a warning naming the
// field, when the stored form cannot hold it.
bool ReadFolder(std::string const& text, std::string const& stored, char const* tooLong, std::string* folder)
{
    *folder = FolderOfField(text, stored);
    // The warning runs only when the size test fails; a path of exactly kConnectionPathMax bytes
    // still passes. *folder is already set on a refusal, so callers must not store it then.
    return folder->size() <= size_t(kConnectionPathMax) || Warn(tooLong);
}

} // namespace

int CConfigureInputDialog::LayoutOfKind(int connectionType)
{
    switch (connectionType) {
    case kConnectionRIP:
        return 7000;
    case kConnectionTIFF:
        return 7500;
    case kConnectionLEN:
        return 8000;
    case kConnectionPDI:
        return 5500;
    default:
        return 8500;
    }
}

CConfigureInputDialog::CConfigureInputDialog(fw::PaneInfo const& info, fw::Commander* super)
    : fw::DialogBox(fw::WithClassID(info, class_ID), super)
{
    // -1 means that no script belongs to the item. Menu items count from 1, so the array has one
    // entry more than there are scripts and entry 0 keeps its -1.
    for (int& s : m_ItemScript)
        s = -1;
}

void CConfigureInputDialog::SetFontLookup(FontLookup lookup)
{
    gFontLookup = lookup;
}

// Script 1 gives 16384, script 2 gives 16896 and script 31 gives 31744. Script 0 would fall below
// that range, at 15872, which is why BuildScriptMenu offers it whatever the lookup answers.
int32_t CConfigureInputDialog::FontNumberOfScript(int script)
{
    return 16384 + 512 * (script - 1);
}

// A number outside 0 to 31 gives an empty string, not null. The name is untranslated.
char const* CConfigureInputDialog::ScriptName(int script)
{
    return script >= 0 && script < 32 ? kScriptNames[script] : "";
}

// Turns the script popup's value back into a script number. Item 0, and items beyond those
// BuildScriptMenu appended, give -1.
int CConfigureInputDialog::ScriptOfItem(int item) const
{
    return item >= 1 && item <= kScriptCount ? m_ItemScript[item] : -1;
}

// A code's position plus one is its menu item, so each list must keep the order of the items in
// its popup. The lists differ: millimeters are item 4 in popup 301 but item 3 in 302 and 303.
// ShowUnits and StoreUnits both translate through this list, and another pane ID gives an empty
// one.
std::vector<int> CConfigureInputDialog::UnitCodesOf(fw::PaneIDT popup)
{
    switch (popup) {
    case 301:
        return {UM_Inches, UM_Points, UM_Centimeters, UM_Millimeters, UM_Pixels};
    case 302:
    case 303:
        return {UM_Inches, UM_Centimeters, UM_Millimeters};
    case 304:
        return {5, 6};
    default:
        return {};
    }
}

void CConfigureInputDialog::FinishCreateSelf()
{
    fw::DialogBox::FinishCreateSelf();
    if (auto* tabs = Find<fw::Control>(this, kTabs)) {
        // FocusFirstField reads the panel view's current index when the dialog hears the same tab
        // change, so it depends on the panel view having switched by then. Keep the panel view
        // registered ahead of the dialog.
        if (auto* panels = Find<fw::MultiPanelView>(this, 1))
            tabs->AddListener(panels);
        tabs->AddListener(this);
    }
    if (auto* name = Find<fw::EditText>(this, kName))
        fw::Commander::SwitchTarget(name);
}

bool CConfigureInputDialog::FolderKind() const
{
    return m_Connection != nullptr && m_Connection->FolderInput();
}

// Decides whether the job-name filter popup is filled and stored. The connection's type is asked
// here, while the other kind-specific branches go by its class.
bool CConfigureInputDialog::FilteredKind() const
{
    int t = m_Connection != nullptr ? m_Connection->ConnectionType() : 0;
    return t == kConnectionTIFF || t == kConnectionLEN || t == kConnectionPDI;
}

// The connection is kept by pointer and edited in place, so it must not be null and must outlive
// its use by the dialog. The HasListener test allows a second call on the same dialog without
// hearing each control twice.
void CConfigureInputDialog::SetConnection(CConnection* connection, CFilterManager* filters)
{
    for (fw::PaneIDT id : kPanelControls)
        if (auto* c = Find<fw::Control>(this, id); c != nullptr && !c->HasListener(this))
            c->AddListener(this);
    m_Connection = connection;
    m_Filters = filters;
    // While the controls are being filled the dialog ignores messages, so half-loaded boxes cannot
    // trigger its reactions.
    StopListening();
    ShowUnits();
    ShowFields();
    if (auto* c = Find<fw::Control>(this, kBackupBox))
        SetSilently(c, connection->Backup() ? 1 : 0);
    if (auto* std = dynamic_cast<CSTDConnection*>(connection)) {
        SetSilently(Need<fw::Control>(this, kScanFolders), std->ScanDirectories() ? 1 : 0);
        SetSilently(Need<fw::Control>(this, kDeleteFolders), std->DeleteDirectoriesOutput() ? 1 : 0);
        SetSilently(Need<fw::Control>(this, kMoveFiles), std->MoveFilesOutput() ? 1 : 0);
        SetSilently(Need<fw::Control>(this, kOutputBox), std->Output() ? 1 : 0);
    }
    // This must follow the loading of the boxes, because it reads their values from the controls
    // and not from the connection.
    ApplyEnabling();
    BuildScriptMenu();
    StartListening();
    if (FilteredKind())
        BuildFilterMenu();
    show();
}

// Derives the enabled state from the boxes alone, so it can be run after any change. With output
// on and folder scanning off, the output folder and its button are enabled but the delete and move
// boxes are not; with output off, all four are disabled. AcceptInput reads the boxes whether or
// not they are enabled.
void CConfigureInputDialog::ApplyEnabling()
{
    bool backup = IsOn(this, kBackupBox);
    Able(this, kBackupFolder, backup);
    Able(this, kBackupButton, backup);
    if (!FolderKind())
        return;
    bool output = IsOn(this, kOutputBox);
    Able(this, kOutputFolder, output);
    Able(this, kOutputButton, output);
    bool options = output && IsOn(this, kScanFolders);
    Able(this, kDeleteFolders, options);
    Able(this, kMoveFiles, options);
}

// Apart from the folders, every text is overwritten with the connection's value. Text typed since
// the last StoreFields would be lost, which is why ChooseFolder stores before it calls this.
void CConfigureInputDialog::ShowFields()
{
    CConnection* c = m_Connection;
    Need<fw::EditText>(this, kName)->SetText(c->Name());
    ShowFolder(Need<fw::EditText>(this, kInputFolder), c->ImagePath());
    if (auto* f = Find<fw::EditText>(this, kBackupFolder))
        ShowFolder(f, c->BackupPath());
    if (auto* rip = dynamic_cast<CRIPConnection*>(c)) {
        Need<fw::EditText>(this, kMachine)->SetText(rip->MachineName());
        Need<fw::EditText>(this, kPort)->SetText(std::to_string(rip->RIPPort()));
    }
    // The variable std does not get in the way of std::to_string below: a name in front of :: is
    // looked up only among namespaces, types and templates.
    if (auto* std = dynamic_cast<CSTDConnection*>(c)) {
        ShowFolder(Need<fw::EditText>(this, kOutputFolder), std->OutputPath());
        Need<fw::EditText>(this, kStableTime)->SetText(std::to_string(std->StableTime()));
    }
    if (auto* tiff = dynamic_cast<CTIFFConnection*>(c)) {
        Need<fw::EditText>(this, kTag)->SetText(std::to_string(tiff->JobNameTag()));
        Need<fw::EditText>(this, kExtension)->SetText(tiff->FileExtension());
        Need<fw::EditText>(this, kBackName)->SetText(c->Back());
    }
}

// Each value is stored as soon as it passes, and a refusal undoes nothing: an unreadable port
// returns false with the name, folders and computer name already in the connection. Numbers are
// only parsed here, not checked for range.
bool CConfigureInputDialog::StoreFields()
{
    CConnection* c = m_Connection;
    auto text = [this](fw::PaneIDT id) { return Need<fw::EditText>(this, id)->GetText(); };
    // Texts are refused whole rather than cut: a cut folder path would name
    // another folder.
    std::string name = text(kName);
    if (name.size() > kNameMax)
        return Warn("The Input Name is too long.");
    c->SetName(name.c_str());
    std::string folder;
    // The path still stored serves to recognise a field that was left alone, so it must be read
    // before SetImagePath replaces it.
    if (!ReadFolder(text(kInputFolder), c->ImagePath(),
                    c->ConnectionType() == kConnectionRIP ? "The Page Buffer Folder path is too long."
                                                          : "The Input Folder path is too long.",
                    &folder))
        return false;
    c->SetImagePath(folder.c_str());
    if (auto* f = Find<fw::EditText>(this, kBackupFolder)) {
        std::string backup;
        if (!ReadFolder(f->GetText(), c->BackupPath(), "The Backup Folder path is too long.", &backup))
            return false;
        c->SetBackupPath(backup.c_str());
    }
    if (auto* rip = dynamic_cast<CRIPConnection*>(c)) {
        std::string machine = text(kMachine);
        if (machine.size() > kMachineMax)
            return Warn("The Computer Name is too long.");
        rip->SetMachineName(machine.c_str());
        int port = 0;
        if (!ReadNumber(text(kPort), &port))
            return Warn("Please enter a number.");
        rip->SetRIPPort(port);
    }
    if (auto* std = dynamic_cast<CSTDConnection*>(c)) {
        std::string output;
        if (!ReadFolder(text(kOutputFolder), std->OutputPath(), "The Output Folder path is too long.", &output))
            return false;
        std->SetOutputPath(output.c_str());
        int stable = 0;
        if (!ReadNumber(text(kStableTime), &stable))
            return Warn("Please enter a number.");
        std->SetStableTime(stable);
    }
    if (auto* tiff = dynamic_cast<CTIFFConnection*>(c)) {
        int tag = 0;
        if (!ReadNumber(text(kTag), &tag))
            return Warn("Please enter a number.");
        tiff->SetJobNameTag(tag);
        // Here the setter itself judges the length and reports it through its result, so there is
        // no size test before the call as there is for the other texts.
        if (!tiff->SetFileExtension(text(kExtension).c_str()))
            return Warn("The File Extension is too long.");
        std::string back = text(kBackName);
        if (back.size() > kBackMax)
            return Warn("The Backup Sub-Folder name is too long.");
        c->SetBack(back.c_str());
    }
    return true;
}

// Finds each stored code in its popup's list and selects that position plus one. A code the list
// lacks leaves the popup as it was. The stored array must follow the pane order 301 to 304, since
// it is indexed by id - 301.
void CConfigureInputDialog::ShowUnits()
{
    int const stored[] = {m_Connection->PageUnits(), m_Connection->DotsUnits(), m_Connection->LineUnits(),
                          m_Connection->ClDnUnits()};
    for (fw::PaneIDT id = 301; id <= 304; ++id) {
        std::vector<int> codes = UnitCodesOf(id);
        for (size_t i = 0; i < codes.size(); ++i)
            if (codes[i] == stored[id - 301])
                SetSilently(Need<fw::Control>(this, id), int32_t(i + 1));
    }
}

// The reverse of ShowUnits: item 2 of popup 302 stores centimeters. The setters must stand in the
// same order as the values read there. An item outside the list, such as 0, leaves the
// connection's unit unchanged.
void CConfigureInputDialog::StoreUnits()
{
    using Setter = void (CConnection::*)(int);
    Setter const setters[] = {&CConnection::SetPageUnits, &CConnection::SetDotsUnits, &CConnection::SetLineUnits,
                              &CConnection::SetClDnUnits};
    for (fw::PaneIDT id = 301; id <= 304; ++id) {
        std::vector<int> codes = UnitCodesOf(id);
        int item = Need<fw::Control>(this, id)->GetValue();
        if (item >= 1 && item <= int(codes.size()))
            (m_Connection->*setters[id - 301])(codes[size_t(item - 1)]);
    }
}

// Rebuilds the popup and m_ItemScript together, since item numbers have no fixed relation to
// script numbers. If only scripts 0, 1 and 25 are offered, they become items 1, 2 and 3, and
// ScriptOfItem(3) gives 25. The popup is silent throughout, so emptying and refilling it is not
// heard as a choice.
void CConfigureInputDialog::BuildScriptMenu()
{
    auto* popup = Need<fw::PopupMenu>(this, kScriptPopup);
    popup->StopBroadcasting();
    popup->SetMinValue(0);
    popup->SetValue(0);
    popup->DeleteAllItems();
    for (int& s : m_ItemScript)
        s = -1;
    int items = 0;
    // Item 1 is the roman script, which the loop appends first without regard to fonts; it is
    // shown when the stored encoding matches no item.
    int chosen = 1;
    for (int script = 0; script < kScriptCount; ++script) {
        int32_t number = FontNumberOfScript(script);
        QString family = gFontLookup != nullptr ? gFontLookup(number) : fw::FontFamilyOfNumber(number);
        // The roman script has no font number of its own and is written by
        // every font: it is always offered, and stands first.
        if (family.isEmpty() && script != 0)
            continue;
        popup->AppendItem(TranslateMessage(kScriptNames[script]));
        m_ItemScript[++items] = script;
        if (script == m_Connection->JobNameEncoding())
            chosen = items;
    }
    popup->SetMaxValue(items);
    popup->SetValue(items > 0 ? chosen : 0);
    popup->StartBroadcasting();
}

// Filter index i becomes item i + 1, and value 0 stands for no filter, which is also what shows
// when the connection's filter ID is not in the list. AcceptInput relies on this numbering when it
// turns the item back into an ID.
void CConfigureInputDialog::BuildFilterMenu()
{
    auto* popup = Find<fw::PopupMenu>(this, kFilterPopup);
    if (popup == nullptr || m_Filters == nullptr)
        return;
    popup->StopBroadcasting();
    popup->SetMinValue(0);
    popup->SetValue(0);
    popup->DeleteAllItems();
    int chosen = 0;
    for (int i = 0; i < m_Filters->NumberFilters(); ++i) {
        CFilter const* f = m_Filters->GetFilter(i);
        popup->AppendItem(f->Name());
        if (f->ID() == m_Connection->FilterID())
            chosen = i + 1;
    }
    popup->SetMaxValue(m_Filters->NumberFilters());
    popup->SetValue(chosen);
    popup->StartBroadcasting();
}

// Everything is stored before the connection validates itself, so a false result can leave the new
// values in the connection. A text that cannot be stored ends the work early: the units have then
// been written, but not the script, boxes or filter.
bool CConfigureInputDialog::AcceptInput()
{
    if (m_Connection == nullptr)
        return false;
    StoreUnits();
    if (!StoreFields()) {
        GiveKeyboardBack();
        return false;
    }
    m_Connection->SetJobNameEncoding(ScriptOfItem(Need<fw::Control>(this, kScriptPopup)->GetValue()));
    // A layout without a backup box leaves the connection's setting alone; IsOn by itself would
    // report the missing box as off.
    if (Find<fw::Control>(this, kBackupBox) != nullptr)
        m_Connection->SetBackup(IsOn(this, kBackupBox));
    if (auto* std = dynamic_cast<CSTDConnection*>(m_Connection)) {
        std->SetScanDirectories(IsOn(this, kScanFolders));
        std->SetMoveFilesOutput(IsOn(this, kMoveFiles));
        std->SetDeleteDirectoriesOutput(IsOn(this, kDeleteFolders));
        std->SetOutput(IsOn(this, kOutputBox));
    }
    if (FilteredKind() && m_Filters != nullptr) {
        int v = Need<fw::Control>(this, kFilterPopup)->GetValue();
        // Item 1 is filter index 0. Value 0, or one past the end of the list, stores
        // kNoJobNameFilter.
        int id = v < 1 || v > m_Filters->NumberFilters() ? kNoJobNameFilter : m_Filters->GetFilter(v - 1)->ID();
        if (auto* tiff = dynamic_cast<CTIFFConnection*>(m_Connection))
            tiff->SetFilterID(id);
        else if (auto* filtered = dynamic_cast<CFilteredConnection*>(m_Connection))
            filtered->SetFilterID(id);
    }
    // A file given as the folder is named for what it is, not as missing.
    std::string image = m_Connection->ImagePath();
    // A final ":" marks a folder in an HFS path, so it is removed before asking for a file:
    // "Disk:Pages:" is looked up as "Disk:Pages". The size test keeps a lone ":" from becoming
    // empty.
    while (image.size() > 1 && image.back() == ':')
        image.pop_back();
    bool const file = !image.empty() && FileExists(image.c_str());
    bool valid = false;
    if (m_Connection->ConnectionType() == kConnectionRIP)
        valid = m_Connection->ValidateData(
            TranslateMessage("Please supply a Page Buffer Folder."),
            TranslateMessage(file ? "The Page Buffer Folder names a file, not a folder."
                                  : "The Page Buffer Folder does not exist."),
            TranslateMessage("Invalid Page Buffer Folder:"));
    else
        valid = m_Connection->ValidateData(
            TranslateMessage("Please supply an Input Folder."),
            TranslateMessage(file ? "The Input Folder names a file, not a folder."
                                  : "The Input Folder does not exist."),
            TranslateMessage("Invalid Input Folder:"));
    if (!valid)
        GiveKeyboardBack();
    return valid;
}

void CConfigureInputDialog::GiveKeyboardBack()
{
    // The refusal's alert handed the activation to whichever window the
    // window system chose: the operator goes on typing in this dialog.
    activateWindow();
}

// Runs the chooser, puts the folder into the field and stores all fields, so that Update works on
// what the dialog shows. Update may change the connection, in which case the fields are shown
// again, and may ask for another round through again. Leaving the chooser without a folder ends
// the loop; results of earlier rounds stay.
void CConfigureInputDialog::ChooseFolder(fw::PaneIDT fieldID)
{
    auto* field = Need<fw::EditText>(this, fieldID);
    bool again = false;
    do {
        fw::FileChooser chooser;
        char path[kChosenFolderPathSize] = {};
        int folderID = 0;
        if (!ChooseFolderDialog(&chooser, path, &folderID))
            return;
        field->SetText(FolderShown(field, path));
        // All fields are stored, not just the chosen folder, so that ShowFields below does not
        // replace other typed text with older values.
        if (!StoreFields())
            return;
        bool changed = false;
        again = false;
        m_Connection->Update(&changed, &again);
        if (changed)
            ShowFields();
    } while (again);
}

// Searches the current panel and the views nested in it. A field in a panel not yet on screen
// fails isVisible, so the switch must be complete before this runs. When no field qualifies, the
// keyboard target stays where it was.
void CConfigureInputDialog::FocusFirstField()
{
    auto* panels = Find<fw::MultiPanelView>(this, 1);
    if (panels == nullptr)
        return;
    fw::View* panel = panels->GetPanel(panels->GetCurrentIndex());
    if (panel == nullptr)
        return;
    for (auto* field : panel->findChildren<fw::EditText*>()) {
        if (field->isVisible() && field->isEnabled()) {
            fw::Commander::SwitchTarget(field);
            return;
        }
    }
}

void CConfigureInputDialog::ListenToMessage(fw::MessageT message, void* param)
{
    // The dialog's own pane ID is taken as its layout number. In the TIFF layout, button 204 sends
    // 7704, which becomes 7704 - 7500 + 7000 = 7204, msg_ChooseBackup; in the RIP layout the sum
    // changes nothing. Messages outside the 499 numbers above the base, such as the negative OK
    // and Cancel, pass unaltered.
    fw::MessageT const base = GetPaneID();
    if (message > base && message < base + 500)
        message = message - base + 7000;
    switch (message) {
    case msg_ChooseInput:
        ChooseFolder(kInputFolder);
        break;
    case msg_ChooseBackup:
        ChooseFolder(kBackupFolder);
        break;
    case msg_ChooseOutput:
        ChooseFolder(kOutputFolder);
        break;
    case msg_Backup:
    case msg_Output:
    case msg_ScanFolders:
        // The three boxes share one reaction because ApplyEnabling reads all of them afresh; the
        // message need not tell which one changed or to what.
        ApplyEnabling();
        break;
    case msg_Filters:
        if (m_Filters != nullptr) {
            RunFilterManagerModal(m_Filters, this);
            // The popup's items stand for positions in the filter list, so it must be rebuilt
            // after the manager has had the chance to change that list. Otherwise an item could
            // store the ID of a different filter.
            BuildFilterMenu();
        }
        break;
    case msg_Tabs:
        FocusFirstField();
        break;
    default:
        fw::DialogBox::ListenToMessage(message, param);
    }
}

bool CConfigureInputDialog::ObeyCommand(fw::CommandT command, void* param)
{
    // The filter manager's close travels no further than this dialog.
    if (command == CFilterManagerDialog::msg_Close)
        return true;
    return fw::DialogBox::ObeyCommand(command, param);
}

void CConfigureInputDialog::FindCommandStatus(fw::CommandT command, fw::CommandStatus& status)
{
    fw::DisableAllButMenu128(command, status);
}
