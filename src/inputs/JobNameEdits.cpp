/*
 * Rebuilds job names as plain text edits: both functions copy the old name, find its number prefix
 * with the same helper, assemble the new text apart and report whether it differs.
 */
#include "inputs/JobNameEdits.h"

#include "raster/PageBufferWriter.h"

#include <cstring>

namespace {

// Length of the "<digits>. " prefix of a name, -1 when it has none.
long NumberPrefix(std::string const& name)
{
    // Only the first ". " counts: "12. Map" gives 4, ". Map" gives 2, and "Dr. 3. Map" gives -1.
    size_t stop = name.find(". ");
    if (stop == std::string::npos)
        return -1;
    for (size_t i = 0; i < stop; ++i)
        if (name[i] < '0' || name[i] > '9')
            return -1;
    return long(stop + 2);
}

} // namespace

bool RenumberJobName(char const* name, int pageNumber, std::string* out)
{
    std::string const old = name != nullptr ? name : "";
    long prefix = NumberPrefix(old);
    if (prefix < 0)
        return false;
    std::string text = std::to_string(pageNumber) + ". " + old.substr(size_t(prefix));
    // Compared before the move below, which leaves text unspecified.
    bool differs = text != old;
    *out = std::move(text);
    return differs;
}

bool RenameJobName(char const* oldName, char const* newJobName, char const* colorName, std::string* out)
{
    std::string const old = oldName != nullptr ? oldName : "";
    std::string text;
    long prefix = NumberPrefix(old);
    if (prefix > 0)
        text = old.substr(0, size_t(prefix));
    text += newJobName != nullptr ? newJobName : "";
    size_t open = old.rfind('(');
    // The test for open > 0 guards the index before it, so a bare "(K)" or "Map(K)" gets no new
    // mark.
    if (!old.empty() && old.back() == ')' && open != std::string::npos && open > 0 && old[open - 1] == ' ') {
        text += " (";
        text += CPageBufferWriter::SeparationMark(colorName != nullptr ? colorName : "");
        text += ")";
    }
    bool differs = text != old;
    *out = std::move(text);
    return differs;
}
