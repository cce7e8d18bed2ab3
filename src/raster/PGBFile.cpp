/*
 * Edits the text header of a PGB file and writes the file itself as header, two band tables and
 * band data. An edit locates the keys of its lists in the source, sorts them by position and
 * copies the text across in one forward pass, replacing or inserting values on the way. Writing
 * expects Create or CreateHeld first, then RewriteHeader, then WriteBand for the bands in
 * ascending order, then Close, which puts the final tables in place. After that, Reopen and
 * UpdateHeaderInPlace can change header values without moving anything that follows them. File
 * output goes through one buffer, which gathers adjoining writes and is flushed when the position
 * jumps.
 */
#include "raster/PGBFile.h"

#include "foundation/ByteOrder.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/Strings.h"
#include "foundation/Tokens.h"
#include "foundation/Translate.h"
#include "foundation/codecs/PGBCodec.h"
#include "raster/PGBFormat.h"

#include <climits>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <memory>
#include <new>

// ---- Edit lists ------------------------------------------------------------------------------

bool SPGBHeaderKeyList::Add(unsigned flags, char const* key, char const* value, int parameter)
{
    // A value needs room for its terminator, so one of kPGBValueSize characters is already
    // refused; nothing is cut short.
    if (Count < 0 || Count >= kPGBListSize || key == nullptr || value == nullptr ||
        StringLength(value) >= kPGBValueSize)
        return false;
    SPGBHeaderKey& e = Keys[Count];
    // Clears whatever an earlier use of the slot left behind, above all the alternate key, which
    // only AddAnchored fills in.
    e = SPGBHeaderKey();
    e.Flags = flags;
    e.Parameter = parameter;
    // Only the pointer is kept, so the key's text must live as long as the list is in use; the
    // same goes for AltKey and Indent.
    e.Key = key;
    CopyStringField(e.NewValue, value, kPGBValueSize);
    ++Count;
    return true;
}

// Makes an entry that replaces the value of key where the header has it, and otherwise inserts key
// and value on a new line after the value of altKey. With neither key present the entry is dropped
// without an error.
bool SPGBHeaderKeyList::AddAnchored(unsigned flags, char const* key, char const* value, char const* altKey,
                                    unsigned altFlags, char const* indent, int parameter, int altParameter)
{
    if (!Add(flags | kPGBKeyOptional | kPGBKeyAlternate, key, value, parameter))
        return false;
    // Add has reset and counted the slot, so the alternate fields can be set only now.
    SPGBHeaderKey& e = Keys[Count - 1];
    e.AltKey = altKey;
    e.AltFlags = altFlags;
    e.AltParameter = altParameter;
    e.Indent = indent;
    return true;
}

// ---- Header editing ------------------------------------------------------------------------

namespace {

// Output of an edit: into a caller's buffer of known capacity, or only counted.
class CEditSink {
public:
    CEditSink(char* out, int capacity) : m_Out(out), m_Capacity(capacity) {}
    void Put(char const* text, int64_t n)
    {
        if (n <= 0)
            return;
        // The strict comparison keeps one byte for the terminator. A piece that does not fit is
        // still counted, so no later piece is copied either and Finish fails: with capacity 10 and
        // 6 bytes held, 4 more are skipped and the length becomes 10.
        if (m_Out != nullptr && m_Length + n < m_Capacity)
            std::memcpy(m_Out + m_Length, text, size_t(n));
        m_Length += n;
    }
    void Put(char const* text) { Put(text, StringLength(text)); }
    // Terminates the text; false when it did not fit.
    bool Finish()
    {
        // The length is handed out as an int, and callers allocate one byte more than it.
        if (m_Length > INT_MAX - 1)
            return false;
        if (m_Out == nullptr)
            return true;
        if (m_Length >= m_Capacity)
            return false;
        m_Out[m_Length] = 0;
        return true;
    }
    int64_t Length() const { return m_Length; }

private:
    char* m_Out;
    int64_t m_Capacity;
    int64_t m_Length = 0;
};

char const* SkipBlanks(char const* p) { return SkipWhitespace(p); }

// The end of the value of the given type at text + at; -1 when it cannot be read.
int ValueEnd(char const* text, int at, unsigned type, int parameter)
{
    // The readers move p past the value. What they read is thrown away, since an edit only needs
    // to know where the old value stops.
    char* p = const_cast<char*>(text) + at;
    char flag = 0;
    int64_t integer = 0;
    double real = 0.0;
    char* string = nullptr;
    bool ok = true;
    switch (type) {
    case kPGBBooleanKey: ok = ReadBooleanToken(&p, &flag); break;
    case kPGBIntegerKey: ok = ReadPGBInteger(&p, &integer); break;
    case kPGBRealKey: ok = ReadRealToken(&p, &real); break;
    case kPGBStringKey: ok = ReadStringToken(&p, &string); break;
    case kPGBArrayKey: ok = parameter >= 0 && ReadPGBIntegerArray(&p, nullptr, parameter); break;
    // With any other type the old value counts as empty, so the new text goes in front of what
    // stands there and replaces nothing.
    default: return at;
    }
    return ok ? int(p - text) : -1;
}

bool ValueTerminated(SPGBHeaderKey const& e)
{
    // Entries may be filled in without Add, so the terminator is looked for inside the field
    // before the value is written out as a string.
    return std::memchr(e.NewValue, 0, kPGBValueSize) != nullptr;
}

// Finds every entry's key in text[from, end) (or, lacking it, its alternate
// key); drops optional entries found neither way. False when a required one
// is missing.
bool LocateHeaderKeys(SPGBHeaderKeyList* list, char const* text, int from, int end)
{
    if (list->Count < 0 || list->Count > kPGBListSize)
        return false;
    int i = 0;
    while (i < list->Count) {
        SPGBHeaderKey& e = list->Keys[i];
        // Positions hold for one text only and are worked out anew on each call; FitHeaderText
        // relies on this when it runs the same lists twice.
        e.Position = e.AltPosition = -1;
        if (e.Key == nullptr || !ValueTerminated(e))
            return false;
        int at = FindPGBToken(text, from, end, e.Key);
        if (at >= 0) {
            // The position is that of the value, not of the key, so the key and the blanks behind
            // it are copied unchanged.
            e.Position = int(SkipBlanks(text + at + StringLength(e.Key)) - text);
        } else if ((e.Flags & kPGBKeyAlternate) != 0 && e.AltKey != nullptr) {
            at = FindPGBToken(text, from, end, e.AltKey);
            if (at >= 0)
                e.AltPosition = int(SkipBlanks(text + at + StringLength(e.AltKey)) - text);
        }
        if (e.Position < 0 && e.AltPosition < 0) {
            if ((e.Flags & kPGBKeyOptional) == 0)
                return false;
            // The last entry fills the gap, and i stays put so that the moved entry is looked up
            // next. This shortens the caller's own list and can change its order.
            list->Keys[i] = list->Keys[list->Count - 1];
            --list->Count;
            continue;
        }
        ++i;
    }
    return true;
}

int EditPosition(SPGBHeaderKey const& e) { return e.Position >= 0 ? e.Position : e.AltPosition; }

// Ascending by position; equal positions keep their order.
void SortHeaderKeys(SPGBHeaderKeyList* list)
{
    for (int i = 1; i < list->Count; ++i) {
        SPGBHeaderKey e = list->Keys[i];
        int j = i;
        // Equal positions arise when several entries share an anchor; the strict comparison keeps
        // them in list order, which is the order of the inserted lines.
        while (j > 0 && EditPosition(list->Keys[j - 1]) > EditPosition(e)) {
            list->Keys[j] = list->Keys[j - 1];
            --j;
        }
        list->Keys[j] = e;
    }
    list->Sorted = 1;
}

// Writes one located entry; *cursor is how far the source has been copied.
bool ApplyHeaderKey(SPGBHeaderKey const& e, char const* text, int* cursor, CEditSink& out)
{
    if (e.Position >= 0) {
        // The cursor only moves forward. In "/A 12 /B 3" the value of /A is at 3; if it ends at 5,
        // the copy runs up to 3, the new value follows and the cursor goes to 5.
        if (e.Position < *cursor)
            return false; // overlaps an earlier edit
        int end = ValueEnd(text, e.Position, e.Flags & kPGBKeyTypeMask, e.Parameter);
        if (end < 0)
            return false;
        out.Put(text + *cursor, e.Position - *cursor);
        *cursor = end;
        out.Put(e.NewValue);
        return true;
    }
    // It is the anchor's value that has to be skipped here, so its own type and parameter apply,
    // not those of the new key.
    int end = ValueEnd(text, e.AltPosition, e.AltFlags & kPGBKeyTypeMask, e.AltParameter);
    if (end < 0)
        return false;
    // The first insertion copies the source through the anchor's value. A second one at the same
    // anchor finds the cursor already at that end and simply adds its line below the first.
    if (e.AltPosition >= *cursor) {
        out.Put(text + *cursor, end - *cursor);
        *cursor = end;
    } else if (end != *cursor) {
        return false; // inside an earlier edit, not after the same anchor
    }
    out.Put("\n", 1);
    out.Put(e.Indent != nullptr ? e.Indent : "");
    out.Put(e.Key);
    out.Put(" ", 1);
    out.Put(e.NewValue);
    return true;
}

// Where the /Colorants block to replace ends, -1 when it cannot be told.
int ColorantsEnd(char const* text, int length, int start)
{
    // The text from /PaperType on is kept, so the block can end right there. Without that key, the
    // last ">>" before the end marker has to show where the block stops.
    int paper = FindPGBToken(text, start, length, "/PaperType");
    if (paper >= 0)
        return paper;
    int64_t marker = FindPGBBytes(text, length, kPGBEndMarkerStart, sizeof kPGBEndMarkerStart - 1);
    int q = int(marker < 0 ? length : marker) - 1;
    while (q >= 0 && text[q] != '>')
        --q;
    // Testing q < 1 first keeps text[q - 1] inside the text. After -1 the caller leaves the old
    // block as it is.
    if (q < 1 || text[q - 1] != '>')
        return -1;
    int end = q - 2; // one character before the dictionary's closing ">>"
    return end >= start ? end : -1;
}

} // namespace

bool CPGBFile::EditHeaderText(SPGBHeaderKeyList* list, char const* source, int sourceLength, char* output,
                              int capacity, int* outputLength, SPGBHeaderKeyList* channelLists, int channelCount,
                              char const* colorants)
{
    // A null output asks for the length alone, and capacity is then ignored; a real buffer must at
    // least hold the terminator.
    if (source == nullptr || sourceLength < 0 || channelCount < 0 || (channelCount > 0 && channelLists == nullptr) ||
        (output != nullptr && capacity < 1))
        return false;
    // A length of 0 means the source runs to its terminator.
    int length = sourceLength == 0 ? StringLength(source) : sourceLength;
    // The source as a text of its own: values are read up to its end, never past it.
    CPGBText merged;
    int start = colorants != nullptr ? FindPGBToken(source, 0, length, "/Colorants") : -1;
    int end = start > 0 ? ColorantsEnd(source, length, start) : -1;
    if (start > 0 && end >= start) {
        merged.Append(source, start);
        merged.Append(colorants);
        merged.Append(source + end, length - end);
    } else {
        merged.Append(source, length);
    }
    if (merged.Failed())
        return false;
    char const* text = merged.Text();
    length = int(merged.Length());

    SPGBHeaderKeyList empty;
    // A null list means no edits outside the channels; the steps below then work on an empty one.
    if (list == nullptr)
        list = &empty;
    if (!LocateHeaderKeys(list, text, 0, length))
        return false;
    SortHeaderKeys(list);

    if (channelCount > 0) {
        // Sorted doubles as the mark of a channel met in this text. Lists left at 0 hold no valid
        // positions and are kept out of the merge below.
        for (int c = 0; c < channelCount; ++c)
            channelLists[c].Sorted = 0;
        int at = FindPGBToken(text, 0, length, "/Colorants");
        for (int round = 0; at >= 0 && round < channelCount; ++round) {
            int found = FindPGBToken(text, at, length, "/Channel");
            if (found < 0)
                break;
            // Skips the 8 characters of "/Channel" to reach the number. That number picks the
            // list, so the dictionaries may come in any order, but one outside 0..channelCount - 1
            // fails the whole edit.
            char* p = const_cast<char*>(text) + found + 8;
            int64_t c = 0;
            if (!ReadPGBInteger(&p, &c) || c < 0 || c >= channelCount)
                return false;
            at = int(p - text);
            // A channel's keys lie in its own dictionary, before the next /Channel.
            int next = FindPGBToken(text, at, length, "/Channel");
            SPGBHeaderKeyList* channel = &channelLists[c];
            // Stopping at the next /Channel keeps a key this channel lacks from being matched in
            // its neighbour's dictionary.
            if (!LocateHeaderKeys(channel, text, found, next < 0 ? length : next))
                return false;
            SortHeaderKeys(channel);
        }
    }

    // Every located entry in text order (the main list first, then the
    // channels in channel order, where positions are equal).
    int64_t total = list->Count;
    for (int c = 0; c < channelCount; ++c)
        if (channelLists[c].Sorted != 0)
            total += channelLists[c].Count;
    // The array holds pointers into the lists, so their entries must stay where they are from here
    // on.
    std::unique_ptr<SPGBHeaderKey const*[]> order(new (std::nothrow) SPGBHeaderKey const*[size_t(total) + 1]);
    if (order == nullptr)
        return false;
    int n = 0;
    for (int i = 0; i < list->Count; ++i)
        order[n++] = &list->Keys[i];
    for (int c = 0; c < channelCount; ++c)
        if (channelLists[c].Sorted != 0)
            for (int i = 0; i < channelLists[c].Count; ++i)
                order[n++] = &channelLists[c].Keys[i];
    // The lists are sorted one by one, but their positions may interleave, and ApplyHeaderKey
    // needs a single ascending run across them all.
    for (int i = 1; i < n; ++i) {
        SPGBHeaderKey const* e = order[i];
        int j = i;
        while (j > 0 && EditPosition(*order[j - 1]) > EditPosition(*e)) {
            order[j] = order[j - 1];
            --j;
        }
        order[j] = e;
    }

    CEditSink out(output, capacity);
    int cursor = 0;
    for (int i = 0; i < n; ++i)
        if (!ApplyHeaderKey(*order[i], text, &cursor, out))
            return false;
    // Copies what follows the last edit; with no entries at all this is the whole text.
    out.Put(text + cursor, length - cursor);
    if (!out.Finish())
        return false;
    // Set on success only, and without the terminator. After a failure the output buffer may
    // already hold part of the text.
    if (outputLength != nullptr)
        *outputLength = int(out.Length());
    return true;
}

// ---- The file ----------------------------------------------------------------------------------

CPGBFile::~CPGBFile()
{
    // This is the base class's Close, so buffered bytes and the final tables are not written here.
    // A finished file needs Close(false) before destruction.
    if (FileIsOpen())
        CFileIO::Close();
    if (m_Held >= 0)
        ::close(m_Held);
    FreeBlocks();
    delete[] m_HeaderText;
}

void CPGBFile::FreeBlocks()
{
    FreeMemory(m_Buffer);
    FreeMemory(m_Sizes);
    FreeMemory(m_Offsets);
    FreeMemory(m_Scratch);
    m_Buffer = m_Scratch = nullptr;
    m_Sizes = nullptr;
    m_Offsets = nullptr;
    // With a count of 0, StoredSize and StoredOffset answer 0 instead of reading the freed tables.
    m_BandCount = 0;
    m_ScratchSize = 0;
}

uint32_t CPGBFile::StoredSize(int index) const
{
    // The table entry as it is: bit 0 marks a compressed band, the other bits are its byte count,
    // and a band not yet written gives 1.
    return index >= 0 && index < m_BandCount ? m_Sizes[index] : 0;
}

uint64_t CPGBFile::StoredOffset(int index) const
{
    return index >= 0 && index < m_BandCount ? m_Offsets[index] : 0;
}

bool CPGBFile::WideOffsetsFor(char const* text, int length) const
{
    // The version in the header text decides; the one given at creation serves only when the text
    // yields none.
    int version = PGBHeaderVersion(text, length);
    if (version < 0)
        version = m_Version;
    return PGBWideOffsets(version);
}

bool CPGBFile::Create(char const* path, int bandCount, int version, bool highByteFirst, bool offsetsFirst, int depth,
                      int packingUnit, int64_t bandBytes)
{
    if (FileIsOpen() || path == nullptr || bandCount <= 0 || bandBytes < 0)
        return false;
    // Scratch space for 7/8 of a band is enough, as a band that does not shrink that far is stored
    // raw: 8000 bytes need 7000.
    int64_t scratch = bandBytes * 7 / 8;
    // The offset table takes 8 bytes a band and must fit an unsigned allocation size together with
    // the memory header, so the product is formed in 64 bits.
    if (int64_t(bandCount) * 8 > int64_t(UINT_MAX - kMemoryHeaderSize) || scratch > INT_MAX - 1)
        return false;
    // A path cut to fit would name another file.
    if (StringLength(path) >= kPathSize)
        return CWarningDialog::DisplayWarning(TranslateMessage("File open error"));
    CopyStringField(m_Path, path, kPathSize);
    if (m_Held >= 0)
        ::close(m_Held);
    m_Held = -1;
    if (!CreateEmptyFile(m_Path) || !Open(m_Path, kFileWrite | kFileTruncate)) {
        if (FileIsOpen())
            CFileIO::Close();
        return CWarningDialog::DisplayWarning(TranslateMessage("File open error"));
    }
    return Prepare(bandCount, version, highByteFirst, offsetsFirst, depth, packingUnit, scratch);
}

bool CPGBFile::CreateHeld(int fd, char const* path, int bandCount, int version, bool highByteFirst,
                          bool offsetsFirst, int depth, int packingUnit, int64_t bandBytes)
{
    if (FileIsOpen() || fd < 0 || path == nullptr || bandCount <= 0 || bandBytes < 0)
        return false;
    int64_t scratch = bandBytes * 7 / 8;
    if (int64_t(bandCount) * 8 > int64_t(UINT_MAX - kMemoryHeaderSize) || scratch > INT_MAX - 1 ||
        StringLength(path) >= kPathSize)
        return false;
    // The path is not opened here, but Reopen refuses an empty one.
    CopyStringField(m_Path, path, kPathSize);
    if (m_Held >= 0)
        ::close(m_Held);
    // The caller keeps its own descriptor. This duplicate belongs to the object and outlives
    // Close, so that Reopen can work from it.
    m_Held = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (m_Held < 0)
        return false;
    // A second duplicate serves as the open file, since closing that one must leave m_Held usable.
    mRefNum = fcntl(m_Held, F_DUPFD_CLOEXEC, 0);
    mPosition = 0;
    mErrorClass = 0;
    if (mRefNum < 0)
        return false;
    return Prepare(bandCount, version, highByteFirst, offsetsFirst, depth, packingUnit, scratch);
}

bool CPGBFile::Prepare(int bandCount, int version, bool highByteFirst, bool offsetsFirst, int depth,
                       int packingUnit, int64_t scratch)
{
    FreeBlocks();
    delete[] m_HeaderText;
    m_HeaderText = nullptr;
    m_HeaderLength = 0;
    m_BufferPosition = 0;
    m_BufferFill = 0;
    m_NextBand = 0;
    m_Version = version;
    m_HighByteFirst = highByteFirst;
    m_OffsetsFirst = offsetsFirst;
    m_Depth = depth;
    m_PackingUnit = packingUnit;
    // Provisional: versions 1 to 10 use 4-byte offsets, others 8-byte ones. RewriteHeader settles
    // it again from the text it writes.
    m_WideOffsets = !(version >= 1 && version <= 10);
    m_Buffer = static_cast<uint8_t*>(AllocateMemory(kBufferSize));
    m_Sizes = static_cast<uint32_t*>(AllocateMemory(unsigned(bandCount) * 4));
    m_Offsets = static_cast<uint64_t*>(AllocateMemory(unsigned(bandCount) * 8));
    // At least one byte is asked for, so that a null result can only mean failure.
    m_Scratch = static_cast<uint8_t*>(AllocateMemory(unsigned(scratch > 0 ? scratch : 1)));
    if (m_Buffer == nullptr || m_Sizes == nullptr || m_Offsets == nullptr || m_Scratch == nullptr) {
        FreeBlocks();
        return false;
    }
    // Set only once every block exists; until then the count stays at the 0 left by FreeBlocks.
    m_BandCount = bandCount;
    m_ScratchSize = int(scratch);
    // Placeholder entries, written out ahead of band 0 and kept for bands that never get any data.
    for (int i = 0; i < bandCount; ++i) {
        m_Sizes[i] = 1;
        m_Offsets[i] = 0;
    }
    return true;
}

// Edits the header, writes it at the start of the file if one is open, and keeps a copy. The band
// tables begin where this text ends, so it has to run before band 0 is written.
bool CPGBFile::RewriteHeader(SPGBHeaderKeyList* list, char const* source, int sourceLength, char* output,
                             int capacity, int* outputLength, SPGBHeaderKeyList* channelLists, int channelCount,
                             char const* colorants)
{
    int length = 0;
    if (output == nullptr ||
        !EditHeaderText(list, source, sourceLength, output, capacity, &length, channelLists, channelCount, colorants))
        return false;
    char* copy = new (std::nothrow) char[size_t(length) + 1];
    if (copy == nullptr)
        return false;
    std::memcpy(copy, output, size_t(length) + 1);
    // The old text is released only after the write has been accepted, so a failure leaves the
    // former header and its length in force.
    if (FileIsOpen() && !WriteAt(0, copy, length)) {
        delete[] copy;
        return false;
    }
    delete[] m_HeaderText;
    m_HeaderText = copy;
    m_HeaderLength = length;
    // An edit may change the version and with it the width of the offsets, which sets the size of
    // the tables and the start of band 0.
    m_WideOffsets = WideOffsetsFor(copy, length);
    if (outputLength != nullptr)
        *outputLength = length;
    return true;
}

// Edits a header part so that it comes out exactly length bytes long. For 100 bytes, a result of
// 97 gets three blanks added, while one of 103 passes only if its last three are blanks.
bool CPGBFile::FitHeaderText(SPGBHeaderKeyList* list, char const* source, int length, char* output,
                             SPGBHeaderKeyList* channelLists, int channelCount)
{
    if (source == nullptr || output == nullptr || length <= 0)
        return false;
    // The edit reads a terminated text: the part before the marker on its own.
    std::unique_ptr<char[]> part(new (std::nothrow) char[size_t(length) + 1]);
    if (part == nullptr)
        return false;
    std::memcpy(part.get(), source, size_t(length));
    part[length] = 0;
    int m = 0;
    // The first run only counts, so that the second gets a buffer that holds the edited text or
    // the padded one, whichever is longer.
    if (!EditHeaderText(list, part.get(), length, nullptr, 0, &m, channelLists, channelCount, nullptr))
        return false;
    int size = m > length ? m : length;
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(size) + 1]);
    if (text == nullptr ||
        !EditHeaderText(list, part.get(), length, text.get(), size + 1, &m, channelLists, channelCount, nullptr))
        return false;
    for (; m < length; ++m)
        text[m] = ' ';
    // Only blanks before the marker give way.
    for (; m > length; --m)
        if (text[m - 1] != ' ')
            return false;
    std::memcpy(output, text.get(), size_t(length));
    output[length] = 0;
    return true;
}

bool CPGBFile::UpdateHeaderInPlace(SPGBHeaderKeyList* list, SPGBHeaderKeyList* channelLists, int channelCount)
{
    if (!FileIsOpen() || m_HeaderText == nullptr)
        return false;
    int64_t marker = FindPGBBytes(m_HeaderText, m_HeaderLength, kPGBEndMarkerStart, sizeof kPGBEndMarkerStart - 1);
    // The part to edit stops before the line breaks in front of the marker; those and the marker
    // stay in the file untouched.
    int a = marker < 0 ? m_HeaderLength : int(marker);
    while (a > 0 && (m_HeaderText[a - 1] == '\n' || m_HeaderText[a - 1] == '\r'))
        --a;
    if (a == 0)
        return false;
    std::unique_ptr<char[]> text(new (std::nothrow) char[size_t(a) + 1]);
    if (text == nullptr || !FitHeaderText(list, m_HeaderText, a, text.get(), channelLists, channelCount))
        return false;
    // Another offset width would change the size of the tables, and the bands behind them cannot
    // move any more.
    if (WideOffsetsFor(text.get(), a) != m_WideOffsets)
        return false;
    return WriteAt(0, text.get(), a) && FlushBuffer();
}

// ---- Buffered writing ---------------------------------------------------------------------------

bool CPGBFile::FlushBuffer()
{
    if (m_BufferFill == 0)
        return true;
    if (!FileIsOpen() || !SetPosition(m_BufferPosition))
        return false;
    // A short write counts as failure. Position and fill advance only after a full one, so the
    // buffer still holds its bytes.
    if (Write(m_Buffer, unsigned(m_BufferFill)) != m_BufferFill)
        return false;
    m_BufferPosition += m_BufferFill;
    m_BufferFill = 0;
    return true;
}

bool CPGBFile::WriteAt(int64_t position, void const* data, int64_t n)
{
    if (m_Buffer == nullptr || position < 0 || n < 0)
        return false;
    // Data that continues the buffered run is appended. Anything else flushes first, because the
    // buffer stands for one unbroken stretch of the file.
    if (position != m_BufferPosition + m_BufferFill) {
        if (!FlushBuffer())
            return false;
        m_BufferPosition = position;
    }
    auto const* bytes = static_cast<uint8_t const*>(data);
    while (n > 0) {
        int64_t room = kBufferSize - m_BufferFill;
        int64_t k = n < room ? n : room;
        std::memcpy(m_Buffer + m_BufferFill, bytes, size_t(k));
        m_BufferFill += int(k);
        bytes += k;
        n -= k;
        // Flushing as soon as the buffer is full leaves room for the next round of the loop.
        if (m_BufferFill == kBufferSize && !FlushBuffer())
            return false;
    }
    return true;
}

// Writes both tables right behind the header. It runs once before band 0, to claim the space, and
// again from Close with the real entries.
bool CPGBFile::WriteBandTables(bool flush)
{
    if (!FileIsOpen() || m_Sizes == nullptr)
        return false;
    // Word by word in the file's byte order, a block at a time.
    uint8_t block[4096];
    int64_t position = m_HeaderLength;
    for (int table = 0; table < 2; ++table) {
        // If offsets come first, table 0 holds offsets and table 1 sizes; otherwise the comparison
        // turns out the other way round.
        bool offsets = (table == 0) == m_OffsetsFirst;
        int width = offsets && m_WideOffsets ? 8 : 4;
        int fill = 0;
        for (int i = 0; i < m_BandCount; ++i) {
            if (!offsets)
                StorePGBWord(block + fill, m_Sizes[i], m_HighByteFirst);
            else if (width == 8)
                StorePGBOffset(block + fill, m_Offsets[i], m_HighByteFirst);
            else
                StorePGBWord(block + fill, uint32_t(m_Offsets[i]), m_HighByteFirst);
            fill += width;
            // Writes the block out once another 8-byte entry might not fit: after 512 wide
            // offsets, or after 1023 words, when fill is 4092.
            if (fill + 8 > int(sizeof block) || i == m_BandCount - 1) {
                if (!WriteAt(position, block, fill))
                    return false;
                position += fill;
                fill = 0;
            }
        }
    }
    return !flush || FlushBuffer();
}

bool CPGBFile::WriteBand(int index, void* lines, int bitsPerLine, int lineCount)
{
    // Bands must come in order, each one once, because a band's offset is computed from the entry
    // before it.
    if (!FileIsOpen() || m_Sizes == nullptr || index != m_NextBand || index >= m_BandCount || bitsPerLine <= 0 ||
        bitsPerLine % 8 != 0 || lineCount < 0 || (lines == nullptr && lineCount > 0))
        return false;
    uint64_t offset;
    if (index == 0) {
        // The tables go first, so that their bytes precede band 0.
        if (!WriteBandTables(false))
            return false;
        offset = uint64_t(m_HeaderLength) + uint64_t(PGBTableBytes(m_BandCount, m_WideOffsets));
    } else {
        // Bit 0 is the compression mark, not part of the size: an entry of 701 moves the offset on
        // by 700.
        offset = m_Offsets[index - 1] + (m_Sizes[index - 1] & ~1u);
    }
    int64_t raw = int64_t(lineCount) * (bitsPerLine / 8);
    // The codec works on rows of whole words; other rows are stored as they are.
    bool words = bitsPerLine % 32 == 0;
    auto* rows = static_cast<uint32_t*>(lines);
    // Works on the caller's own rows, since both the codec and the raw write below read them. On a
    // little-endian host it applies to files with the low byte first.
    if (words && m_Depth == 1 && m_PackingUnit == 64 && m_HighByteFirst != HostIsLittleEndian())
        ExchangePGBUnitHalves(rows, raw / 4);

    int64_t coded = -1;
    if (!words) {
        // Stored raw, but an all-zero band still takes no bytes.
        auto const* bytes = static_cast<uint8_t const*>(lines);
        int64_t i = 0;
        while (i < raw && bytes[i] == 0)
            ++i;
        if (i == raw)
            coded = 0;
    } else if (raw > 0) {
        // Compression has to save at least an eighth: 1000 raw bytes may become 875 at most. The
        // scratch size is a second limit, for bands larger than announced at creation.
        int64_t capacity = raw * 7 / 8;
        if (capacity > m_ScratchSize)
            capacity = m_ScratchSize;
        coded = CompressPGBBand(rows, bitsPerLine, lineCount, m_Scratch, int(capacity), m_HighByteFirst);
    }
    if (raw == 0 || coded == 0) {
        // An empty band: no bytes; the next band starts here.
        m_Offsets[index] = offset;
        m_Sizes[index] = 0;
        ++m_NextBand;
        return true;
    }
    // An odd length would clash with the mark in bit 0, so such a result is dropped and the band
    // stored raw, as after a negative one.
    bool compressed = coded > 0 && coded % 2 == 0;
    // 1001 raw bytes are stored as 1002.
    int64_t stored = compressed ? coded : raw + raw % 2; // an odd raw count gets a pad byte
    if (!PGBBandFits(offset, uint64_t(stored), m_WideOffsets))
        return false;
    if (compressed) {
        if (!WriteAt(int64_t(offset), m_Scratch, stored))
            return false;
    } else {
        if (!WriteAt(int64_t(offset), lines, raw))
            return false;
        uint8_t pad = 0;
        if (stored != raw && !WriteAt(int64_t(offset) + raw, &pad, 1))
            return false;
    }
    m_Offsets[index] = offset;
    // A raw band of 1002 bytes is entered as 1002, a compressed one of 700 as 701.
    m_Sizes[index] = uint32_t(stored) | (compressed ? 1u : 0u);
    ++m_NextBand;
    return true;
}

bool CPGBFile::Close(bool abandon)
{
    if (!FileIsOpen())
        return true;
    if (!abandon) {
        // By now the entries are known, so the tables are written over their placeholders. If that
        // fails, the file stays open.
        if (!WriteBandTables(true))
            return false;
    } else {
        // Drops the bytes still waiting; what earlier flushes wrote remains in the file.
        m_BufferFill = 0;
    }
    return CFileIO::Close();
}

bool CPGBFile::Reopen()
{
    if (FileIsOpen())
        return true;
    // Without a buffer no Prepare has succeeded, and there is nothing to write with.
    if (m_Path[0] == 0 || m_Buffer == nullptr)
        return false;
    m_BufferPosition = 0;
    m_BufferFill = 0;
    if (m_Held >= 0) {
        // Close has closed the previous duplicate, so a new one is made from the held descriptor.
        mRefNum = fcntl(m_Held, F_DUPFD_CLOEXEC, 0);
        mPosition = 0;
        mErrorClass = 0;
        return mRefNum >= 0;
    }
    // Opened without kFileTruncate, because the bands already written must survive.
    return Open(m_Path, kFileWrite);
}
