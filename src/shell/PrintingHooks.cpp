#include "shell/PrintingHooks.h"

#include "foundation/Dialogs.h"
#include "foundation/Translate.h"
#include "platform/ui/Cursors.h"
#include "platform/ui/DialogBox.h"
#include "platform/ui/Layout.h"
#include "shell/QuarryviewUI.h"

#include <QWidget>

#include <vector>

CPrintSession::CPrintSession(SPrintRecord* record) : m_Record(record), m_System(fw::ThePrintSystem())
{
    if (!m_Record->valid) {
        m_Record->pageFormat = m_System.PageFormat();
        m_Record->valid = true;
    }
    m_System.SetPageFormat(m_Record->pageFormat);
}

CPrintSession::~CPrintSession()
{
    End();
}

void CPrintSession::End()
{
    if (!m_Open)
        return;
    m_Open = false;
    m_Record->pageFormat = m_System.PageFormat();
}

namespace {

// The platform's page setup and print dialogs are not ours: when one closes,
// nothing gives the keyboard back to the main window (no window manager does
// on a bare X server), which stays inactive, its menus greyed, until the
// operator clicks it. Our own dialogs hand it back as they close; these are
// given the same ending.
void ReturnToHomeWindow()
{
    QWidget* home = fw::HomeWindow();
    if (home == nullptr || !home->isVisible())
        return;
    home->raise();
    home->activateWindow();
}

} // namespace

namespace printing {

bool ChoosePrinterResolution(fw::PrintSystem& system, double* h, double* v)
{
    std::vector<fw::PrinterResolution> list;
    if (!system.GetResolutions(&list))
        list.clear(); // the printer cannot tell: only its minimum and maximum can help
    auto found = [&](fw::PrinterResolution r) {
        *h = r.h;
        *v = r.v;
        return true;
    };
    if (list.size() == 1)
        return found(list[0]);
    auto listed = [&](fw::PrinterResolution wanted) {
        for (fw::PrinterResolution const& r : list)
            if (r.h == wanted.h && r.v == wanted.v)
                return true;
        return false;
    };
    fw::PrinterResolution extreme;
    if (system.GetMinSquareResolution(&extreme) && !list.empty() && listed(extreme))
        return found(extreme);
    if (!system.GetMaxSquareResolution(&extreme))
        return false;
    if (listed(extreme))
        return found(extreme);
    return false;
}

bool ApplyPrinterResolution(fw::PrintSystem& system, double h, double v)
{
    if (!system.SetResolution({h, v}))
        return false;
    if (!system.Validate())
        return false;
    fw::PrinterResolution back;
    return system.GetResolution(&back) && back.h == h && back.v == v;
}

} // namespace printing

void CQuarryviewUI::UIShowPrintingDialog()
{
    // A print left pending keeps its dialog: one Cancel must end it all.
    if (fw::Window* shown = fw::FindWindowByID(printing::kPrintingDialogLayout)) {
        shown->show();
        shown->raise();
        return;
    }
    // The dialog relays its Cancel (-1003) to the application as a command.
    fw::Window* window = fw::MakeWindow(printing::kPrintingDialogLayout, this);
    if (window == nullptr)
        throw fw::Error(fw::err_NilPointer, "the printing dialog cannot be made: " + fw::LastLayoutError());
    window->show();
}

void CQuarryviewUI::UIHidePrintingDialog()
{
    // The core hides it when printing ends and when it is cancelled: the
    // second time finds none.
    if (fw::Window* window = fw::FindWindowByID(printing::kPrintingDialogLayout))
        fw::DeleteWindow(window);
}

bool CQuarryviewUI::GetPrinterResolution(double* h, double* v)
{
    return printing::ChoosePrinterResolution(fw::ThePrintSystem(), h, v);
}

bool CQuarryviewUI::SetPrinterResolution(double h, double v)
{
    return printing::ApplyPrinterResolution(fw::ThePrintSystem(), h, v);
}

bool CQuarryviewUI::BeginPrintJob(CPrintSession&, double* h, double* v)
{
    if (!GetPrinterResolution(h, v)) {
        CWarningDialog::DisplayWarning(TranslateMessage(printing::kGetResolutionFailed));
        return false;
    }
    if (!SetPrinterResolution(*h, *v)) {
        CWarningDialog::DisplayWarning(TranslateMessage(printing::kSetResolutionFailed));
        return false;
    }
    return true;
}

void CQuarryviewUI::PrintThroughDialog(bool toFit)
{
    mPrintRecord = mPageFormat;
    CPrintSession session(&mPrintRecord);
    double h = 0, v = 0;
    if (!BeginPrintJob(session, &h, &v))
        return;
    SetDocumentTitle(false);
    fw::Cursors().ShowArrow();
    bool const accepted = session.System().RunPrintDialog();
    ReturnToHomeWindow();
    SetDocumentTitle(true);
    session.End();
    if (!accepted)
        return;
    if (!toFit) {
        PreparePrintData(h, v);
        return;
    }
    QRect const area = session.System().PrintableArea();
    PreparePrintDataToFit(area.isValid() ? area.width() : 0, area.isValid() ? area.height() : 0);
}

void CQuarryviewUI::DoPrint()
{
    PrintThroughDialog(false);
}

void CQuarryviewUI::DoPrintToFit()
{
    PrintThroughDialog(true);
}

void CQuarryviewUI::DoPrintOne()
{
    mPrintRecord = mPageFormat;
    CPrintSession session(&mPrintRecord);
    double h = 0, v = 0;
    if (!BeginPrintJob(session, &h, &v))
        return;
    session.System().SetPages(printing::kPrintOneFirstPage, printing::kPrintOneLastPage);
    session.System().SetCopies(1);
    session.End();
    PreparePrintData(h, v);
}

void CQuarryviewUI::DoPageSetup()
{
    CPrintSession session(&mPageFormat);
    fw::Cursors().ShowArrow();
    session.System().RunPageSetupDialog();
    ReturnToHomeWindow();
}

void CQuarryviewUI::InstallPrintCommands()
{
    CShellWindowsOfApp& windows = *m_ShellWindows;
    windows.pageSetup = [this] { DoPageSetup(); };
    windows.print = [this](int command) {
        switch (command) {
        case 9: DoPrint(); break;
        case 17: DoPrintOne(); break;
        case 11295: DoPrintToFit(); break;
        default: break;
        }
    };
}
