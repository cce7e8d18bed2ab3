// Token readers for the PostScript-like syntax of page-buffer headers and the
// section-and-key syntax of settings texts ("[section]" lines, then
// "key=value" lines, ";" comments).
//
// Each reader takes a cursor (a pointer into a zero-terminated text, passed by
// address), skips leading white space, stores that position in the cursor,
// reads one item and on success moves the cursor just past it. On failure the
// output is untouched and the cursor points at the item that failed (or
// further, where a reader says so).
//
// White space is blank, tab, CR and LF. Token delimiters are the end of the
// text, white space, "(", "/", "<", "[" and "]".
//
// The two string readers return their value in a static 256-byte buffer of
// their own that their next call overwrites; copy it before reading on.
#pragma once

char const* SkipWhitespace(char const* p);
bool IsTokenDelimiter(char const* p);
// At ";", the position of the CR, LF or end of text that ends the line.
char const* SkipComment(char const* p);

// "(" ... ")" with balanced inner parentheses and backslash escapes; at most
// 255 bytes.
bool ReadStringToken(char** cursor, char** value);
// "<" pairs of hexadecimal digits ">"; at most 255 bytes, terminated.
bool ReadHexStringToken(char** cursor, char** value);
// true or false followed by a delimiter; flag becomes 1 or 0.
bool ReadBooleanToken(char** cursor, char* flag);
// Optional "-", decimal digits (none reads as 0), then a delimiter. 32-bit
// arithmetic without an overflow test.
bool ReadIntegerToken(char** cursor, int* value);
// Optional "-", digits, optional fraction, optional exponent, then a delimiter.
bool ReadRealToken(char** cursor, double* value);
// "[" n integers "]"; missing trailing integers read as 0.
bool ReadIntegerArrayToken(char** cursor, int* values, int n);
// The next non-blank line into line (n bytes); false when it does not fit.
bool ReadTextLine(char** cursor, char* line, int n);
// Moves the cursor past the header of the section called name.
bool FindIniSection(unsigned char** cursor, char const* name);
// Moves the cursor past the "=" of key's line within the current section.
bool FindIniKey(unsigned char** cursor, char const* key);
