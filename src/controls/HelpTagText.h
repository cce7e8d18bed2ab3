// The texts of help tags: the three tables of the controls' tags and the tag
// of a job-name filter pattern. Every text is translated before it is given.
#pragma once

#include <string>

// Tables of HelpTagText.
constexpr int kHelpTableByPaneID = 0;       // number fields and colour swatches, by pane ID
constexpr int kHelpTableByGraphic = 1;      // tool, view and palette buttons, by graphic number
constexpr int kHelpTableByValueMessage = 2; // buttons, by the command they send

// The translated text of key in the table, or null when the table (or a table
// number other than 0, 1 and 2) has none. The text stays valid until the
// translations are freed.
char const* HelpTagText(int key, int table);

// True when the platform can show tags (always with Qt's tooltips; a test's
// fake may say otherwise).
bool HelpTagsAvailable();

// The paper-colour style icons, 610 to 617.
bool IsPaperColorStyleID(int id);

// The tag of a job-name filter pattern for the character under the mouse at
// byte offset hit: the label of the nearest pattern element at or before it
// ("%" with an optional count and a code letter, or one of * ? [ ]) when the
// element spans that character, with its count ("Job Number (3 digits)").
// Empty when there is no such element or its code letter is unknown.
std::string PatternHelpTagText(std::string const& text, int hit);
