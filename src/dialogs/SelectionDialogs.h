// Rectangle entry: left, top, width and height of a page rectangle in the
// unit the operator picks, beside the page size.
//
// CSelectionBaseDlg holds the rectangle and does the showing, reading and
// converting on the panes of the window it is part of; the floating
// selection window (views/FloatingWindows.h) and the crop dialog below are
// the two windows that carry it. It is a part of its window rather than a
// window class of its own because the two are windows of different kinds
// (a floating palette and a modal dialog box).
//
// Panes: 80 unit popup (items Inches, Centimetres, Millimetres, Pixels,
// Points), 81 page-size read-out, 83 left, 84 top, 85 width, 86 height. The
// unit popup sends 32580 and the fields 32583 to 32586 when the operator has
// changed them (a field: once its editing ends, on Return or when it loses
// the keyboard).
#pragma once

#include "core/ViewRecords.h"
#include "foundation/BKWArray.h"
#include "foundation/Units.h"
#include "platform/ui/DialogBox.h"

#include <QPointer>

#include <functional>
#include <string>

struct SOperationDetails;

class CSelectionBaseDlg {
public:
    static constexpr fw::PaneIDT kPaneUnits = 80;
    static constexpr fw::PaneIDT kPanePageSize = 81;
    static constexpr fw::PaneIDT kPaneLeft = 83;
    static constexpr fw::PaneIDT kPaneTop = 84;
    static constexpr fw::PaneIDT kPaneWidth = 85;
    static constexpr fw::PaneIDT kPaneHeight = 86;
    static constexpr fw::MessageT msg_UnitChanged = 32580;
    static constexpr fw::MessageT msg_LeftChanged = 32583;
    static constexpr fw::MessageT msg_HeightChanged = 32586;

    CSelectionBaseDlg() = default;
    virtual ~CSelectionBaseDlg() = default;
    CSelectionBaseDlg(CSelectionBaseDlg const&) = delete;
    CSelectionBaseDlg& operator=(CSelectionBaseDlg const&) = delete;

    // Page size in pixels and the resolutions (dots per inch) of its read-out;
    // the stored unit becomes pixels.
    void SetPageSize(double width, double height, double xResolution, double yResolution);
    // The rectangle in pixels (-1 in all four: none), the resolutions it is
    // converted at and whether the fields may be edited.
    void SetSelection(double left, double top, double width, double height, double xResolution,
                      double yResolution, bool editable);
    void SetPageAndSelection(double left, double top, double width, double height, double xResolution,
                             double yResolution, double pageWidth, double pageHeight, double pageXResolution,
                             double pageYResolution);
    // Picks the unit's item of the popup without a message; a unit the popup
    // does not offer changes nothing.
    void SelectUnit(UM_Type unit);
    void ShowReadouts();

    // The rectangle and its unit; false when there is none to give.
    virtual bool GetSelection(double* left, double* top, double* width, double* height, UM_Type* unit);
    // GetSelection in whole pixels (left and width at the horizontal
    // resolution, top and height at the vertical one).
    bool GetSelectionPixels(int* left, int* top, int* width, int* height);
    // Reads the four fields in the popup's unit; a field that is not a number
    // is refused with its warning and nothing is stored. False then (and
    // when no unit is chosen).
    bool ReadSelection();
    // Called after every stored edit.
    virtual void EditChanged() {}

    // The unit of popup item n (1 to 5); false for any other item.
    static bool UnitOfItem(int item, UM_Type* unit);
    static int ItemOfUnit(UM_Type unit);
    // A value as shown in the unit: 4 decimals in inches, 3 in centimetres,
    // 2 in millimetres and points, whole pixels with the fraction cut off;
    // in the system's number format.
    static std::string FormatInUnit(double value, UM_Type unit);
    // A field's text as a number of the unit: a whole number in pixels, a
    // real number (with an exponent if need be) in the others; an empty text
    // is 0. False for anything else.
    static bool ParseInUnit(std::string const& text, UM_Type unit, double* value);

    double SelectionXResolution() const { return m_XResolution; }
    double SelectionYResolution() const { return m_YResolution; }
    UM_Type StoredUnit() const { return m_Unit; }

protected:
    // The window whose panes these are.
    virtual QWidget* SelectionRoot() const = 0;
    // Once the layout is built: the fields tell their edits (see above).
    void PrepareSelectionPanes();
    // The base's messages (32580, 32583 to 32586); false for any other.
    bool HandleSelectionMessage(fw::MessageT message);
    void ShowSelection();
    void ShowPageSize();
    // The popup's unit; false when no item is chosen.
    bool DisplayUnit(UM_Type* unit) const;
    void EnableFields(bool enabled);
    // True when a field was edited since the last read.
    bool FieldsEdited() const { return m_Edited; }

private:
    bool m_Editable = false;
    double m_Left = -1, m_Top = -1, m_Width = -1, m_Height = -1;
    double m_PageWidth = 0, m_PageHeight = 0;
    double m_XResolution = 0, m_YResolution = 0;
    double m_PageXResolution = 0, m_PageYResolution = 0;
    UM_Type m_Unit = UM_Pixels;
    bool m_Edited = false;
};

// Where the crop dialog's list of sets comes from (the core's
// AddLastSelection in the program): appends the entries for a page of these
// resolutions and tells whether a last-selection entry was added.
using CropListSource =
    std::function<void(CBKWArray<SCropListEntry>* list, double xResolution, double yResolution, char* added)>;
void SetCropListSource(CropListSource source);

// The crop operation's dialog (layout 32500): the crop rectangle typed in or
// taken from a saved crop-selection set. Panes besides the base's: 1 set
// popup (32501), 2 rectangle popup (32502), 12 file name, 13 replace the
// original (19113), 14 delete the original, 15 OK (19115), 16 Cancel
// (19116), 17 OK for all (19117).
class CCropOperateDialog : public fw::DialogBox, public CSelectionBaseDlg {
public:
    static constexpr fw::ClassIDT class_ID = fw::FourCharCode("MRGC");
    static constexpr int kLayoutID = 32500;
    static constexpr fw::PaneIDT kPaneSets = 1;
    static constexpr fw::PaneIDT kPaneRectangles = 2;
    static constexpr fw::PaneIDT kPaneFileName = 12;
    static constexpr fw::PaneIDT kPaneReplace = 13;
    static constexpr fw::PaneIDT kPaneDeleteSource = 14;
    static constexpr fw::PaneIDT kPaneOKForAll = 17;
    static constexpr fw::MessageT msg_SetChosen = 32501;
    static constexpr fw::MessageT msg_RectangleChosen = 32502;
    static constexpr fw::MessageT msg_ReplaceChanged = 19113;
    static constexpr fw::MessageT msg_OK = 19115;
    static constexpr fw::MessageT msg_Cancel = 19116;
    static constexpr fw::MessageT msg_OKForAll = 19117;

    explicit CCropOperateDialog(fw::PaneInfo const& info = {}, fw::Commander* super = nullptr);
    ~CCropOperateDialog() override;

    // The operation's record (not owned): shows its rectangle, file name and
    // choices, and the sets offered. For a crop the dialog listens to its
    // controls itself.
    void SetDetails(SOperationDetails* details);
    // Checks the choices and writes them into the record; false after a
    // warning, or without one when no rectangle can be taken.
    bool StoreCrop();

    void ShowSetRectangles();
    void SelectRectangle();
    void UpdateReplaceState();

    bool GetSelection(double* left, double* top, double* width, double* height, UM_Type* unit) override;

    void ListenToMessage(fw::MessageT message, void* param) override;
    void FinishCreateSelf() override;

    CBKWArray<SCropListEntry> const& SetList() const { return m_Sets; }

protected:
    QWidget* SelectionRoot() const override { return const_cast<CCropOperateDialog*>(this); }

private:
    void LoadCrop();

    SOperationDetails* m_Details = nullptr;
    CBKWArray<SCropListEntry> m_Sets;
    bool m_Listening = false;
};

// Registers 'MRGC' for layouts.
void RegisterSelectionDialogClasses();
