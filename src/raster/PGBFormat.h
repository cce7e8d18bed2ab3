// PGB page-buffer files: what the reader (CPGBPageBuffer), the writer and
// header editor (CPGBFile) and the synthetic header share, so that the three
// read and write one format.
//
// A PGB file is a text header in PostScript dictionary form, an end-of-header
// marker, a table of band sizes and a table of band offsets, then the bands.
// Header values are found by name token: a key matches only as a whole name
// (`/JobName` is not the start of `/JobNameUTF8`) and never inside a string
// literal (a job name "(x /ImageWidth 9)" is text, not a key); the first
// occurrence in the text wins.
#pragma once

#include <cstdint>

// The end-of-header marker: the comment line, an empty line and "pgbimage".
constexpr char kPGBEndMarker[] = "%%PGBEndHeader: *** DO NOT ALTER THIS COMMENT (OR ANYTHING BEYOND IT) ***\n\npgbimage\n";
constexpr int kPGBEndMarkerLength = 84;
constexpr char kPGBEndMarkerStart[] = "%%PGBEndHeader:";
// The marker of older files (with its leading blank).
constexpr char kPGBOldMarker[] = " pgbimage\n";
constexpr int kPGBOldMarkerLength = 10;

// The most channels a page may have: every channel costs a colour entry of
// some 20 KB before a band is read, so a corrupt count is refused up front.
constexpr int kPGBMostChannels = 1024;

// The header search: the first read, the growth of every later read, and
// how far into the file the marker may end.
constexpr int kPGBFirstHeaderRead = 8192;
constexpr int kPGBHeaderReadStep = 4096;
constexpr int kPGBHeaderReadLimit = 32768;

// Offset of the first occurrence of token in text[from, end): a name ("/Key")
// as a whole name token, or punctuation ("[", ">>") as those characters,
// outside string literals. from must not lie inside a string literal. -1 when
// there is none.
int FindPGBToken(char const* text, int from, int end, char const* token);
// The same for count tokens in one pass: offsets[i] for tokens[i], -1 where absent.
void FindPGBTokens(char const* text, int from, int end, char const* const* tokens, int count, int* offsets);

// An integer value: white space, an optional "-", at least one decimal digit,
// then a token delimiter (end of text, white space, "(", "/", "<", "[", "]").
// Read in 64 bits; more digits than that holds give the largest magnitude, so
// a range check refuses them. On success the cursor moves past the number.
bool ReadPGBInteger(char** cursor, int64_t* value);
// "[" count integers "]" (white space allowed between); values may be null.
bool ReadPGBIntegerArray(char** cursor, int64_t* values, int count);

// The header version a reader takes from a header text: 0 when it has no
// /PageHeaderVersion, -1 when its value is unreadable or not a positive int.
int PGBHeaderVersion(char const* text, int length);
// Band tables of a header of this version (as a reader takes it) have 8-byte
// offsets; versions up to 10, and headers without a version, 4-byte ones.
inline bool PGBWideOffsets(int version) { return version > 10; }
// Bytes of both band tables for n entries.
inline int64_t PGBTableBytes(int64_t n, bool wide) { return n * (wide ? 12 : 8); }

// Whether a band of `bytes` stored bytes that starts at `offset` can be
// described by a band table: the size word holds 31 bits (bit 0 is the
// compressed flag) and, with 4-byte offsets, the band must end within 4 GiB
// so that every later band's start fits the table too.
bool PGBBandFits(uint64_t offset, uint64_t bytes, bool wideOffsets);

// Table words: 4 bytes in the file's byte order. An 8-byte offset is two
// such words, the low-order word first.
uint32_t LoadPGBWord(uint8_t const* p, bool highByteFirst);
void StorePGBWord(uint8_t* p, uint32_t value, bool highByteFirst);
uint64_t LoadPGBOffset(uint8_t const* p, bool highByteFirst);
void StorePGBOffset(uint8_t* p, uint64_t value, bool highByteFirst);

// Exchanges the two 32-bit halves of each 64-bit unit of 1-bit rows: pairs of
// words, a last odd word left alone. PGB files of packing unit 64 in the
// host's byte order store their units this way.
void ExchangePGBUnitHalves(uint32_t* words, int64_t wordCount);

// Offset of the first occurrence of the m bytes of needle in the n bytes of
// haystack (zero bytes included), or -1.
int64_t FindPGBBytes(char const* haystack, int64_t n, char const* needle, int m);

// A text that grows as it is written (new[] blocks, so that Release hands
// over a block a page buffer can own as its header text). Every append
// reports whether memory was had; after a failure the text stays failed.
class CPGBText {
public:
    CPGBText() = default;
    ~CPGBText();
    CPGBText(CPGBText const&) = delete;
    CPGBText& operator=(CPGBText const&) = delete;

    bool Append(char const* text, int64_t n);
    bool Append(char const* text);
    // text followed by a line feed.
    bool AppendLine(char const* text);
    // prefix, the value in decimal, a line feed.
    bool AppendNumberLine(char const* prefix, int64_t value);
    // prefix, value as a parenthesised string with escapes, a line feed.
    bool AppendStringLine(char const* prefix, char const* value);
    // prefix, value as the system's formatter writes reals, a line feed.
    bool AppendRealLine(char const* prefix, double value);

    bool Failed() const { return m_Failed; }
    int64_t Length() const { return m_Length; }
    char const* Text() const { return m_Text != nullptr ? m_Text : ""; }
    // The zero-terminated text as a new[] block now owned by the caller
    // (null after a failure); the builder is empty afterwards.
    char* Release();

private:
    bool Reserve(int64_t more);

    char* m_Text = nullptr;
    int64_t m_Length = 0;
    int64_t m_Capacity = 0;
    bool m_Failed = false;
};
