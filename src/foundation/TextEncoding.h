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
// The same for n bytes (zero bytes included).
bool IsValidUTF8(const char* text, size_t n);

// One character of the n bytes at text: its code point, and its length in
// bytes as the result; 0 when the bytes there are no well-formed UTF-8 (or
// n is 0).
int DecodeUTF8(const char* text, size_t n, uint32_t* cp);
// Appends the UTF-8 form of a code point (U+0001 to U+10FFFF, surrogates
// excluded; others append nothing).
void AppendUTF8(uint32_t cp, std::string* out);

// The character a byte stands for in Mac Roman, the script of the classic
// Mac OS and of the old settings records (0x00 to 0x7F are ASCII).
uint32_t MacRomanCharacter(unsigned char c);
// Appends the UTF-8 form of n bytes of Mac Roman or ISO-8859-1 text.
void MacRomanToUTF8(const char* text, size_t n, std::string* out);
void Latin1ToUTF8(const char* text, size_t n, std::string* out);
