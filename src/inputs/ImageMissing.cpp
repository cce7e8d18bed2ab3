/*
 * Words the message for a page-buffer file that does not open and chooses where it goes: standard
 * error when CPageReportScope has no report left for the file, otherwise a warning whose result is
 * returned.
 */
#include "inputs/ImageMissing.h"

#include "foundation/CoreHelper.h"
#include "foundation/Dialogs.h"
#include "foundation/Paths.h"
#include "foundation/Translate.h"
#include "raster/PageReports.h"

#include <cstdio>
#include <string>

bool ReportImageMissing(char const* path, bool silent)
{
    char const* const message = TranslateMessage("Image doesn't exist!");
    std::string const shown = PathShown(path != nullptr ? path : "");
    if (!CPageReportScope::ShowReportFor(path)) {
        std::fprintf(stderr, "%s: %s %s (shown once for this view)\n", ProgramName(), message, shown.c_str());
        return false;
    }
    std::string text = message;
    // Without a name the message stands alone.
    if (!shown.empty()) {
        text += "\r  ";
        text += shown;
    }
    return silent ? CWarningDialog::SilentWarning(text.c_str()) : CWarningDialog::DisplayWarning(text.c_str());
}
