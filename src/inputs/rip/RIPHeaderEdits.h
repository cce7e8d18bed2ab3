// Values changed in the text header of an existing PGB page buffer without
// rewriting the file: the new header takes exactly the bytes of the old one
// (shorter values are padded with blanks, longer ones take up the blanks at
// the header's end), so the band tables and bands behind it stay where they
// are.
//
// Each edit is handed the file open for reading and writing, never a name to
// look up: a regular file the folder layer opened in the connection's
// folders (no link followed). It reads the page through that descriptor's
// own path (header only, parsed where the job name is needed), builds and
// fits the new header, and only then opens the same file again, by the same
// path, for writing. Under the lock edits hold between themselves (see
// RIPPageBuffer.h) it reads the header again: when another edit changed it
// meanwhile the edit starts over (a few times at most). It writes the header
// with one positioned write and syncs the file; a write or sync that fails
// puts the old bytes back. A failed edit leaves the file as it was; nothing
// is ever written past the header, and the file's length never changes.
//
// Job names go into the header in the input's script (its JobNameEncoding,
// through the character sets of foundation/ScriptText.h; 7-bit names as
// they are): a name the script cannot write fails the edit. No edit shows a
// message of its own (opening the page shows the reader's). The RIP job
// manager's kind operations of the same names call them.
#pragma once

#include <functional>
#include <string>

class CConnection;
class CRIPPageBuffer;
struct SPGBHeaderKeyList;

class CRIPHeaderEdits {
public:
    // /NumSeparations = count.
    static bool ChangeSepnCount(CConnection* input, int fd, int count);
    // /PageNumber = pageNumber; /JobName (and an equal /JobNameUTF8)
    // renumbered when the name is numbered ("3. Brochure (K)" on page 4:
    // "4. Brochure (K)").
    static bool ChangePageNumber(CConnection* input, int fd, int pageNumber);
    // /AreaCoverage (where present) -1.0; /ColorName (and /ColorantName where
    // present) = colorName; /JobName (and an equal /JobNameUTF8) with the new
    // title and colour mark ("3. Brochure (K)" with "Leaflet", "Magenta":
    // "3. Leaflet (M)"). jobName and colorName are host text.
    static bool ChangeJobColorName(CConnection* input, int fd, char const* jobName, char const* colorName);
    // /CtCopies = copies (the output resets it to 0 before queueing a page again).
    static bool SetCtCopies(CConnection* input, int fd, int copies);
    // /PageSetup = setupName, inserted after the /PageNumber value on a line
    // of its own (three tabs) when the header has none.
    static bool SetPageSetup(int fd, char const* setupName);

    // A string value as a header edit writes it (a parenthesised literal with
    // escapes); "" when the literal does not fit a value (128 characters or
    // more), in which case the key keeps its old value.
    static std::string ValueLiteral(char const* text);

    // The procedure the edits share: build fills the key list from the opened
    // page (parsed when parse is set); false from it fails the edit, as does
    // a descriptor that is not an open regular file.
    static bool EditInPlace(
        int fd, bool parse, std::function<bool(CRIPPageBuffer& page, SPGBHeaderKeyList* keys)> const& build);
};
