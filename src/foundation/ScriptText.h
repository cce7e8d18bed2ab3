// Job names in the character sets of the classic script codes.
//
// A RIP writes job names three ways: plain bytes in the character set of the
// operator's script, UTF-8, or 7-bit ASCII with escaped Unicode characters
// (DEL, then three characters of the 64-character alphabet
// "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz", 6 bits
// each, most significant first: one code point of up to 18 bits). An input
// names its script by a code; the character set behind it decides which
// names convert. Host text is UTF-8, so every conversion here ends in UTF-8:
// a name converts when each of its characters exists in the script's
// character set, and comes out as those characters written in UTF-8.
//
// Script codes with a character set: 0 Roman (MACINTOSH), 1 Japanese (CP932),
// 2 traditional Chinese (BIG5), 3 Korean (EUC-KR), 7 Cyrillic (MAC-CYRILLIC),
// 25 simplified Chinese (GB2312), 29 Central European (MAC-CENTRALEUROPE).
// Every other code converts nothing.
#pragma once

#include <string>

// The iconv name of a script code's character set; null for a code without one.
char const* ScriptCharacterSet(int script);

// True for 7-bit text holding at least one escape, every DEL starting one.
bool IsEscapedUnicodeName(char const* text);

// Decodes an escaped name and converts it through the script's character set
// into *out. False (out untouched) for a script without a character set, a
// malformed escape, a code point of 0 or a surrogate, or a character the set
// does not have.
bool EscapedNameToText(char const* text, int script, std::string* out);

// The same for UTF-8 text; false also for text that is not well-formed UTF-8.
bool UTF8ToText(char const* text, int script, std::string* out);

// Plain bytes taken as text of the script's character set, written as UTF-8
// into *out. False (out untouched) for a script without a character set or
// bytes that are not text of that set.
bool ScriptTextToUTF8(char const* text, int script, std::string* out);

// Host text (UTF-8) written back in the script's character set, as the RIP
// reads plain job names: 7-bit text as it is, whatever the script. False (out
// untouched) for text that is not well-formed UTF-8, a script without a
// character set, or a character the set does not have.
bool UTF8ToScriptText(char const* text, int script, std::string* out);
