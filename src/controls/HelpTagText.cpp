/*
 * Finds the words of a help tag, either by number in three constant tables or by reading a
 * job-name filter pattern around the character under the mouse. The tables hold English texts,
 * which are translated only when a lookup succeeds. For a pattern, the code walks back from the
 * mouse to the nearest element character, reads forward over an optional count to the code letter,
 * and builds the tag only if the mouse lies inside that stretch. Nothing here keeps state between
 * calls.
 */
#include "controls/HelpTagText.h"

#include "foundation/Strings.h"
#include "foundation/Translate.h"
#include "platform/ui/HelpTags.h"

#include <climits>
#include <cstring>

namespace {

struct SHelpText {
    int key;
    char const* text;
};

constexpr SHelpText kByPaneID[] = {
    {9, "Color/Density Aperture"}, {116, "Grid Size"},       {126, "Max Ink Limit"},
    {128, "Max Ink Limit Color"},  {136, "Min Ink Limit"},   {138, "Min Ink Limit Color"},
};

// The view and tool graphics 4104 to 4147 and 21002 to 21100 exist a second
// time 3000 higher (see GraphicKey).
constexpr SHelpText kByGraphic[] = {
    {100, "Select Folder"},
    {110, "Select Folder"},
    {102, "Filter Assistant"},
    {112, "Filter Assistant"},
    {103, "Select File"},
    {113, "Select File"},
    {104, "Import Colors"},
    {114, "Import Colors"},
    {200, "Control Box"},
    {201, "Control Box"},
    {609, "Paper Color"},
    {610, "Paper Color"},
    {611, "Paper Color"},
    {612, "Paper Color"},
    {613, "Paper Color"},
    {614, "Paper Color"},
    {615, "Paper Color"},
    {616, "Paper Color"},
    {617, "Paper Color"},
    {1101, "Input Manager"},
    {1102, "Incremental Refresh"},
    {1110, "Zoom In"},
    {1112, "Zoom Out"},
    {1113, "Downsample All Remaining Factors"},
    {1117, "Rotate Left"},
    {1118, "Rotate Right"},
    {1119, "Mirror Flip"},
    {1122, "Color Manager"},
    {1318, "Find Job"},
    {1335, "Multi Selection Manager"},
    {4104, "Hand Tool"},
    {4105, "Measurement Tools"},
    {4106, "Zoom In Tool"},
    {4107, "Zoom Out Tool"},
    {4108, "Actual Pixels"},
    {4109, "Best Fit"},
    {4110, "Zoom Area Tool"},
    {4114, "Rulers"},
    {4115, "Grid Lines"},
    {4120, "Show Negative"},
    {4123, "Trap Black"},
    {4124, "View Black"},
    {4125, "Ink Limits"},
    {4132, "Magnifier Window"},
    {4133, "Dot Gain"},
    {4135, "Compare Separations"},
    {4139, "Duplex View"},
    {4141, "Selection Tool"},
    {4142, "View Selection"},
    {4143, "Tone Curve"},
    {4144, "Color Manage"},
    {4145, "Gamut Check"},
    {4147, "Trap Color"},
    {21002, "Object Measurement Tool (1D)"},
    {21003, "Object Measurement Tool (2D)"},
    {21004, "Screen Measurement Tool"},
    {21005, "Screen Measurement Tool (Auto)"},
    {21006, "Color Measurement Tool"},
    {21007, "Density Measurement Tool"},
    {21008, "Barcode Measurement Tool"},
    {21012, "Surface Pattern Tool"},
    {21100, "Flip Paper"},
    {21101, "Cylinder Seam"},
    {21102, "Cylinder Seam"},
    {21103, "Cylinder Seam"},
    {30008, "Delete Selection Set"},
};

// The same number can mean something else in another table: 4110 is "Approve Job" here but "Zoom
// Area Tool" among the graphics. The tables must therefore stay separate, and the caller has to
// choose the right one.
constexpr SHelpText kByValueMessage[] = {
    {1130, "Paper Color"},
    {1131, "Paper Color"},
    {1316, "Delete Job"},
    {1317, "Output Job"},
    {1319, "Sort Jobs By"},
    {1323, "Delete Page"},
    {1324, "Merge Page"},
    {1327, "Modify Page"},
    {4110, "Approve Job"},
    {4111, "Reject Job"},
    {4112, "Output Folder"},
    {4210, "Page View"},
    {4212, "Rotate Page"},
    {4213, "Clean Page"},
    {4214, "Knockout Page"},
    {4215, "Crop Page"},
    {6020, "Delete DotGain Set"},
    {6042, "Delete DotGain Color"},
    {6063, "Modify DotGain Set"},
    {6620, "Delete ToneCurve Set"},
    {6642, "Delete ToneCurve Color"},
    {6663, "Modify ToneCurve Set"},
    {10101, "Modify Notes"},
};

// Searches from the top, so the entries need no order, but if a key were entered twice only the
// first would be found.
template <size_t N>
char const* Find(SHelpText const (&table)[N], int key)
{
    for (SHelpText const& entry : table)
        if (entry.key == key)
            return entry.text;
    return nullptr;
}

// The second numbers of the view and tool graphics; 24101 to 24103 (the
// cylinder seam's) have no text.
int GraphicKey(int key)
{
    // 7106 becomes 4106, "Zoom In Tool", and 24100 becomes 21100, "Flip Paper". The second range
    // ends at 24100, so 24101 stays as it is and matches no entry.
    if ((key >= 7104 && key <= 7147) || (key >= 24002 && key <= 24100))
        return key - 3000;
    return key;
}

bool IsElementCharacter(char c)
{
    return c == '%' || c == '*' || c == '?' || c == '[' || c == ']';
}

// Serves both kinds of element: the four signs that stand alone and the letters that end a "%"
// element. A new code letter needs a case here, and one in the digits test of PatternHelpTagText
// if its count is in digits.
char const* PatternLabel(char code)
{
    switch (code) {
    case '*':
        return "String (Multiple characters)";
    case '?':
        return "String (One character)";
    case '[':
        return "Optional (Start)";
    case ']':
        return "Optional (End)";
    case 'c':
        return "Page Color";
    case 'i':
        return "Integer";
    case 'j':
        return "Job Name";
    case 'n':
        return "Job Number";
    case 'p':
        return "Page Number";
    case 's':
        return "Page Side";
    default:
        return nullptr;
    }
}

} // namespace

char const* HelpTagText(int key, int table)
{
    char const* text = nullptr;
    switch (table) {
    case kHelpTableByPaneID:
        text = Find(kByPaneID, key);
        break;
    case kHelpTableByGraphic:
        text = Find(kByGraphic, GraphicKey(key));
        break;
    case kHelpTableByValueMessage:
        text = Find(kByValueMessage, key);
        break;
    default:
        break;
    }
    // A miss in the table or an unknown table number both arrive here as null and are passed on
    // without a translation call.
    return text != nullptr ? TranslateMessage(text) : nullptr;
}

bool HelpTagsAvailable()
{
    return fw::HelpTags().Available();
}

bool IsPaperColorStyleID(int id)
{
    return id >= 610 && id <= 617;
}

std::string PatternHelpTagText(std::string const& text, int hit)
{
    int length = int(text.size());
    // Rejects the -1 that stands for no character, and any offset past the end, before the text is
    // indexed.
    if (hit < 0 || hit >= length)
        return {};
    // In "ab%3nxy" a hit on the 3, the n or the % itself stops at the %, offset 2. A hit on x
    // stops there too and is sorted out further down.
    int element = hit;
    while (element >= 0 && !IsElementCharacter(text[element]))
        --element;
    if (element < 0)
        return {};

    int count = 0;
    int last = element; // the element's code letter
    if (text[element] == '%') {
        last = element + 1;
        while (last < length && text[last] >= '0' && text[last] <= '9') {
            int digit = text[last] - '0';
            // Stops at INT_MAX instead of overflowing: with count 214748364 and digit 8 the limit
            // is 214748363, so the count becomes INT_MAX, and further digits leave it there.
            count = count > (INT_MAX - digit) / 10 ? INT_MAX : count * 10 + digit;
            ++last;
        }
        // A "%" or "%12" at the end of the text has no code letter; returning here also keeps
        // text[last] within the string.
        if (last >= length)
            return {};
    }
    // The element ends at its code letter. In "ab%3nxy" last is 4, so x at offset 5 gets no tag; a
    // lone sign such as "*" covers just its own character.
    if (hit > last)
        return {};
    char const* label = PatternLabel(text[last]);
    if (label == nullptr)
        return {};

    std::string tag = TranslateMessage(label);
    // A missing count and a count of 0 look the same, so "%n" and "%0n" both give the bare label.
    if (count > 0) {
        char code = text[last];
        // Numbers are counted in digits, everything else in characters: "%1p" gives "Page Number
        // (1 digit)" and "%2s" gives "Page Side (2 characters)". Label and unit are translated
        // separately, before and after the number is added.
        bool digits = code == 'n' || code == 'p' || code == 'i';
        char const* unit = digits ? (count == 1 ? "digit" : "digits") : (count == 1 ? "character" : "characters");
        char number[kNumberTextSize];
        FormatInteger(number, count);
        tag += " (";
        tag += number;
        tag += " ";
        tag += TranslateMessage(unit);
        tag += ")";
    }
    return tag;
}
