// Printing the page on view: the two print records of the application
// object, the printer resolution a print job uses, and the printing dialog
// (window 1002) shown while the core prepares and prints.
//
// A print record stands for the platform's print session on a page format:
// beginning the session hands the record's format to the print system, and
// ending it takes back what the system then holds. Page Setup works on the
// kept page format only; every print job works on a fresh copy of it, so no
// job changes the format of the next.
#pragma once

#include "platform/ui/PrintSystem.h"

#include <QPageLayout>

struct SPrintRecord {
    bool valid = false; // false: the platform's default format on first use
    QPageLayout pageFormat;
};

// The print session on a record, ended on every path.
class CPrintSession {
public:
    explicit CPrintSession(SPrintRecord* record);
    ~CPrintSession();
    CPrintSession(CPrintSession const&) = delete;
    CPrintSession& operator=(CPrintSession const&) = delete;
    fw::PrintSystem& System() { return m_System; }
    void End();

private:
    SPrintRecord* m_Record;
    fw::PrintSystem& m_System;
    bool m_Open = true;
};

namespace printing {

inline constexpr int kPrintingDialogLayout = 1002;
inline constexpr int kPrintingDialogCancel = -1003;
inline constexpr char const* kGetResolutionFailed = "Failed to Get Printer Resolution";
inline constexpr char const* kSetResolutionFailed = "Failed to Set Printer Resolution";
// The pages and copies of a print without a dialog.
inline constexpr int kPrintOneFirstPage = 1;
inline constexpr int kPrintOneLastPage = 9999;

// The resolution to print at from the system's current printer: its one
// listed resolution, else its smallest square one when listed, else its
// largest when listed; false when none of these.
bool ChoosePrinterResolution(fw::PrintSystem& system, double* h, double* v);
// Sets the resolution in the system's page format, validates it and reads
// it back; true only when the format now carries exactly (h, v).
bool ApplyPrinterResolution(fw::PrintSystem& system, double h, double v);

} // namespace printing
