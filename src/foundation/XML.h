// XML documents: a small tree of tags with name="value" parameters, read by a
// lenient one-pass reader and written in one fixed layout (declaration, one
// element per line, tab indentation, CR LF line ends, no final line break).
//
// Every value is kept as text and converted on demand. Whatever is written is
// well-formed XML 1.0 in UTF-8: the writer escapes the five XML special
// characters (and tab, line feed and carriage return), takes text that is not
// UTF-8 for Mac Roman (the old records' script), replaces characters XML
// cannot carry by U+FFFD, and refuses to write a name that is no XML name or
// an attribute twice in one element; reals get enough digits to give the same
// float back. The reader takes UTF-8 (with or without a byte-order mark),
// ISO-8859-1 and Mac Roman as the document declares, decodes the five
// entities and numeric character references, cleans text the same way and
// refuses names the writer could not write, so that what it reads is written
// back the same. Nesting depth and input size are bounded so that a hostile
// file fails cleanly instead of exhausting the stack.
#pragma once

#include "foundation/BKWArray.h"

#include <memory>
#include <string>

class CFileIO;
class CXMLTag;
class CParamValuePair;

// Deepest nesting level (0 = root tag) the reader accepts.
constexpr int kXMLMaxDepth = 256;
// Largest document, in bytes, that ReadFile and ParseBuffer accept.
constexpr int kXMLMaxFileSize = 0x100000;

class CXMLValue {
public:
    CXMLValue() = default;
    virtual ~CXMLValue();
    CXMLValue(CXMLValue const&) = delete;
    CXMLValue& operator=(CXMLValue const&) = delete;

    // Each setter frees the old text and stores the new one; false when memory
    // runs out (the value is then null).
    bool SetValue(char const* text);
    bool SetValue(bool flag);
    bool SetValue(int number);
    bool SetValue(double number);

    char* GetValue() const { return m_Value; }
    bool GetBoolValue() const;     // exactly "true"
    int GetIntValue() const;       // 0 when the text is no integer
    double GetDoubleValue() const; // 0.0 when the text is no number

    // Writes the value text, escaped for an attribute value or element text.
    bool WriteValue(CFileIO* file);
    // Takes the text from the cursor up to the next stop character as the
    // value (entities decoded); false when the text ends first. The cursor is
    // left at the stop character.
    bool ParseValue(char** cursor, char stop);

protected:
    char* m_Value = nullptr;
};

class CParamValuePair : public CXMLValue {
public:
    CParamValuePair() = default;
    ~CParamValuePair() override;

    bool SetName(char const* name);
    char* GetName() const { return m_Name; }

    bool Parse(char** cursor);
    bool Write(CFileIO* file);

private:
    char* m_Name = nullptr;
};

class CParamValuePairList : public CBKWList<CParamValuePair*> {
public:
    CParamValuePair* AddParamValuePair(char const* name, char const* value);
    CParamValuePair* AddParamValuePair(char const* name, int value);
    CParamValuePair* AddParamValuePair(char const* name, double value);
    CParamValuePair* AddParamValuePair(char const* name, bool value);

private:
    CParamValuePair* Append(CParamValuePair* pair, char const* name);
};

class CXMLTagList : public CBKWList<CXMLTag*> {
public:
    CXMLTag* AddTag(char const* name, int level);
};

class CXMLTag : public CXMLValue {
public:
    CXMLTag();
    explicit CXMLTag(int level);
    ~CXMLTag() override;

    bool SetName(char const* name);
    char* GetName() const { return m_Name; }
    void SetLevel(int level) { m_Level = level; }
    int GetLevel() const { return m_Level; }
    bool IsEndTag() const { return m_EndTag != 0; }
    bool IsEndTagOf(CXMLTag const* other) const;

    CParamValuePairList& Params() { return m_Params; }
    CXMLTagList& Tags() { return m_Tags; }

    CXMLTag* AddTag(char const* name);
    CParamValuePair* AddParamValuePair(char const* name, char const* value);
    CParamValuePair* AddParamValuePair(char const* name, int value);
    CParamValuePair* AddParamValuePair(char const* name, double value);
    CParamValuePair* AddParamValuePair(char const* name, bool value);

    // Depth-first searches (this tag first, then each child's subtree); after
    // is null for the first match or a previous result for the next one.
    // A search that continues after the previous result of the same tag's
    // search goes on from there instead of walking from the start again.
    CXMLTag* FindTag(CXMLTag const* after, char const* name);
    CParamValuePair* FindParamValuePair(CParamValuePair const* after, char const* name, char const* value);

    // Copies the value of the next parameter called name into buffer; *size is
    // the buffer's size (-1: unlimited) and receives the value's length.
    CParamValuePair* GetParamValue(CParamValuePair const* after, char const* name, char* buffer, int* size);
    CParamValuePair* GetParamValue(CParamValuePair const* after, char const* name, int* out);
    CParamValuePair* GetParamValue(CParamValuePair const* after, char const* name, double* out);
    CParamValuePair* GetParamValue(CParamValuePair const* after, char const* name, bool* out);

    // Reads one element with its subtree, or one end tag.
    bool Parse(char** cursor);
    // Reads the end tag of this tag (its own name is compared).
    bool ParseEndTag(char const* name, char** cursor);
    static bool AtTagStart(char** cursor);
    bool Write(CFileIO* file);

    // Where the last FindTag ended (see XMLFile.cpp).
    struct SWalk;

private:
    friend class CXMLFile;
    CParamValuePair* FindPairFrom(CParamValuePair const*& after, char const* name, char const* value);

    int m_Level = -1;
    unsigned char m_EndTag = 0;
    char* m_Name = nullptr;
    CParamValuePairList m_Params;
    CXMLTagList m_Tags;
    std::unique_ptr<SWalk> m_Walk;
};

class CXMLFile {
public:
    CXMLFile();
    ~CXMLFile();
    CXMLFile(CXMLFile const&) = delete;
    CXMLFile& operator=(CXMLFile const&) = delete;

    CXMLTagList& Tags() { return m_Tags; }

    CXMLTag* AddTag(char const* name);
    CXMLTag* FindTag(CXMLTag const* after, char const* name);

    // path: an HFS path. Files of 1 byte to 1 MiB are read.
    bool ReadFile(char const* path);
    // Parses n bytes from memory through a private, terminated copy.
    bool ParseBuffer(void const* data, int n);
    // Parses a zero-terminated, writable text in place, appending root tags.
    bool Parse(char* text);
    // Writes the document, creating or truncating the file. Nothing is
    // written (false) when a name is no XML name or an element has two
    // attributes of one name.
    bool WriteFile(char const* path);
    // Writes the document to an open file.
    bool Write(CFileIO* file);

    // Why the last ReadFile, ParseBuffer, Parse or WriteFile failed, in
    // English for the caller to translate; null after a success.
    char const* Error() const { return m_Error.empty() ? nullptr : m_Error.c_str(); }

    static void SkipDeclaration(char** cursor);

private:
    bool ParseText(char* text);
    bool Fail(char const* why);

    CXMLTagList m_Tags;
    std::string m_Error;
    std::unique_ptr<CXMLTag::SWalk> m_Walk;
};

// Whether every name of the tag and its subtree is one the writer writes
// (an XML name; attribute names may end in white space) and no element has
// two attributes of one name.
bool XMLWritable(CXMLTag* tag);

// Text forms of values (shared by the setters and by callers that need the
// same text): a real is written in the shortest form that reads back as the
// same float when the value is one, else as the same double. Both return the
// length written (buffer of at least 32 bytes).
int XMLFormatReal(double value, char* buffer);
int XMLFormatInteger(int value, char* buffer);
// Reads a whole value text as a number (blanks around it allowed); 0 with
// *ok false (when ok is given) when the text is not one.
double XMLReadReal(char const* text, bool* ok);
int XMLReadInteger(char const* text, bool* ok);
