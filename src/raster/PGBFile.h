// CPGBFile: writes and edits PGB page-buffer files.
//
// Two writers use it: the RIP input's page-buffer writer (a modified
// separation back into the RIP's folder) and the down-sample cache (every
// reduction level of a separation as a PGB file, whose header values are
// corrected in place once the level is finished). A writer creates the file
// for a band geometry, gives it a header made by editing a source header with
// lists of key edits, writes the bands in order (each compressed when that
// saves an eighth) and closes, which writes the band tables.
//
//     CPGBFile file;
//     file.Create(path, bands, version, highByteFirst, offsetsFirst, depth, packing, bandBytes);
//     file.EditHeaderText(&keys, source, 0, nullptr, 0, &length, nullptr, 0, nullptr); // measure
//     file.RewriteHeader(&keys, source, 0, buffer, length + 1, &length, nullptr, 0, nullptr);
//     file.WriteBandTables(true);
//     file.WriteBand(0, lines, bitsPerLine, lineCount); ...
//     file.Close(false);
//
// The band tables have 4-byte offsets exactly when a reader of the header
// the file carries expects them: a header without /PageHeaderVersion or with
// a version up to 10. Before a header is set, the version given to Create
// decides (1 to 10: 4-byte offsets; anything else, 0 included: 8-byte).
//
// Writes go through a 128 KiB buffer; tables and consecutive bands become
// large sequential writes. Everything runs on the caller's thread.
#pragma once

#include "foundation/FileIO.h"

#include <cstdint>

// Value types of header key edits (what ends the old value).
enum {
    kPGBBooleanKey = 2,
    kPGBIntegerKey = 3,
    kPGBRealKey = 4,
    kPGBStringKey = 5, // the new value text includes its parentheses
    kPGBArrayKey = 6   // "[" Parameter integers "]"
    // any other type removes nothing: the new text is inserted at the value
};
constexpr unsigned kPGBKeyOptional = 0x10;  // dropped when the header lacks the key
constexpr unsigned kPGBKeyAlternate = 0x20; // lacking the key, insert it after AltKey's value
constexpr unsigned kPGBKeyTypeMask = ~(kPGBKeyOptional | kPGBKeyAlternate);
constexpr int kPGBValueSize = 128;
constexpr int kPGBListSize = 32;

struct SPGBHeaderKey {
    unsigned Flags = 0;           // value type | kPGBKeyOptional | kPGBKeyAlternate
    int Parameter = 0;            // integers of an array value
    char const* Key = nullptr;    // with its slash: "/ImageWidth"
    char NewValue[kPGBValueSize] = {};
    int Position = -1;            // set when located: offset of the old value
    unsigned AltFlags = 0;        // value type of AltKey's value
    int AltParameter = 0;
    char const* Indent = nullptr; // written before an inserted key
    char const* AltKey = nullptr;
    int AltPosition = -1;         // set when located
};

// The edits of one header, or of one channel dictionary (list c applies to
// the dictionary whose /Channel is c). Editing locates, drops and sorts the
// entries in place.
struct SPGBHeaderKeyList {
    int Count = 0;
    unsigned Sorted = 0; // located and sorted by the last edit
    SPGBHeaderKey Keys[kPGBListSize];

    // Appends an entry; false when the list is full or the value does not
    // fit kPGBValueSize with its terminator.
    bool Add(unsigned flags, char const* key, char const* value, int parameter = 0);
    // Appends an optional entry that, lacking its key, is inserted on a new
    // line (indent, key, blank, value) after the value of altKey.
    bool AddAnchored(unsigned flags, char const* key, char const* value, char const* altKey, unsigned altFlags,
                     char const* indent, int parameter = 0, int altParameter = 0);
};

class CPGBFile : public CFileIO {
public:
    static constexpr int kBufferSize = 131072;
    static constexpr int kPathSize = 256; // 255 characters and the terminator

    CPGBFile() = default;
    // Closes an open file without writing the tables.
    ~CPGBFile();
    CPGBFile(CPGBFile const&) = delete;
    CPGBFile& operator=(CPGBFile const&) = delete;

    // Creates the file (and missing folders) and opens it for writing,
    // truncated; n band-table entries, every size 1 and offset 0; a
    // compression scratch of 7/8 of bandBytes. "File open error" when the file
    // cannot be created or opened (or the path exceeds 255 characters).
    bool Create(char const* path, int bandCount, int version, bool highByteFirst, bool offsetsFirst, int depth,
                int packingUnit, int64_t bandBytes);
    // As Create, on a new file the caller made and holds open as fd (its
    // name, path, is what Path gives): written through descriptors of that
    // file alone, never opened again by name, so that nothing another
    // process put at the name meanwhile is ever written; Reopen goes through
    // it too. fd stays the caller's. False, saying nothing, when the path
    // exceeds 255 characters or memory runs out.
    bool CreateHeld(int fd, char const* path, int bandCount, int version, bool highByteFirst, bool offsetsFirst,
                    int depth, int packingUnit, int64_t bandBytes);

    // Edits source (sourceLength 0: up to its terminator) into output
    // (capacity bytes, terminator included) and sets *outputLength; a null
    // output only measures. With colorants, the /Colorants block is replaced
    // first; then the list's keys, then each channel list in its dictionary.
    // False, the lists located but nothing else changed, when a required key
    // is missing, a channel number is not a list index, an old value cannot
    // be read, two edits overlap, or the result does not fit.
    static bool EditHeaderText(SPGBHeaderKeyList* list, char const* source, int sourceLength, char* output,
                               int capacity, int* outputLength, SPGBHeaderKeyList* channelLists, int channelCount,
                               char const* colorants);
    // Edits as above, keeps the result as the file's header and, when the
    // file is open, writes it at offset 0 (buffered). The tables follow at
    // its length.
    bool RewriteHeader(SPGBHeaderKeyList* list, char const* source, int sourceLength, char* output, int capacity,
                       int* outputLength, SPGBHeaderKeyList* channelLists, int channelCount, char const* colorants);
    // Edits the first `length` characters of source (lists only, no
    // colorants) into exactly `length` characters at output (room for length
    // + 1): a shorter result is padded with blanks, a longer one takes up the
    // blanks at its end. False when the edit fails or a character other than
    // a blank would have to go. What an edit in place writes.
    static bool FitHeaderText(SPGBHeaderKeyList* list, char const* source, int length, char* output,
                              SPGBHeaderKeyList* channelLists, int channelCount);

    // Both tables at the header length, in the file's order and byte order;
    // with flush the buffer goes to the file.
    bool WriteBandTables(bool flush);
    // Places and writes band `index`: bands go in index order from 0, each
    // starting where the one before ended (band 0 after the tables). lines
    // hold lineCount rows of bitsPerLine bits (whole words per row for
    // compression). Depth 1, packing 64 and the host's byte order exchange the
    // halves of every 64-bit unit of the caller's rows in place. An all-zero
    // band gets size 0 and no bytes. False for an index other than the next,
    // a band the size word cannot hold, or one ending past 4 GiB under 4-byte
    // offsets.
    bool WriteBand(int index, void* lines, int bitsPerLine, int lineCount);
    // When open: unless abandoned, writes the tables and flushes (false, the
    // file left open, when that fails); then closes. True when not open.
    bool Close(bool abandon);
    // Opens the stored path again for writing (not truncated) unless open;
    // a file made by CreateHeld through its own descriptor.
    bool Reopen();
    // Rewrites values of the stored header text at offset 0 without changing
    // its length: a shorter text is padded with blanks, a longer one takes up
    // the blanks before the end-of-header marker. False, nothing written,
    // when it cannot (or it would change the band-table width).
    bool UpdateHeaderInPlace(SPGBHeaderKeyList* list, SPGBHeaderKeyList* channelLists, int channelCount);

    // ---- State --------------------------------------------------------------
    char const* HeaderText() const { return m_HeaderText; }
    int HeaderLength() const { return m_HeaderLength; }
    int BandCount() const { return m_BandCount; }
    bool WideOffsets() const { return m_WideOffsets; }
    uint32_t StoredSize(int index) const;
    uint64_t StoredOffset(int index) const;
    char const* Path() const { return m_Path; }

private:
    bool WriteAt(int64_t position, void const* data, int64_t n);
    // The state and blocks of a new file of bandCount bands; false when memory runs out.
    bool Prepare(int bandCount, int version, bool highByteFirst, bool offsetsFirst, int depth, int packingUnit,
                 int64_t scratch);
    bool FlushBuffer();
    void FreeBlocks();
    // Table width for a header text (the version given to Create when the
    // text's version cannot be read).
    bool WideOffsetsFor(char const* text, int length) const;

    char* m_HeaderText = nullptr; // new[]
    int m_HeaderLength = 0;
    uint8_t* m_Buffer = nullptr;
    int64_t m_BufferPosition = 0;
    int m_BufferFill = 0;
    int m_Version = 0;
    bool m_HighByteFirst = false;
    bool m_OffsetsFirst = false;
    int m_Depth = 0;
    int m_PackingUnit = 0;
    int m_BandCount = 0;
    uint32_t* m_Sizes = nullptr;
    uint64_t* m_Offsets = nullptr;
    int m_ScratchSize = 0;
    uint8_t* m_Scratch = nullptr;
    bool m_WideOffsets = true;
    int m_NextBand = 0;
    char m_Path[kPathSize] = {};
    int m_Held = -1; // CreateHeld's file, for Reopen
};
