/*
 * Drives printing through one QPrinter: page format, resolution, dialogs, page range and the
 * painting of a document. A document runs from BeginDocument, which hands out the painter, through
 * NewPage between pages to EndDocument, which ends the painter and reports success. The printer is
 * kept in full-page mode, so painting starts at the paper's corner and PrintableArea tells where
 * the margins lie. ThePrintSystem returns the installed system, or else Qt's, made when first
 * needed.
 */
#include "platform/ui/PrintSystem.h"

#include "platform/ui/Service.h"

#include <QApplication>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace fw {

// Looks only at square, positive resolutions. From 300x300, 600x300 and 1200x1200 the smallest is
// 300 and the largest 1200. When none fits, the result is false and *r keeps its value; a null r
// just asks whether there is one.
bool PrintSystem::SquareExtreme(bool largest, PrinterResolution* r)
{
    std::vector<PrinterResolution> list;
    if (!GetResolutions(&list))
        return false;
    bool found = false;
    PrinterResolution best;
    for (auto const& e : list) {
        if (e.h != e.v || e.h <= 0)
            continue;
        if (!found || (largest ? e.h > best.h : e.h < best.h))
            best = e;
        found = true;
    }
    if (found && r != nullptr)
        *r = best;
    return found;
}

bool PrintSystem::GetMinSquareResolution(PrinterResolution* r)
{
    return SquareExtreme(false, r);
}

bool PrintSystem::GetMaxSquareResolution(PrinterResolution* r)
{
    return SquareExtreme(true, r);
}

// ---- Qt's printers ----------------------------------------------------------------

QtPrintSystem::QtPrintSystem() : m_Printer(std::make_unique<QPrinter>(QPrinter::HighResolution))
{
    m_Printer->setFullPage(true);
}

QtPrintSystem::~QtPrintSystem()
{
    // The painter is ended here, while the printer it paints on still exists.
    if (m_Painter && m_Painter->isActive())
        m_Painter->end();
}

QPageLayout QtPrintSystem::PageFormat() const
{
    return m_Printer->pageLayout();
}

void QtPrintSystem::SetPageFormat(QPageLayout const& layout)
{
    // A format from elsewhere (a dialog, a stored record) is in standard mode,
    // which would move the painter's origin to the margins: the pages are
    // painted relative to the paper's top left, so full-page mode stays.
    QPageLayout full = layout;
    full.setMode(QPageLayout::FullPageMode);
    m_Printer->setPageLayout(full);
}

bool QtPrintSystem::RunPageSetupDialog()
{
    // The dialog works on the printer itself, so an accepted format needs no copying back.
    QPageSetupDialog dialog(m_Printer.get(), QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

std::vector<int> QtPrintSystem::ListedResolutions()
{
    QList<int> listed = m_Printer->supportedResolutions();
    return std::vector<int>(listed.begin(), listed.end());
}

// An empty list gives false, with *list cleared all the same. A null list only asks whether the
// printer names any resolutions.
bool QtPrintSystem::GetResolutions(std::vector<PrinterResolution>* list)
{
    std::vector<int> listed = ListedResolutions();
    if (list != nullptr) {
        list->clear();
        for (int dpi : listed)
            list->push_back({double(dpi), double(dpi)});
    }
    return !listed.empty();
}

bool QtPrintSystem::SetResolution(PrinterResolution r)
{
    // Qt's printers take whole, square resolutions only.
    if (r.h != r.v || r.h <= 0 || r.h != std::floor(r.h) || r.h > 100000)
        return false;
    // The checks above make this conversion exact: 300x300 gets here, while 300x600 and
    // 299.5x299.5 are refused.
    m_Printer->setResolution(int(r.h));
    return true;
}

// A printer that lists no resolutions sets no limit here; otherwise the current one must be in the
// list.
bool QtPrintSystem::Validate()
{
    std::vector<int> listed = ListedResolutions();
    int dpi = m_Printer->resolution();
    if (!listed.empty() && std::find(listed.begin(), listed.end(), dpi) == listed.end())
        return false;
    return m_Printer->pageLayout().isValid();
}

bool QtPrintSystem::GetResolution(PrinterResolution* r)
{
    int dpi = m_Printer->resolution();
    if (dpi <= 0)
        return false;
    if (r != nullptr)
        *r = {double(dpi), double(dpi)};
    return true;
}

bool QtPrintSystem::RunPrintDialog()
{
    QPrintDialog dialog(m_Printer.get(), QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void QtPrintSystem::SetPages(int first, int last)
{
    m_Printer->setFromTo(first, last);
}

// Qt gives 0 here and in LastPage when no page range is set.
int QtPrintSystem::FirstPage() const
{
    return m_Printer->fromPage();
}

int QtPrintSystem::LastPage() const
{
    return m_Printer->toPage();
}

void QtPrintSystem::SetCopies(int copies)
{
    m_Printer->setCopyCount(std::max(1, copies));
}

int QtPrintSystem::Copies() const
{
    return m_Printer->copyCount();
}

QRect QtPrintSystem::PrintableArea()
{
    // Works on a copy, so the printer stays in full-page mode. The result is in pixels at the
    // current resolution: at 600 dpi a left margin of one inch puts the left edge at 600.
    QPageLayout layout = m_Printer->pageLayout();
    if (!layout.isValid())
        return {};
    // Inside the margins, though the painter covers the whole paper.
    layout.setMode(QPageLayout::StandardMode);
    return layout.paintRectPixels(m_Printer->resolution());
}

// The painter stays owned by this object and is valid until EndDocument. If the printer cannot
// start, the painter is dropped, so NewPage and EndDocument then return false.
QPainter* QtPrintSystem::BeginDocument()
{
    m_Painter = std::make_unique<QPainter>();
    if (!m_Painter->begin(m_Printer.get())) {
        m_Painter.reset();
        return nullptr;
    }
    return m_Painter.get();
}

bool QtPrintSystem::NewPage()
{
    return m_Painter && m_Printer->newPage();
}

bool QtPrintSystem::EndDocument()
{
    if (!m_Painter)
        return false;
    bool ok = m_Painter->end();
    m_Painter.reset();
    // Ending the painter can succeed although the printer failed, so both must be well. The
    // painter is gone either way, and a second call returns false.
    return ok && m_Printer->printerState() != QPrinter::Error;
}

PdfPrintSystem::PdfPrintSystem(std::string const& path)
{
    Printer().setOutputFormat(QPrinter::PdfFormat);
    // fromStdString reads the path as UTF-8.
    Printer().setOutputFileName(QString::fromStdString(path));
}

namespace {

PrintSystem& RealPrintSystem()
{
    // Made on first use (a printer needs the application object) and kept to
    // the end: a printer must not outlive the application's teardown.
    static QtPrintSystem* system = new QtPrintSystem;
    return *system;
}

PrintSystem* gInstalled = nullptr;

} // namespace

PrintSystem& ThePrintSystem()
{
    return gInstalled != nullptr ? *gInstalled : RealPrintSystem();
}

// Returns what was installed before, null for Qt's printers, so passing the result back in
// restores it. The caller keeps ownership of the system and must keep it alive while installed.
PrintSystem* InstallPrintSystem(PrintSystem* system)
{
    // Null stands for Qt's printers, which are not made just to be replaced.
    PrintSystem* old = gInstalled;
    gInstalled = system;
    return old;
}

} // namespace fw
