// CPageBufferWriter: the base of the writers that store a modified
// separation in the format of its input (one per input kind, with the
// inputs). Page buffers hand out writers of their own format.
#pragma once

class CPageBufferWriter {
public:
    CPageBufferWriter() = default;
    virtual ~CPageBufferWriter() = default;
    CPageBufferWriter(CPageBufferWriter const&) = delete;
    CPageBufferWriter& operator=(CPageBufferWriter const&) = delete;

    // A name ending in " (<mark>)" with the mark replaced by the colour
    // (C, M, Y, K for Cyan, Magenta, Yellow, Black; any other colour whole)
    // into out (capacity bytes, terminator included). True when the result
    // differs from the name. False, with nothing written, when the name has no
    // such ending or the result does not fit.
    static bool MakeSeparationName(char const* name, char const* colorName, char* out, int capacity);
};
