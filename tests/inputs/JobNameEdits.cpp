// Job names rebuilt for a new page number or a new title and colour.
#include "inputs/JobNameEdits.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RenumberJobName, NewDigitsBeforeTheFirstFullStopAndBlank)
{
    struct SCase {
        char const* name;
        int page;
        bool result;
        char const* text; // nullptr: left untouched
    } const cases[] = {
        {"12. Brochure", 3, true, "3. Brochure"},
        {"3. Brochure (K)", 4, true, "4. Brochure (K)"},
        {"3. Brochure (K)", 3, false, "3. Brochure (K)"}, // the same text
        {". Cover", 7, true, "7. Cover"}, // no digits is a number too
        {"007. Cover", 7, true, "7. Cover"},
        {"1. 2. Two", 5, true, "5. 2. Two"}, // only the first ". "
        {"Brochure", 3, false, nullptr}, // no ". "
        {"A. Cover", 3, false, nullptr}, // a letter before it
        {"1.2. x", 3, false, nullptr},
        {"12.Brochure", 3, false, nullptr},
        {"", 3, false, nullptr},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string out = "untouched";
        EXPECT_EQ(RenumberJobName(c.name, c.page, &out), c.result);
        EXPECT_EQ(out, c.text != nullptr ? c.text : "untouched");
    }
}

TEST(RenameJobName, KeepsTheNumberAndMarksTheColour)
{
    struct SCase {
        char const* old;
        char const* name;
        char const* color;
        bool result;
        char const* text;
    } const cases[] = {
        {"2. Brochure (C)", "Leaflet", "Magenta", true, "2. Leaflet (M)"},
        {"2. Brochure (C)", "Leaflet", "Gold", true, "2. Leaflet (Gold)"},
        {"3. Brochure (K)", "Leaflet", "Magenta", true, "3. Leaflet (M)"},
        {"3. Brochure (K)", "Brochure", "Black", false, "3. Brochure (K)"},
        {"3. Brochure (K)", "Brochure", "Cyan", true, "3. Brochure (C)"},
        {"Brochure (Y)", "Flyer", "Yellow", true, "Flyer (Y)"}, // no number
        {"3. Brochure", "Flyer", "Cyan", true, "3. Flyer"}, // no mark
        {"3. Brochure(K)", "Flyer", "Cyan", true, "3. Flyer"}, // no blank before the bracket
        {"A. Brochure (K)", "Flyer", "cyan", true, "Flyer (cyan)"}, // not a number; colour names compare exactly
        {"3. Job (a) (K)", "Flyer", "Black", true, "3. Flyer (K)"},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.old);
        std::string out;
        EXPECT_EQ(RenameJobName(c.old, c.name, c.color, &out), c.result);
        EXPECT_EQ(out, c.text);
    }
}

} // namespace
