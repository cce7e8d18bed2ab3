/*
 * Decides which RGB stands for a named ink, using the operator's colour library and the file's own
 * value. One entry point looks the name up and either reports the library's colour or, for an
 * unknown name, inserts the file's colour into the library. Another fills in a fallback for an ink
 * that arrived as 0,0,0, after ruling out neutral and process names and names the library will
 * colour itself. The colour manager's two switches, adding and using, are independent, and with
 * both off the library is not searched.
 */
#include "inputs/LibraryColors.h"

#include "database/ColorLibrary.h"
#include "foundation/Strings.h"
#include "foundation/Translate.h"

#include <cstring>

namespace {

uint8_t ComponentByte(float component)
{
    float v = component * 255.0f;
    // Written as a negated comparison so that NaN also lands here and gives 0, not an undefined
    // cast.
    if (!(v > 0.0f))
        return 0;
    // 0.5 gives 127.5 and so 127.
    return v >= 255.0f ? uint8_t(255) : static_cast<uint8_t>(v); // truncated
}

constexpr char const* kMissingColorant = "(missing colorant)";

bool ContainsNoCase(char const* text, char const* word)
{
    // An empty word is refused before the search, so an empty translation matches no name.
    return word != nullptr && word[0] != 0 && FindText(text, word, true) >= 0;
}

// A process ink keeps what the file and the library give it: with library
// colours off the operator asked for the files' colours, and an orange Cyan
// would be taken for a spot.
bool IsProcessColorantName(char const* name)
{
    for (char const* word : {"C", "M", "Y", "Cyan", "Magenta", "Yellow"}) {
        if (CompareStrings(name, word, true) == 0)
            return true;
        char const* translated = TranslateMessage(word);
        if (translated != nullptr && CompareStrings(name, translated, true) == 0)
            return true;
    }
    return false;
}

} // namespace

SLibraryColorMatch MatchLibraryColor(CColorManager* colors, char const* name, uint8_t const rgb[3])
{
    SLibraryColorMatch m;
    if (colors == nullptr || name == nullptr)
        return m;
    bool const addNew = colors->AddNewColors();
    bool const useLibrary = colors->UseLibraryColors();
    if (!addNew && !useLibrary)
        return m;
    CColor color;
    if (!colors->FindColorName(name, &color)) {
        if (!addNew)
            return m;
        CColor added;
        added.SetID(-1);
        added.SetColorName(name);
        added.SetRGB(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
        // Appended at the end; applies stays false, so the caller gets no library colour for a
        // name just added.
        m.added = colors->InsertColor(colors->NumberColors(), &added);
        return m;
    }
    if (!useLibrary)
        return m;
    m.applies = true;
    m.rgb[0] = ComponentByte(color.fRed);
    m.rgb[1] = ComponentByte(color.fGreen);
    m.rgb[2] = ComponentByte(color.fBlue);
    m.name = color.ColorName();
    return m;
}

bool IsNeutralColorantName(char const* name)
{
    if (name == nullptr)
        return false;
    // These short forms must match the whole name: searched for as a part, "K" would also hit
    // "Pink".
    if (CompareStrings(name, "K", true) == 0 || CompareStrings(name, "blk", true) == 0)
        return true;
    for (char const* word : {"Black", "Gray", "Grey"}) {
        if (ContainsNoCase(name, word))
            return true;
        // The scan translates colorant names; a translated Black is as black.
        if (ContainsNoCase(name, TranslateMessage(word)))
            return true;
    }
    return false;
}

bool GiveUnknownSpotColor(CColorManager* colors, char const* name, uint8_t rgb[3])
{
    if (name == nullptr || name[0] == 0 || rgb == nullptr)
        return false;
    // 0,0,0 counts as no colour given; a single non-zero component keeps the file's value.
    if (rgb[0] != 0 || rgb[1] != 0 || rgb[2] != 0)
        return false; // the file gave the ink a colour
    char const* missing = TranslateMessage(kMissingColorant);
    if (std::strcmp(name, kMissingColorant) == 0 || (missing != nullptr && std::strcmp(name, missing) == 0) ||
        IsNeutralColorantName(name) || IsProcessColorantName(name))
        return false;
    if (colors != nullptr && colors->UseLibraryColors()) {
        CColor known;
        if (colors->FindColorName(name, &known))
            return false; // the library's colour will stand for it
    }
    for (int k = 0; k < 3; ++k)
        rgb[k] = kUnknownSpotRGB[k];
    return true;
}
