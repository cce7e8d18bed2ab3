// Character-level helpers shared by the XML reader and writer.
#pragma once

#include <cstddef>

class CFileIO;

inline bool XMLIsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline void XMLSkipSpace(char*& p)
{
    while (XMLIsSpace(*p))
        ++p;
}

// A zero-terminated copy of n bytes with the five predefined entities and
// numeric character references decoded; anything else that starts with "&"
// is kept as written. Null when memory runs out.
char* XMLDecodeCopy(char const* text, std::size_t n);

// Collects output and hands it to the file in large writes, so a document
// costs a few system calls rather than one per token.
class CXMLSink {
public:
    explicit CXMLSink(CFileIO* file);
    ~CXMLSink();
    CXMLSink(CXMLSink const&) = delete;
    CXMLSink& operator=(CXMLSink const&) = delete;

    void Put(char const* text, std::size_t n);
    void Put(char const* text);
    void PutChar(char c) { Put(&c, 1); }
    // Writes text with & < > " ' and control characters replaced by
    // references, so that any byte string reads back unchanged.
    void PutEscaped(char const* text);
    bool Flush();
    bool Ok() const { return m_Ok; }

private:
    static constexpr std::size_t kSize = 65536;
    CFileIO* m_File;
    char* m_Buffer; // null when memory is short: every Put then writes directly
    std::size_t m_Used = 0;
    bool m_Ok = true;
};
