// Job names rebuilt after a page is renumbered or a separation gets another
// colour, for the kinds whose files carry the job name (RIP page buffers,
// TIFF and RAS files). RIP job names look like "3. Brochure (K)": the page
// number, a full stop and a blank, the title, and the separation's mark in
// brackets.
#pragma once

#include <string>

// "<digits>. rest" with the digits replaced by pageNumber in decimal (the
// digits may be none). False, *out untouched, when the name has no ". " or
// something other than digits before it; otherwise true when the new text
// differs from the name.
bool RenumberJobName(char const* name, int pageNumber, std::string* out);

// A job name with a new title and colour: the old name's "<digits>. "
// prefix (when it has one), the new job name, then " (" + the colour's mark
// + ")" when the old name ends in ")" and its last "(" follows a blank (C, M,
// Y, K for Cyan, Magenta, Yellow, Black, any other colour whole). True when
// the text differs from the old name. "2. Brochure (C)" with "Leaflet" and
// "Magenta" gives "2. Leaflet (M)".
bool RenameJobName(char const* oldName, char const* newJobName, char const* colorName, std::string* out);
