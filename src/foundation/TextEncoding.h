// UTF-8 and UTF-16 conversions for catalog names and job names.
#pragma once

#include <cstdint>
#include <string>

// Appends the UTF-8 form of UTF-16 units; false on an unpaired surrogate.
bool UTF16ToUTF8(const uint16_t* units, int count, std::string* out);
// UTF-16 units of UTF-8 text (at most maxUnits); false on malformed UTF-8
// (overlong forms and surrogates included) or when the units do not fit.
bool UTF8ToUTF16(const char* text, uint16_t* units, int maxUnits, int* count);
// True when text is well-formed UTF-8.
bool IsValidUTF8(const char* text);
