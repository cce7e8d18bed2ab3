// Local number formats: six patterns written in U.S. notation, shown with the
// locale's decimal point and thousands separator.
//
//   1 "###,##0"       integers          4 "###,##0.00"    two decimals
//   2 "#,###,##0"     larger integers   5 "###,##0.000"   three decimals
//   3 "###,##0.0"     one decimal       6 "###,##0.0000"  four decimals
//
// The patterns are prepared once, from the user's locale, on first use. When
// the locale offers no number parts, every local format falls back to the
// fixed texts (point, no grouping).
#pragma once

struct SPlatformLocale;

// Results of reading a number with a pattern.
enum {
    kFormatOK = 0,
    kFormatBestGuess = 1,
    kFormatSpuriousChars = 3,
    kFormatExtraDecimal = 5,
    kFormatOverflow = 8,
    kFormatNotANumber = 9,
    kFormatBadPartsTable = 10,
    kFormatExtraSeparator = 12,
    kFormatEmpty = 13
};

void FormatLocalInteger(char* out, int value);
void FormatLocalDecimal1(char* out, double value);
void FormatLocalDecimal2(char* out, double value);
void FormatLocalDecimal3(char* out, double value);
void FormatLocalDecimal4(char* out, double value);
void FormatLocalNumber(char* out, double value);

// True when the text was read; false leaves value unchanged.
bool ParseLocalInteger(char* text, int* value);
bool ParseLocalDecimal1(char* text, double* value);
bool ParseLocalDecimal2(char* text, double* value);
bool ParseLocalDecimal2Lenient(char* text, double* value);

// Prepares the six patterns again from a given locale (null: the user's
// locale). Used at start-up and by tests that inject a locale.
void PrepareLocalNumberFormats(const SPlatformLocale* locale);
