// Dates, times, local number formats and text encodings.
//
// Dates are seconds since 1904-01-01 00:00 UTC in 64 bits (a 32-bit count
// wraps in February 2040); texts show local time by the TZ rules in force.
#pragma once

#include "foundation/NumberFormat.h"

// UTC seconds of a local date and time (seconds 0); all five 0: now.
unsigned long long DateToUTCSeconds(int year, int month, int day, int hour, int minute);

// Test hook: "now" answers these UTC seconds (since 1904) until set back to 0,
// which returns to the system clock. Only the all-zero form is affected.
void SetUTCNowForTesting(unsigned long long seconds);

// out = time of day (no seconds), ", ", date (short or long form) of the UTC
// seconds in local time, in the locale's formats. out holds 256 bytes.
void FormatDateTime(char* out, unsigned long long seconds, int unused, bool shortDate);

// Prepares the date and time formats again from a given locale (null: the
// user's locale); they are prepared from the user's locale on first use.
void PrepareLocalDateFormats(const SPlatformLocale* locale);

// Today's local date as YYYYMMDD and the local time of day as HHMMSS.
void FormatDateStamp(char* out);
void FormatTimeStamp(char* out);

// Minutes east of GMT of the local time zone now, rounded.
int GetGMTOffsetMinutes();

// Runs a command in a folder (a POSIX path; null or "" keeps the working
// directory). The command text is split into words (quotes as a shell would,
// but no expansion, redirection or pipes) and the program run directly; the
// folder is entered by the child only. False when the folder cannot be
// entered, the program cannot be run or it exits with 127.
bool RunShellCommand(char const* command, char const* folder);
// The same with an argument vector (null-terminated).
bool RunShellCommand(char const* const* argv, char const* folder);

// Text encodings. The host script is UTF-8, so "script" texts are UTF-8 and
// the font family argument selects nothing. out holds 256 bytes; text is cut
// on a character boundary to 255 bytes. False for malformed input.
bool EscapedTextToScript(char const* escaped, char* out, int fontFamily);
bool UTF8ToScript(char const* text, char* out, int fontFamily);
