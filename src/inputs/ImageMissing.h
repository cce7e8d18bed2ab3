// The words of a page buffer whose file does not open: "Image doesn't
// exist!" with the file's name on the line after, as the readers' other
// messages name it. While a page is on view its syncs, level builds and
// thumbnails open the same file again and again; it is said once a file for
// that view (CPageReportScope), the repeats going to standard error.
#pragma once

// silent: through the deferred warning, never a dialog in the caller's flow.
// False, as the readers' failures are.
bool ReportImageMissing(char const* path, bool silent);
