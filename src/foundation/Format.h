// The system's own small formatter and the wildcard matcher.
//
// Format language: "%%", "%c" (int, low byte), "%d"/"%i" (int), "%x" (unsigned,
// eight upper-case hex digits), "%f" (double, up to six decimals, trimmed),
// "%s" (string), "%p" (string written as a parenthesised string token with
// escapes, the form the header token reader reads back: backslash, CR, LF and
// tab by letter, other control characters in octal, unbalanced parentheses
// escaped, so no text can end the token or the job early). Letters may be upper
// case. "%0N" before d or i pads a non-negative value with zeros to N (1..9)
// characters. Any other character after "%" is dropped with it and takes no
// argument.
//
// Every routine that writes into a caller's buffer takes the buffer's capacity
// in bytes, terminator included, and never writes past it: a text that does not
// fit is cut on a UTF-8 character boundary and still terminated.
#pragma once

#include <cstdarg>

// Returns the number of characters written, terminator not counted. A capacity
// below 1 writes nothing and returns 0.
int FormatString(char* buffer, int capacity, char const* format, ...);
int FormatStringV(char* buffer, int capacity, char const* format, va_list args);

// "name (n)", the name of a numbered copy; returns buffer.
char* MakeNumberedName(char* buffer, int capacity, char const* name, int n);

// Number of parentheses in the balanced group that starts at the "(" at text,
// or 0 when the text ends before the group closes.
int BalancedGroupLength(char const* text);

// True when the whole text matches the pattern: "*" any run (empty included),
// "?" exactly one character, every other byte itself. Without caseSensitive the
// ASCII letters match either case. Runs in O(text x pattern) at worst.
bool MatchWildcard(unsigned char const* text, unsigned char const* pattern, bool caseSensitive);
inline bool MatchWildcard(char const* text, char const* pattern, bool caseSensitive)
{
    return MatchWildcard(reinterpret_cast<unsigned char const*>(text),
        reinterpret_cast<unsigned char const*>(pattern), caseSensitive);
}
