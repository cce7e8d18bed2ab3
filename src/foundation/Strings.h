// Zero-terminated 8-bit strings and number texts.
//
// Host text is UTF-8. Comparisons work on signed bytes, so every byte of a
// multi-byte character (0x80 and up) ranks below every ASCII character and never
// equals one: searches for ':' or '.' stay bytewise and safe. Case folding maps
// the ASCII letters only. Where text is cut to a fixed size, the cut falls on a
// character boundary (see CopyStringField).
//
// Unless an operation takes a count, the caller's buffer must be large enough
// for the result. Number texts never need more than kNumberTextSize bytes.
#pragma once

// Enough for any text of the number formatters below, terminator included.
constexpr int kNumberTextSize = 32;

int StringLength(char const* s);
void CopyString(char* dst, char const* src);
// Copies at most n bytes of src, terminator included. When n bytes go before
// the terminator, dst is left unterminated. A cut that would split a UTF-8
// character stops before it and zero-fills the rest of the n bytes instead.
void CopyStringN(char* dst, char const* src, int n);
void AppendString(char* dst, char const* src);
// Appends at most n bytes of src (fewer when the n-th would split a character)
// and terminates the result.
void AppendStringN(char* dst, char const* src, int n);
// Copies src followed by a line feed; returns the length of the result.
int CopyLine(char* dst, char const* src);

// New blocks owned by the caller, given back with FreeString. DuplicateString
// warns "Memory exhaustion error" when memory runs out; all three return null
// then.
char* DuplicateString(char const* s);
// At most n bytes of s (cut on a character boundary), always terminated at or
// before byte n of an n + 1 byte block.
char* DuplicateStringN(char const* s, int n);
char* NewStringBuffer(int n);
void FreeString(char* s);

void ClearString(char* s, int n);
// n - 1 copies of c, then a terminator at position n - 1.
void FillString(char* s, int n, char c);
void LowerCaseString(unsigned char* s);
void UpperCaseString(unsigned char* s);
inline void LowerCaseString(char* s) { LowerCaseString(reinterpret_cast<unsigned char*>(s)); }
inline void UpperCaseString(char* s) { UpperCaseString(reinterpret_cast<unsigned char*>(s)); }

// -1, 0 or 1, comparing signed bytes; with fold, a-z compare as A-Z. The end of
// a string ranks after every character ("abc" > "abcd"). n > 0 compares at most
// the first n bytes; n <= 0 means no limit.
int CompareStrings(char const* a, char const* b, bool fold = false, int n = 0);
// Offset just past the first occurrence of pattern in text, or -1 (also for an
// empty text or pattern).
int FindText(char const* text, char const* pattern, bool fold = false);
// Replaces or adds the extension (ext includes its point) of the last element
// of an HFS path. With keep, the old extension stays in the name without its
// point ("Job.TIF" -> "JobTIF.PGB").
void ChangeExtension(char* path, char const* ext, bool keep = false);

// Copies src into a field of fieldSize bytes: at most fieldSize - 1 bytes, cut on
// a UTF-8 character boundary, always terminated. Returns the bytes copied.
// fieldSize < 1 writes nothing and returns 0.
int CopyStringField(char* dst, char const* src, int fieldSize);
// The longest prefix of s, at most maxBytes long, that does not end inside a
// UTF-8 character (bytes that are not valid UTF-8 are cut as single bytes).
int CharacterBoundaryLength(char const* s, int maxBytes);

// Number texts.
void FormatInteger(char* dst, int value);
void FormatInteger64(char* dst, long long value);
void FormatUnsigned64(char* dst, unsigned long long value);
// Exactly eight upper-case hexadecimal digits.
void FormatHex(char* dst, unsigned value);
// N decimals, rounded half away from zero in double arithmetic; a result that
// rounds to zero has no sign. Values beyond the 64-bit range are clamped to it.
void FormatDecimal1(char* dst, double x);
void FormatDecimal2(char* dst, double x);
void FormatDecimal3(char* dst, double x);
void FormatDecimal4(char* dst, double x);
// With trim, trailing zeros and then a bare point go ("2.500000" -> "2.5",
// "3.000000" -> "3"); zero stays "0.0".
void FormatDecimal6(char* dst, double x, bool trim);
// 0, 1 or 2 decimals as the value needs.
void FormatNumber(char* dst, double x);

// Value of a hexadecimal digit of either case, or -1 (also for the terminator).
int HexDigitValue(char c);
// Exactly five (eight) hexadecimal digits of either case at s; false, with v
// untouched, when any of them is not a hexadecimal digit.
bool ParseHex5(char const* s, int* v);
bool ParseHex8(char const* s, unsigned* v);
// The eight-digit form under the name the page-buffer code knows it by.
inline bool ParseHex(char const* s, unsigned* v) { return ParseHex8(s, v); }

// Escaped 16-bit characters of job names from RIP connections: 0x7F followed by
// three 6-bit digits of "-0-9A-Z_a-z".
bool HasEscapedCharacters(char const* s);
// One code unit per plain byte or escape, then a 0, into units (room for 256).
// False, with units untouched, on a malformed text or more than 255 units.
bool DecodeEscapedCharacters(char const* s, short* units);
