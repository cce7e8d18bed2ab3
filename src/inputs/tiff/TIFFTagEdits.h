// Edits of a TIFF file's tags in place, made when a page is renumbered or a
// separation gets another colour name, so that the next scan reads the new
// values from the file. Each is handed the file open for reading and
// writing (a regular file the folder layer opened, never a name to look up)
// and hands libtiff the descriptor's own path. Each is all or nothing
// (CTIFFFile's update): a failure at any step leaves the file with its old
// values.
//
// The job name is the first text among the configured job-name tag (0:
// none), 32781, DocumentName and PageName; it is rewritten in the same tag,
// and only when it has at least 5 characters and the rule gives a name of
// more than 4. The rules that build the new name (page number, job and
// colour) are the job manager's, passed in.
#pragma once

#include <functional>
#include <string>

// Builds a new job name from the file's; false when it has none to give.
using TIFFJobNameRule = std::function<bool(char const* name, std::string* out)>;

// PageNumber becomes (pageNumber, 0) and the job name what rule makes of it.
// False when the descriptor is not an open regular file, the file cannot be
// opened or written, or the number does not fit the tag (0 to 65535).
bool RewriteTIFFPageNumber(int jobNameTag, int fd, int pageNumber, TIFFJobNameRule const& rule);

// The job name becomes what rule makes of it; in files whose producers keep
// the separation's colour in ImageDescription (those with tag 32781 or
// 34756), ImageDescription becomes colorName. True without touching the
// file when nothing changes; false when the file cannot be opened or written.
bool RewriteTIFFColorName(int jobNameTag, int fd, char const* colorName, TIFFJobNameRule const& rule);
