// Printing: a page format with its page-setup dialog, and a print session
// with the printer's resolutions, the print dialog, pages and copies, the
// printable area and the pages' painter.
//
// Resolutions are pairs (horizontal, vertical) in dots per inch. Qt offers
// square resolutions only, as a list; the minimum and maximum square
// resolution are the smallest and largest square entry of that list (the
// printer has no other way to tell them). Setting a resolution is checked
// by Validate, and the read-back tells what the format really carries.
//
// Three systems: Qt's printers (QtPrintSystem), a PDF file (PdfPrintSystem,
// for tests and for saving a print), and the tests' scriptable fake
// (tests/uisupport/ServiceFakes.h). The installed one is ThePrintSystem().
#pragma once

#include <QPageLayout>
#include <QRect>

#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace fw {

struct PrinterResolution {
    double h = 0;
    double v = 0;
    friend bool operator==(PrinterResolution const&, PrinterResolution const&) = default;
};

class PrintSystem {
public:
    virtual ~PrintSystem() = default;

    // The page format.
    virtual QPageLayout PageFormat() const = 0;
    virtual void SetPageFormat(QPageLayout const& layout) = 0;
    // True when the operator accepted the page setup.
    virtual bool RunPageSetupDialog() = 0;

    // Resolutions the current printer lists; false when it cannot tell.
    virtual bool GetResolutions(std::vector<PrinterResolution>* list) = 0;
    // The smallest and largest square entry of the list; false when there is
    // none. A printer that knows them otherwise may say so.
    virtual bool GetMinSquareResolution(PrinterResolution* r);
    virtual bool GetMaxSquareResolution(PrinterResolution* r);
    virtual bool SetResolution(PrinterResolution r) = 0;
    // True when the format's settings are ones the printer takes.
    virtual bool Validate() = 0;
    virtual bool GetResolution(PrinterResolution* r) = 0;

    // The print dialog: true when accepted.
    virtual bool RunPrintDialog() = 0;
    virtual void SetPages(int first, int last) = 0;
    virtual int FirstPage() const = 0;
    virtual int LastPage() const = 0;
    virtual void SetCopies(int copies) = 0;
    virtual int Copies() const = 0;
    // The printable area of the page in pixels at the resolution, relative
    // to the paper's top left; empty when there is none.
    virtual QRect PrintableArea() = 0;

    // The pages: a painter in device pixels at the resolution, the origin at
    // the paper's top left; null when the printer cannot start.
    virtual QPainter* BeginDocument() = 0;
    virtual bool NewPage() = 0;
    // True when the document was handed to the printer whole.
    virtual bool EndDocument() = 0;

private:
    bool SquareExtreme(bool largest, PrinterResolution* r);
};

// Qt's printers (the default printer, or the one the print dialog chose).
class QtPrintSystem : public PrintSystem {
public:
    QtPrintSystem();
    ~QtPrintSystem() override;

    QPageLayout PageFormat() const override;
    void SetPageFormat(QPageLayout const& layout) override;
    bool RunPageSetupDialog() override;
    bool GetResolutions(std::vector<PrinterResolution>* list) override;
    bool SetResolution(PrinterResolution r) override;
    bool Validate() override;
    bool GetResolution(PrinterResolution* r) override;
    bool RunPrintDialog() override;
    void SetPages(int first, int last) override;
    int FirstPage() const override;
    int LastPage() const override;
    void SetCopies(int copies) override;
    int Copies() const override;
    QRect PrintableArea() override;
    QPainter* BeginDocument() override;
    bool NewPage() override;
    bool EndDocument() override;

protected:
    QPrinter& Printer() { return *m_Printer; }
    virtual std::vector<int> ListedResolutions();

private:
    std::unique_ptr<QPrinter> m_Printer;
    std::unique_ptr<QPainter> m_Painter;
};

// Prints into a PDF file. It takes the usual printer resolutions (72, 150,
// 300, 600, 1200 dpi) and accepts its print dialog without showing one.
class PdfPrintSystem : public QtPrintSystem {
public:
    explicit PdfPrintSystem(std::string const& path);
    bool RunPrintDialog() override { return true; }
    bool RunPageSetupDialog() override { return true; }

protected:
    std::vector<int> ListedResolutions() override { return {72, 150, 300, 600, 1200}; }
};

PrintSystem& ThePrintSystem();
// Installs a system (null: Qt's printers) and returns the one it replaces
// (null for Qt's printers).
PrintSystem* InstallPrintSystem(PrintSystem* system);

} // namespace fw
