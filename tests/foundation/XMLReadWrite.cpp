// XML reader and writer: the fixed written layout, the lenient reader's
// grammar, escaping, hostile input, and a check of our output by independent
// strict parsers (xmllint, Python's xml.etree) when they are installed.
#include "foundation/FileIO.h"
#include "foundation/Paths.h"
#include "foundation/TextEncoding.h"
#include "foundation/XML.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// HFS path of a file in a scratch folder under the data root.
std::string HFSPath(char const* name)
{
    return std::string(GetApplicationFolder(0)) + "xmltest:" + name;
}

std::string POSIXPath(std::string const& hfs)
{
    std::string folder = hfs.substr(0, hfs.rfind(':') + 1);
    char out[256];
    CreateFolder(folder.data());
    if (!PathToPOSIXPath(folder.data(), out))
        return {};
    return std::string(out) + hfs.substr(hfs.rfind(':') + 1);
}

std::string ReadBytes(std::string const& posix)
{
    std::ifstream in(posix, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void WriteBytes(std::string const& posix, std::string const& bytes)
{
    std::ofstream out(posix, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool Parse(CXMLFile& file, std::string const& text)
{
    return file.ParseBuffer(text.data(), static_cast<int>(text.size()));
}

// Runs a program with fixed arguments; -1 when it cannot be started.
int RunTool(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// xmllint --noout on a file, when it is installed.
void ExpectXmllintAccepts(std::string const& posix)
{
    int lint = RunTool({"xmllint", "--noout", posix});
    if (lint == -1)
        GTEST_LOG_(INFO) << "xmllint not installed; its check is skipped";
    else
        EXPECT_EQ(lint, 0) << "xmllint rejected " << posix;
}

// Python's strict parser writes the Name attribute of every Item (and with
// text, the text of its Text child), each followed by a zero byte, into
// values. -1 when python3 is not installed, else its exit code.
int StrictItemValues(std::string const& posix, std::string const& values, bool withText)
{
    std::string script =
        "import sys, xml.etree.ElementTree as E\n"
        "r = E.parse(sys.argv[1]).getroot()\n"
        "with open(sys.argv[2], 'wb') as o:\n"
        "    for e in r.iter('Item'):\n"
        "        o.write(e.get('Name').encode('utf-8') + b'\\0')\n";
    if (withText)
        script += "        o.write(e.find('Text').text.encode('utf-8') + b'\\0')\n";
    return RunTool({"python3", "-c", script, posix, values});
}

// --- Writer layout ------------------------------------------------------------

TEST(XMLWriter, FixedLayoutByteForByte)
{
    CXMLFile file;
    CXMLTag* root = file.AddTag("Root");
    CXMLTag* color = root->AddTag("Color");
    color->AddParamValuePair("Name", "Cyan");
    color->AddParamValuePair("Alias", "");
    CXMLTag* value = color->AddTag("Value");
    value->AddParamValuePair("Red", 0.0);
    value->AddParamValuePair("Green", 1.0);
    value->AddParamValuePair("Blue", 0.392f);
    root->AddTag("Empty");
    file.AddTag("Second")->AddParamValuePair("N", 7);

    std::string path = HFSPath("layout.xml");
    ASSERT_TRUE(file.WriteFile(path.c_str()));
    std::string expected =
        "<?xml version='1.0' encoding='UTF-8'?>"
        "\r\n<Root>"
        "\r\n\t<Color Name=\"Cyan\" Alias=\"\">"
        "\r\n\t\t<Value Red=\"0\" Green=\"1\" Blue=\"0.392\"/>"
        "\r\n\t</Color>"
        "\r\n\t<Empty/>"
        "\r\n</Root>"
        "\r\n<Second N=\"7\"/>";
    EXPECT_EQ(ReadBytes(POSIXPath(path)), expected);

    // Writing again truncates; an empty document is the declaration alone.
    CXMLFile empty;
    ASSERT_TRUE(empty.WriteFile(path.c_str()));
    EXPECT_EQ(ReadBytes(POSIXPath(path)), "<?xml version='1.0' encoding='UTF-8'?>");
}

TEST(XMLWriter, EscapesSpecialCharacters)
{
    CXMLFile file;
    CXMLTag* tag = file.AddTag("T");
    tag->AddParamValuePair("Name", "Cyan \"Rich\" & Co <x> 'y'\tz");
    tag->AddTag("Leaf")->SetValue("a<b & c");
    std::string path = HFSPath("escape.xml");
    ASSERT_TRUE(file.WriteFile(path.c_str()));
    EXPECT_EQ(ReadBytes(POSIXPath(path)),
              "<?xml version='1.0' encoding='UTF-8'?>"
              "\r\n<T Name=\"Cyan &quot;Rich&quot; &amp; Co &lt;x&gt; &apos;y&apos;&#9;z\">"
              "\r\n\t<Leaf>a&lt;b &amp; c</Leaf>"
              "\r\n</T>");
}

TEST(XMLWriter, CreatesFoldersAndReportsFailures)
{
    CXMLFile file;
    file.AddTag("Root");
    std::string deep = HFSPath("a:b:c:deep.xml");
    EXPECT_TRUE(file.WriteFile(deep.c_str()));
    EXPECT_TRUE(FileExists(deep.c_str()));
    EXPECT_FALSE(file.WriteFile("no volume here"));
    EXPECT_FALSE(file.WriteFile("NoSuchVolume-qv:x.xml"));
    // A folder stands where the file should go.
    std::string folder = HFSPath("afolder:");
    ASSERT_TRUE(CreateFolder(folder.data()));
    EXPECT_FALSE(file.WriteFile(HFSPath("afolder").c_str()));
}

// --- Round trips --------------------------------------------------------------

void ExpectSameTree(CXMLTag* a, CXMLTag* b)
{
    ASSERT_STREQ(a->GetName(), b->GetName());
    EXPECT_EQ(a->GetLevel(), b->GetLevel());
    ASSERT_EQ(a->Params().GetCount(), b->Params().GetCount()) << a->GetName();
    for (int i = 0; i < a->Params().GetCount(); ++i) {
        EXPECT_STREQ(a->Params()[i]->GetName(), b->Params()[i]->GetName());
        EXPECT_STREQ(a->Params()[i]->GetValue(), b->Params()[i]->GetValue());
    }
    if (a->Tags().GetCount() == 0 && a->GetValue() != nullptr) {
        EXPECT_STREQ(a->GetValue(), b->GetValue());
    }
    ASSERT_EQ(a->Tags().GetCount(), b->Tags().GetCount());
    for (int i = 0; i < a->Tags().GetCount(); ++i)
        ExpectSameTree(a->Tags()[i], b->Tags()[i]);
}

// Names that break naive writers and readers.
char const* const kHostile[] = {
    "Cyan \"Rich\" & Co",
    "<tag attr=\"x\"/>",
    "&amp; stays &amp;",
    "it's",
    "tab\there\r\nnew line",
    "Ünïcödé ✓ 日本",
    "&#65; literal",
    "a > b < c",
    "",
};

void BuildHostile(CXMLFile& file)
{
    CXMLTag* root = file.AddTag("Root");
    for (char const* name : kHostile) {
        CXMLTag* item = root->AddTag("Item");
        item->AddParamValuePair("Name", name);
        item->AddParamValuePair("Real", 0.12837917f);
        item->AddParamValuePair("Flag", true);
        CXMLTag* leaf = item->AddTag("Leaf");
        leaf->AddParamValuePair("Deep", name);
        leaf->SetValue(name[0] != 0 ? name : nullptr);
    }
}

TEST(XMLRoundTrip, HostileNamesAndPreciseRealsSurvive)
{
    CXMLFile out;
    BuildHostile(out);
    std::string path = HFSPath("hostile.xml");
    ASSERT_TRUE(out.WriteFile(path.c_str()));

    CXMLFile in;
    ASSERT_TRUE(in.ReadFile(path.c_str()));
    ASSERT_EQ(in.Tags().GetCount(), 1);
    ExpectSameTree(out.Tags()[0], in.Tags()[0]);
    CParamValuePair* real = in.Tags()[0]->FindParamValuePair(nullptr, "Real", nullptr);
    ASSERT_NE(real, nullptr);
    EXPECT_EQ(static_cast<float>(real->GetDoubleValue()), 0.12837917f);
}

TEST(XMLRoundTrip, StrictParsersAcceptOurOutput)
{
    CXMLFile out;
    BuildHostile(out);
    std::string path = HFSPath("strict.xml");
    ASSERT_TRUE(out.WriteFile(path.c_str()));
    std::string posix = POSIXPath(path);

    ExpectXmllintAccepts(posix);

    // Python's parser prints every Name attribute, each followed by a zero
    // byte, so that the values can be compared byte for byte.
    std::string values = posix + ".values";
    int py = StrictItemValues(posix, values, false);
    if (py == -1)
        GTEST_SKIP() << "python3 not installed; the xml.etree check is skipped";
    ASSERT_EQ(py, 0) << "xml.etree rejected " << posix;
    std::string got = ReadBytes(values);
    std::string expected;
    for (char const* name : kHostile) {
        expected += name;
        expected += '\0';
    }
    EXPECT_EQ(got, expected);
}

// --- Reader grammar -------------------------------------------------------------

TEST(XMLReader, DeclarationsAndProcessingInstructions)
{
    CXMLFile only;
    EXPECT_TRUE(Parse(only, "<?xml version='1.0' encoding='UTF-8'?>"));
    EXPECT_EQ(only.Tags().GetCount(), 0);

    CXMLFile twoRoots;
    EXPECT_TRUE(Parse(twoRoots, "  <?xml version='1.0'?>\n<?other x?><A/>\r\n<?between?>\n<B/>  <?p?><?q?>"));
    ASSERT_EQ(twoRoots.Tags().GetCount(), 2);
    EXPECT_STREQ(twoRoots.Tags()[0]->GetName(), "A");
    EXPECT_STREQ(twoRoots.Tags()[1]->GetName(), "B");

    CXMLFile garbage;
    EXPECT_FALSE(Parse(garbage, "<A/> trailing"));
    EXPECT_EQ(garbage.Tags().GetCount(), 1); // roots read before the error stay
}

TEST(XMLReader, FileSizeLimits)
{
    std::string path = HFSPath("sizes.xml");
    std::string posix = POSIXPath(path);
    CXMLFile file;
    WriteBytes(posix, "");
    EXPECT_FALSE(file.ReadFile(path.c_str()));
    EXPECT_FALSE(file.ReadFile(HFSPath("missing.xml").c_str()));

    // Exactly 1 MiB is read; one byte more is refused.
    std::string big = "<A>" + std::string(0x100000 - 7, ' ') + "</A>";
    ASSERT_EQ(big.size(), 0x100000u);
    WriteBytes(posix, big);
    EXPECT_TRUE(file.ReadFile(path.c_str()));
    WriteBytes(posix, big + " ");
    CXMLFile again;
    EXPECT_FALSE(again.ReadFile(path.c_str()));
    EXPECT_FALSE(again.ParseBuffer(big.data(), static_cast<int>(big.size()) + 1));
    EXPECT_FALSE(again.ParseBuffer(big.data(), -1));
}

TEST(XMLReader, NestingDepthIsBounded)
{
    auto nested = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += "<a>";
        for (int i = 0; i < depth; ++i)
            s += "</a>";
        return s;
    };
    CXMLFile ok;
    EXPECT_TRUE(Parse(ok, nested(kXMLMaxDepth + 1)));
    CXMLFile tooDeep;
    EXPECT_FALSE(Parse(tooDeep, nested(kXMLMaxDepth + 2)));
    EXPECT_EQ(tooDeep.Tags().GetCount(), 0);
    // A hostile file of nothing but start tags fails without exhausting the stack.
    std::string hostile;
    for (int i = 0; i < 200000; ++i)
        hostile += "<a>";
    CXMLFile deep;
    EXPECT_FALSE(Parse(deep, hostile));
}

// Bytes asked of the block allocator while a document is read: the work of
// the read, counted without a clock. Reading must cost in proportion to the
// document, however its size is spent: a list grown by a fixed step and
// copied at each step costs the square of its length.
std::size_t gBlockBytes = 0;
bool CountBlock(std::size_t bytes)
{
    gBlockBytes += bytes;
    return true;
}

TEST(XMLReader, ReadingCostsInProportionToTheDocument)
{
    auto repeat = [](std::string const& head, int n, auto item, std::string const& tail) {
        std::string s = head;
        for (int i = 0; i < n; ++i)
            s += item(i);
        return s + tail;
    };
    struct SCase {
        char const* what;
        std::string text;
        int roots, params, children;
    } const cases[] = {
        {"95,000 attributes of one element",
            repeat("<A", 95000, [](int i) { return " a" + std::to_string(i) + "=\"\""; }, "/>"), 1, 95000, 0},
        {"250,000 children of one element", repeat("<A>", 250000, [](int) { return "<b/>"; }, "</A>"), 1, 0,
            250000},
        {"250,000 root elements", repeat("", 250000, [](int) { return "<b/>"; }, ""), 250000, 0, 0},
    };
    for (SCase const& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LE(c.text.size(), static_cast<std::size_t>(kXMLMaxFileSize));
        CXMLFile file;
        gBlockBytes = 0;
        BKWAllocationHook old = SetBKWAllocationHook(CountBlock);
        bool const parsed = file.ParseBuffer(c.text.data(), static_cast<int>(c.text.size()));
        SetBKWAllocationHook(old);
        ASSERT_TRUE(parsed);
        EXPECT_LE(gBlockBytes, 8 * c.text.size());
        ASSERT_EQ(file.Tags().GetCount(), c.roots);
        CXMLTag* first = file.Tags()[0];
        EXPECT_EQ(first->Params().GetCount(), c.params);
        EXPECT_EQ(first->Tags().GetCount(), c.children);
        if (c.params > 0) {
            EXPECT_STREQ(first->Params()[0]->GetName(), "a0");
            EXPECT_STREQ(first->Params()[c.params - 1]->GetName(), "a94999");
        }
        // Still one element may not carry one name twice (blanks before
        // "=" not counted).
        if (c.params > 0) {
            std::string twice = c.text;
            twice.replace(twice.rfind("a94999"), 6, "a1    ");
            CXMLFile refused;
            EXPECT_FALSE(refused.ParseBuffer(twice.data(), static_cast<int>(twice.size())));
        }
    }
}

TEST(XMLReader, AttributeForms)
{
    struct Case {
        char const* text;
        bool ok;
        char const* name;  // expected name of the first parameter
        char const* value; // and its value
    };
    Case const cases[] = {
        {"<A k=\"v\"/>", true, "k", "v"},
        {"<A k = \"v\"/>", true, "k ", "v"},        // blanks before "=" belong to the name
        {"<A k=junk\"v\"/>", true, "k", "v"},       // anything up to the first quote is skipped
        {"<A k=\"a>b<c\"/>", true, "k", "a>b<c"},   // < and > inside a value
        {"<A k='v'/>", false, nullptr, nullptr},    // single quotes are not read
        {"<A k=\"v/>", false, nullptr, nullptr},    // unterminated value
        {"<A k/>", false, nullptr, nullptr},        // no "="
        {"<A\tk=\"1\"\r\n  j=\"2\"/>", true, "k", "1"},
    };
    for (Case const& c : cases) {
        CXMLFile file;
        EXPECT_EQ(Parse(file, c.text), c.ok) << c.text;
        if (!c.ok)
            continue;
        CXMLTag* tag = file.Tags()[0];
        ASSERT_GE(tag->Params().GetCount(), 1) << c.text;
        EXPECT_STREQ(tag->Params()[0]->GetName(), c.name) << c.text;
        EXPECT_STREQ(tag->Params()[0]->GetValue(), c.value) << c.text;
    }
    CXMLFile spaced;
    ASSERT_TRUE(Parse(spaced, "<A k = \"v\"/>"));
    EXPECT_EQ(spaced.Tags()[0]->FindParamValuePair(nullptr, "k", nullptr), nullptr);
}

TEST(XMLReader, ElementForms)
{
    struct Case {
        char const* text;
        bool ok;
    };
    Case const cases[] = {
        {"<A></A>", true},
        {"< A >< / A >", true},
        {"<A / >", true},         // blanks inside the empty-element form
        {"<A/x", true},           // the character after "/" is consumed whatever it is
        {"<!-- note --><A/>", false},
        {"<!DOCTYPE A><A/>", false},
        {"<A><![CDATA[x]]></A>", false},
        {"<A>text<B/>more</A>", false}, // text after a child element
        {"<A>", false},
        {"<A><B></A>", false},
        {"<>", false},
        {"<A", false},
        {"A", false},
    };
    for (Case const& c : cases) {
        CXMLFile file;
        EXPECT_EQ(Parse(file, c.text), c.ok) << c.text;
    }
}

TEST(XMLReader, TextNestingAndStrayEndTags)
{
    CXMLFile file;
    ASSERT_TRUE(Parse(file, "<A>  some text \r\n<B/></A>"));
    EXPECT_STREQ(file.Tags()[0]->GetValue(), "some text \r\n");
    ASSERT_EQ(file.Tags()[0]->Tags().GetCount(), 1);

    CXMLFile same;
    ASSERT_TRUE(Parse(same, "<a><a>inner</a></a>"));
    CXMLTag* outer = same.Tags()[0];
    ASSERT_EQ(outer->Tags().GetCount(), 1);
    EXPECT_EQ(outer->Tags()[0]->GetLevel(), 1);
    EXPECT_STREQ(outer->Tags()[0]->GetValue(), "inner");
    EXPECT_EQ(outer->GetValue(), nullptr);

    // An end tag of another name becomes a child marked as end tag; the open
    // element still needs its own.
    CXMLFile stray;
    ASSERT_TRUE(Parse(stray, "<A><B/></C><D/></A>"));
    CXMLTag* a = stray.Tags()[0];
    ASSERT_EQ(a->Tags().GetCount(), 3);
    EXPECT_TRUE(a->Tags()[1]->IsEndTag());
    EXPECT_STREQ(a->Tags()[1]->GetName(), "C");
    EXPECT_FALSE(a->IsEndTag());
    CXMLFile unclosed;
    EXPECT_FALSE(Parse(unclosed, "<A></C>"));
}

TEST(XMLReader, DecodesEntitiesAndCharacterReferences)
{
    struct Case {
        char const* escaped;
        char const* decoded;
    };
    Case const cases[] = {
        {"&amp;&lt;&gt;&quot;&apos;", "&<>\"'"},
        {"&#65;&#x42;&#X43;", "ABC"},
        {"&#x20AC; &#8364;", "\xE2\x82\xAC \xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"a & b", "a & b"},            // a bare ampersand is kept
        {"&unknown; &amp", "&unknown; &amp"},
        {"&#0; &#xD800; &#x110000; &#;", "&#0; &#xD800; &#x110000; &#;"},
        {"&&amp;", "&&"},
    };
    for (Case const& c : cases) {
        CXMLFile file;
        std::string text = std::string("<A k=\"") + c.escaped + "\">" + c.escaped + "</A>";
        ASSERT_TRUE(Parse(file, text)) << text;
        EXPECT_STREQ(file.Tags()[0]->Params()[0]->GetValue(), c.decoded) << c.escaped;
        EXPECT_STREQ(file.Tags()[0]->GetValue(), c.decoded) << c.escaped;
    }
}

// --- Well-formed whatever the stored texts hold -----------------------------------

// Names as the records may hold them, and what a strict parser must read
// from the export: XML 1.0 cannot carry control characters other than tab,
// line feed and carriage return (they become U+FFFD), and a text that is not
// UTF-8 is an old record's Mac Roman.
struct SStoredName {
    std::string stored;
    std::string exported;
};

std::vector<SStoredName> StoredNames()
{
    std::string const replacement = "\xEF\xBF\xBD";
    std::vector<SStoredName> names;
    std::string controls, cleaned;
    for (char c = 1; c < 0x20; ++c) {
        controls += c;
        cleaned += (c == '\t' || c == '\n' || c == '\r') ? std::string(1, c) : replacement;
    }
    names.push_back({"ctl" + controls + "end", "ctl" + cleaned + "end"});
    names.push_back({"Caf\x8E \xA5 \xDB", "Caf\xC3\xA9 \xE2\x80\xA2 \xE2\x82\xAC"}); // Mac Roman é • €
    names.push_back({"lone \x80 byte", "lone \xC3\x84 byte"});                     // Mac Roman Ä
    names.push_back({"cut \xE2\x82", "cut \xE2\x80\x9A\xC3\x87"});                  // a cut euro sign: ‚Ç
    names.push_back({"not a character \xEF\xBF\xBE", "not a character " + replacement});
    names.push_back({"<markup & \"quotes\" 'too'>", "<markup & \"quotes\" 'too'>"});
    names.push_back({"]]> and &#1; as text", "]]> and &#1; as text"});
    names.push_back({" leading blank", " leading blank"});
    return names;
}

TEST(XMLWriter, ExportsAreWellFormedWhateverTheTextsHold)
{
    std::vector<SStoredName> names = StoredNames();
    CXMLFile out;
    CXMLTag* root = out.AddTag("Root");
    for (SStoredName const& n : names) {
        CXMLTag* item = root->AddTag("Item");
        item->AddParamValuePair("Name", n.stored.c_str());
        item->AddTag("Text")->SetValue(n.stored.c_str());
    }
    std::string path = HFSPath("wellformed.xml");
    ASSERT_TRUE(out.WriteFile(path.c_str()));
    std::string posix = POSIXPath(path);

    ExpectXmllintAccepts(posix);

    // Our reader gets what was exported.
    CXMLFile in;
    ASSERT_TRUE(in.ReadFile(path.c_str()));
    CXMLTag* back = in.FindTag(nullptr, "Root");
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->Tags().GetCount(), static_cast<int>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        CXMLTag* item = back->Tags()[static_cast<int>(i)];
        EXPECT_EQ(std::string(item->Params()[0]->GetValue()), names[i].exported) << i;
        EXPECT_EQ(std::string(item->Tags()[0]->GetValue()), names[i].exported) << i;
    }

    // So does a strict parser, attribute and text alike.
    std::string values = posix + ".values";
    int py = StrictItemValues(posix, values, true);
    if (py == -1)
        GTEST_SKIP() << "python3 not installed; the xml.etree check is skipped";
    ASSERT_EQ(py, 0) << "xml.etree rejected " << posix;
    std::string expected;
    for (SStoredName const& n : names)
        expected += n.exported + '\0' + n.exported + '\0';
    EXPECT_EQ(ReadBytes(values), expected);
}

// The upper half of Mac Roman against Python's mac_roman codec, which follows
// Apple's published table (the C library's MACINTOSH table differs in two
// places: 0xC6 and the Apple logo at 0xF0).
TEST(XMLWriter, MacRomanIsApplesTable)
{
    std::string posix = POSIXPath(HFSPath("macroman.txt"));
    char const* script =
        "import sys\n"
        "open(sys.argv[1], 'wb').write(bytes(range(128, 256)).decode('mac_roman').encode('utf-8'))\n";
    int py = RunTool({"python3", "-c", script, posix});
    if (py == -1)
        GTEST_SKIP() << "python3 not installed; the table check is skipped";
    ASSERT_EQ(py, 0);
    std::string theirs = ReadBytes(posix);
    std::string ours;
    for (int c = 0x80; c <= 0xFF; ++c) {
        char byte = static_cast<char>(c);
        MacRomanToUTF8(&byte, 1, &ours);
    }
    EXPECT_EQ(ours, theirs);
    // Spot checks written out: é, •, €, the Apple logo, ˇ.
    std::string some;
    MacRomanToUTF8("\x8E\xA5\xDB\xF0\xFF", 5, &some);
    EXPECT_EQ(some, "\xC3\xA9\xE2\x80\xA2\xE2\x82\xAC\xEF\xA3\xBF\xCB\x87");
}

// --- Encodings --------------------------------------------------------------------

// Reads a document from a file (ReadFile) or from memory (ParseBuffer).
bool ReadText(CXMLFile& file, std::string const& text, bool fromFile)
{
    if (!fromFile)
        return Parse(file, text);
    std::string path = HFSPath("encoding.xml");
    WriteBytes(POSIXPath(path), text);
    return file.ReadFile(path.c_str());
}

TEST(XMLReader, HonoursTheDeclaredEncodingAndAByteOrderMark)
{
    struct SCase {
        char const* what;
        std::string text;
        char const* value; // of A's attribute n, in UTF-8
    };
    std::string const bom = "\xEF\xBB\xBF";
    SCase const cases[] = {
        {"ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><A n=\"caf\xE9 \xFF\xA0!\"/>",
         "caf\xC3\xA9 \xC3\xBF\xC2\xA0!"},
        {"latin1, single quotes", "<?xml version='1.0' encoding='latin1'?>\n<A n=\"\xC4\"/>", "\xC3\x84"},
        {"Mac Roman", "<?xml version=\"1.0\" encoding=\"macintosh\"?><A n=\"Caf\x8E \xD0\"/>",
         "Caf\xC3\xA9 \xE2\x80\x93"},
        {"x-mac-roman", "<?xml version=\"1.0\" encoding = \"X-MAC-ROMAN\" ?><A n=\"\xA5\"/>", "\xE2\x80\xA2"},
        {"UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><A n=\"caf\xC3\xA9\"/>", "caf\xC3\xA9"},
        {"no encoding", "<?xml version=\"1.0\"?><A n=\"\xE2\x82\xAC\"/>", "\xE2\x82\xAC"},
        {"UTF-8 with a byte-order mark", bom + "<?xml version='1.0' encoding='UTF-8'?><A n=\"x\"/>", "x"},
        {"a byte-order mark alone", bom + "<A n=\"\xC3\xA9\"/>", "\xC3\xA9"},
        // What earlier versions wrote: an old record's Mac Roman under UTF-8.
        {"Mac Roman under UTF-8", "<?xml version='1.0' encoding='UTF-8'?><A n=\"Caf\x8E\"/>", "Caf\xC3\xA9"},
    };
    for (SCase const& c : cases) {
        for (bool fromFile : {false, true}) {
            CXMLFile file;
            bool ok = ReadText(file, c.text, fromFile);
            ASSERT_TRUE(ok) << c.what << (file.Error() ? file.Error() : "");
            ASSERT_EQ(file.Tags().GetCount(), 1) << c.what;
            EXPECT_STREQ(file.Tags()[0]->Params()[0]->GetValue(), c.value) << c.what;
            EXPECT_EQ(file.Error(), nullptr);
        }
    }

    struct SRefused {
        char const* what;
        std::string text;
        char const* reason; // a part of the error text
    };
    SRefused const refused[] = {
        {"UTF-16 little-endian", std::string("\xFF\xFE<\0A\0/\0>\0", 10), "UTF-16"},
        {"UTF-16 big-endian", std::string("\xFE\xFF\0<\0A\0/\0>", 10), "UTF-16"},
        {"Shift_JIS", "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><A/>", "\"Shift_JIS\""},
        {"UTF-16 declared", "<?xml version=\"1.0\" encoding=\"UTF-16\"?><A/>", "\"UTF-16\""},
    };
    for (SRefused const& r : refused) {
        for (bool fromFile : {false, true}) {
            CXMLFile file;
            bool ok = ReadText(file, r.text, fromFile);
            EXPECT_FALSE(ok) << r.what;
            EXPECT_EQ(file.Tags().GetCount(), 0) << r.what;
            ASSERT_NE(file.Error(), nullptr) << r.what;
            EXPECT_NE(std::string(file.Error()).find(r.reason), std::string::npos) << file.Error();
        }
    }
}

// Whatever the reader takes, the writer can write back: names that are no
// XML names, and an attribute given twice, are refused on both sides.
TEST(XMLReader, NamesTheWriterCannotWriteAreRefused)
{
    struct SCase {
        char const* text;
        bool ok;
    };
    SCase const cases[] = {
        {"< ?/>", false},                      // would be written "<?/>": a processing instruction
        {"<?x?>< ?></ ?>", false},
        {"<1a/>", false},
        {"<a-/>", true},
        {"<-a/>", false},
        {"<a b/c=\"1\"/>", false},
        {"<a 1b=\"1\"/>", false},
        {"<a b&c=\"1\"/>", false},
        {"<a></ b?>", false},
        {"<a b=\"1\" b=\"2\"/>", false},
        {"<a b=\"1\" b =\"2\"/>", false},      // the same name for XML
        {"<a b=\"1\" B=\"2\"/>", true},
        {"<x:a y.b-c=\"1\" _d=\"2\"/>", true},
        {"<\xC3\x9C" "bersicht \xC3\xA9t\xC3\xA9=\"1\"/>", true},
        {"<a\xC2\xB7/>", true},                 // a middle dot continues a name
        {"<\xC2\xB7/>", false},                 // but cannot start one
        {"<a\xC3\x97/>", false},                // × is no name character
        {"<a\x8E/>", false},                    // not UTF-8
    };
    for (SCase const& c : cases) {
        CXMLFile file;
        EXPECT_EQ(Parse(file, c.text), c.ok) << c.text;
        if (!c.ok)
            continue;
        // What was read is written and read back the same.
        std::string path = HFSPath("names.xml");
        ASSERT_TRUE(file.WriteFile(path.c_str())) << c.text;
        CXMLFile back;
        ASSERT_TRUE(back.ReadFile(path.c_str())) << c.text;
        ExpectSameTree(file.Tags()[0], back.Tags()[0]);
    }

    // Documents built in memory with such names are not written at all.
    std::string path = HFSPath("unwritable.xml");
    std::string posix = POSIXPath(path);
    std::remove(posix.c_str());
    CXMLFile pi;
    pi.AddTag("Root")->AddTag("?");
    EXPECT_FALSE(pi.WriteFile(path.c_str()));
    EXPECT_NE(pi.Error(), nullptr);
    EXPECT_FALSE(FileExists(path.c_str()));
    CXMLFile twice;
    CXMLTag* tag = twice.AddTag("Root");
    tag->AddParamValuePair("Name", "one");
    tag->AddParamValuePair("Name ", "two");
    EXPECT_FALSE(twice.WriteFile(path.c_str()));
    EXPECT_FALSE(FileExists(path.c_str()));
    CXMLFile blank;
    blank.AddTag("Root")->AddParamValuePair("a b", "1");
    EXPECT_FALSE(blank.WriteFile(path.c_str()));
}

} // namespace
