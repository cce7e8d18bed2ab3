// Edits of a RAS file's header in place, when a page is renumbered or a
// separation gets another job name or colour: the job name, page number
// and colour name of the main header, and the name of the first colour
// record. Only "COMPOSE03" files are edited.
//
// Each edit is handed the file open for reading and writing (a regular file
// the folder layer opened, never a name to look up) and writes it through a
// description of its own, opened by the descriptor's path.
//
// Every value is checked before anything is written: a job name or colour
// name that does not fit its field fails the edit and leaves the file as it
// was. The edit holds an exclusive lock on the open file (a range of its
// own, as the PGB edits do), so two workstations do not interleave their
// reads and writes of one header.
#pragma once

// The byte whose exclusive lock an edit holds.
constexpr long long kRASEditLockAt = 1LL << 62;

// The job name's "<n>. " prefix (when it has one) becomes the new number,
// and the page-number field holds it. False, the file unchanged, when the
// file cannot be opened, locked, read or written, is not "COMPOSE03", or the
// new name does not fit.
bool RASChangePageNumber(int fd, int pageNumber);

// The job name rebuilt with the new job name and the colour's mark (when it
// differs), the colour name in the main header and, for raster type 6, in
// the first colour record. False as above, and for a colour name of more
// than 33 bytes.
bool RASChangeJobColorName(int fd, char const* jobName, char const* colorName);
