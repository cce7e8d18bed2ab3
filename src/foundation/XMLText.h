// Character-level helpers shared by the XML reader and writer.
#pragma once

#include <cstddef>
#include <string>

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
// is kept as written. The copy is clean (XMLCleanText): what the writer
// writes of it reads back the same. Null when memory runs out.
char* XMLDecodeCopy(char const* text, std::size_t n);

// Appends the text as a document may hold it: n bytes that are not UTF-8
// are taken as Mac Roman (the script of the old records), and characters
// XML 1.0 cannot carry (control characters but tab, line feed and carriage
// return; U+FFFE and U+FFFF) become U+FFFD. Throws std::bad_alloc.
void XMLCleanText(char const* text, std::size_t n, std::string* out);
// Whether the n bytes at text need XMLCleanText to change them.
bool XMLIsClean(char const* text, std::size_t n);
// Whether the n bytes at name are an XML name (UTF-8, the name characters of
// XML 1.0, fifth edition).
bool XMLIsName(char const* name, std::size_t n);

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
    // Writes the text cleaned (XMLCleanText) with & < > " ' and tab, line
    // feed and carriage return replaced by references; for an element's text
    // (elementText) a leading blank too, which the reader would skip. What is
    // written reads back as the cleaned text.
    void PutEscaped(char const* text, bool elementText = false);
    bool Flush();
    bool Ok() const { return m_Ok; }

private:
    static constexpr std::size_t kSize = 65536;
    CFileIO* m_File;
    char* m_Buffer; // null when memory is short: every Put then writes directly
    std::size_t m_Used = 0;
    bool m_Ok = true;
};
