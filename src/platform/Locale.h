// The user's locale as the date, time and number texts need it: number parts
// (decimal point, thousands separator) and strftime patterns for the short
// date, the long date and the time without seconds.
#pragma once

#include <ctime>
#include <string>

struct SPlatformLocale {
    std::string name;            // locale name as newlocale takes it ("" = from the environment)
    bool hasNumberParts = false; // false: the local number formats fall back to the fixed ones
    std::string decimalPoint;    // e.g. "." or ","
    std::string thousandsSep;    // e.g. "," or "." or "" (no grouping)
    std::string shortDate;       // strftime pattern, e.g. "%m/%d/%y"
    std::string longDate;        // strftime pattern, e.g. "%A, %B %e, %Y"
    std::string timeOfDay;       // strftime pattern without seconds, e.g. "%I:%M %p"
};

// Reads a locale (newlocale/nl_langinfo_l). name "" takes LC_ALL/LC_* /LANG
// from the environment. A locale that cannot be made gives the "C" locale's
// values; false then.
bool PlatformReadLocale(const char* name, SPlatformLocale* out);

// strftime in the given locale's language (month and day names). Returns the
// length written (0 when the text does not fit).
size_t PlatformFormatTime(char* out, size_t size, const char* pattern, const std::tm* tm,
                          const SPlatformLocale& locale);
