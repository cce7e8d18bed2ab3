// Names and colours of a TIFF page's channels, from every place producers
// put them: XMP ink descriptions, InkSet and InkNames, ImageDescription of
// marked files, Photoshop's image resources, the CMYK equivalent, and the
// defaults of each colour family.
#include "inputs/tiff/TIFFPageBuffer.h"

#include "support/TiffPages.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using qvtest::CTiffFolder;
using qvtest::FirstMessage;
using qvtest::OpenTiffPage;
using qvtest::STiffPage;

namespace {

// What one channel must come out as. The colour is 8-bit RGB, and the test holds both the ink
// colour and the equivalent colour of the entry to it.
struct SInk {
    std::string name;
    int r, g, b;
    bool invert;
};

std::vector<uint8_t> Bytes(std::string const& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// High byte first, the order Photoshop's resources use; 0x8011 goes out as 80 11. Bits above the
// sixteenth are dropped.
void Put16(std::vector<uint8_t>& out, unsigned v)
{
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

// One image resource as Photoshop stores it: signature, id, a length-prefixed
// name padded to an even size, the size, the data padded to an even size.
std::vector<uint8_t> Resource(int id, std::vector<uint8_t> const& data, std::string const& name = "",
                              bool pad = true)
{
    // The pieces must follow in this order, since a reader finds each one from the length of the
    // one before it.
    std::vector<uint8_t> out = Bytes("8BIM");
    Put16(out, unsigned(id));
    // The length has one byte, so a name must stay below 256 characters.
    out.push_back(uint8_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    // The length byte counts towards the even size: an empty name takes 1 + 0 bytes and gets a
    // zero, while "Names" takes 1 + 5 and gets none.
    if ((name.size() + 1) % 2 != 0)
        out.push_back(0);
    // The size is that of the data without its padding byte, so a reader has to step over the
    // padding by itself.
    uint32_t n = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(n >> shift));
    out.insert(out.end(), data.begin(), data.end());
    // With pad false, an odd block is followed at once by the next signature. The seven bytes of
    // "Orange" with its length are such a block.
    if (pad && data.size() % 2 != 0)
        out.push_back(0);
    return out;
}

// Each name follows its own length byte, with no terminator or padding between names: "Orange" and
// "Gold" make 7 + 5 = 12 bytes.
std::vector<uint8_t> PascalNames(std::vector<std::string> const& names)
{
    std::vector<uint8_t> out;
    for (std::string const& n : names) {
        out.push_back(uint8_t(n.size()));
        out.insert(out.end(), n.begin(), n.end());
    }
    return out;
}

// Display entries of extra channels: colour space and four components.
std::vector<uint8_t> DisplayEntries(std::vector<std::vector<unsigned>> const& entries)
{
    // Each entry is expected to hold five values, the colour space first, which makes 10 bytes
    // plus 4 fixed ones. The 14 bytes are even, so display blocks need no padding.
    std::vector<uint8_t> out;
    for (auto const& e : entries) {
        for (unsigned v : e)
            Put16(out, v);
        out.push_back(100); // opacity
        out.push_back(1);   // kind
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

std::vector<uint8_t> Join(std::vector<std::vector<uint8_t>> const& parts)
{
    std::vector<uint8_t> out;
    for (auto const& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Components are fractions of 255, rounded: 0.9 gives 229.5 and so 230, 0.2 gives 51, 0.1 gives
// 25.5 and so 26. Without the blue element the ink is incomplete, and the case expects plain Black
// rather than the name with a partial colour.
std::vector<uint8_t> InkPacket(bool withBlue)
{
    std::string x = "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
                    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
                    "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                    "<rdf:Description rdf:about=\"\" xmlns:egInk=\"http://ns.example.com/inks/1.0/\">"
                    "<egInk:name>PANTONE 485 C</egInk:name><egInk:r>0.9</egInk:r><egInk:g>0.2</egInk:g>";
    if (withBlue)
        x += "<egInk:b>0.1</egInk:b>";
    x += "</rdf:Description></rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    return Bytes(x);
}

// The name becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores. The length of inks is also the channel count the page must report.
struct SColorantCase {
    char const* name;
    std::function<void(STiffPage&)> set;
    std::vector<SInk> inks;
};

void Gray(STiffPage& p) { p.photometric = PHOTOMETRIC_MINISBLACK; }

// Samples beyond the fourth need not be declared in extra: the six-ink and the fifth-channel PACKZ
// cases leave it empty on purpose.
void CMYK(STiffPage& p, uint16_t samples, std::vector<uint16_t> extra = {})
{
    p.photometric = PHOTOMETRIC_SEPARATED;
    p.samples = samples;
    p.bits = 8;
    p.extraSamples = std::move(extra);
}

// The process inks in RGB, each lacking the component it absorbs. They are shared by the cases
// where the defaults of the colour family apply.
SInk const kCyan{"Cyan", 0, 255, 255, false};
SInk const kMagenta{"Magenta", 255, 0, 255, false};
SInk const kYellow{"Yellow", 255, 255, 0, false};
SInk const kBlack{"Black", 0, 0, 0, false};

// On a gray page the ImageDescription names the ink when something marks the file: a job name,
// Nexus as the software, or a creo block. Without a mark, or with a mark and no description, the
// channel stays Black.
std::vector<SColorantCase> Cases()
{
    // With a CMYK equivalent, each component is 255 less the ink less black: 10, 20, 30, 40 gives
    // 205, 195, 185, the same for all four channels. A result below zero becomes 0: 255 - 200 -
    // 100 is -45, so that red is 0.
    return {
        {"XMPInk", [](STiffPage& p) { Gray(p); p.xmp = InkPacket(true); }, {{"PANTONE 485 C", 230, 51, 26, false}}},
        {"XMPWithoutBlue", [](STiffPage& p) { Gray(p); p.xmp = InkPacket(false); }, {kBlack}},
        {"XMPNotXML", [](STiffPage& p) { Gray(p); p.xmp = Bytes("<egInk:name>A</egInk:r"); }, {kBlack}},
        {"CMYKInkSet", [](STiffPage& p) { CMYK(p, 4); p.inkSet = INKSET_CMYK; }, {kCyan, kMagenta, kYellow, kBlack}},
        {"CMYKOneExtra", [](STiffPage& p) { CMYK(p, 5, {EXTRASAMPLE_UNSPECIFIED}); },
         {kCyan, kMagenta, kYellow, kBlack, {"Channel 1", 0, 0, 0, false}}},
        {"PhotoshopSpots",
         [](STiffPage& p) {
             // The two spots follow the four process inks, in the order of the name and display
             // blocks.
             CMYK(p, 6, {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED});
             // The first resource has to be skipped by its full size: 300 is 01 2C, which does not
             // fit the lowest byte alone. Of each display component the high byte is kept, so
             // 0x8011 becomes 0x80. Spaces 0 and 2 both yield their first three components, and
             // channels coloured this way are inverted.
             p.photoshop = Join({Resource(1005, std::vector<uint8_t>(300, 0x38)),
                                 Resource(1006, PascalNames({"Orange", "Gold"})),
                                 Resource(1007, DisplayEntries({{0, 0xFF00, 0x8011, 0x1022, 0},
                                                                {2, 0x1033, 0x2044, 0x3055, 0x4000}}))});
         },
         {kCyan, kMagenta, kYellow, kBlack, {"Orange", 0xFF, 0x80, 0x10, true}, {"Gold", 0x10, 0x20, 0x30, true}}},
        {"PhotoshopNamesWithoutColours",
         [](STiffPage& p) {
             // An unnamed extra channel is numbered among the extras, from 1, so the sixth sample
             // is "Channel 2". Space 7 yields no colour: both spots stay black and are not
             // inverted.
             CMYK(p, 6, {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED});
             // The second extra channel has no name in the block, and a Lab display colour.
             p.photoshop = Join({Resource(1006, PascalNames({"Varnish"}), "Names"),
                                 Resource(1007, DisplayEntries({{7, 1, 2, 3, 4}, {7, 1, 2, 3, 4}}))});
         },
         {kCyan, kMagenta, kYellow, kBlack, {"Varnish", 0, 0, 0, false}, {"Channel 2", 0, 0, 0, false}}},
        {"PhotoshopOddBlockUnpadded",
         [](STiffPage& p) {
             // The name block has 7 bytes and no padding, so the display block starts at an odd
             // distance. A reader that skips a padding byte regardless would miss the signature
             // and lose the colour.
             CMYK(p, 5, {EXTRASAMPLE_UNSPECIFIED});
             p.photoshop = Join({Resource(1006, PascalNames({"Orange"}), "", false),
                                 Resource(1007, DisplayEntries({{0, 0x1100, 0x2200, 0x3300, 0}}))});
         },
         {kCyan, kMagenta, kYellow, kBlack, {"Orange", 0x11, 0x22, 0x33, true}}},
        {"RGBWithExtra",
         [](STiffPage& p) {
             // Even an extra sample declared as alpha counts as a channel and gets the numbered
             // name.
             p.photometric = PHOTOMETRIC_RGB;
             p.samples = 4;
             p.bits = 8;
             p.extraSamples = {EXTRASAMPLE_ASSOCALPHA};
         },
         {{"Red", 255, 0, 0, false}, {"Green", 0, 255, 0, false}, {"Blue", 0, 0, 255, false},
          {"Channel 1", 0, 0, 0, false}}},
        {"GrayPrivateTag",
         [](STiffPage& p) { Gray(p); p.jobName = "Job"; p.imageDescription = "Cyan"; },
         {{"Cyan", 0, 0, 0, false}}},
        {"GrayUnmarked", [](STiffPage& p) { Gray(p); p.imageDescription = "Cyan"; }, {kBlack}},
        {"GrayNexus",
         [](STiffPage& p) { Gray(p); p.software = "Nexus RIP 9"; p.imageDescription = "Orange"; },
         {{"Orange", 0, 0, 0, false}}},
        {"GrayOpaqueBlock",
         [](STiffPage& p) { Gray(p); p.creo = {1, 2, 3}; p.imageDescription = "Gold"; },
         {{"Gold", 0, 0, 0, false}}},
        {"GrayMarkedWithoutDescription", [](STiffPage& p) { Gray(p); p.jobName = "Job"; }, {kBlack}},
        {"CMYKEquivalent",
         [](STiffPage& p) { CMYK(p, 4); p.cmykEquivalent = {10, 20, 30, 40}; },
         {{"Cyan", 205, 195, 185, false}, {"Magenta", 205, 195, 185, false}, {"Yellow", 205, 195, 185, false},
          {"Black", 205, 195, 185, false}}},
        {"CMYKEquivalentBelowZero",
         [](STiffPage& p) { CMYK(p, 1); p.cmykEquivalent = {200, 20, 30, 100}; },
         {{"Cyan", 0, 135, 125, false}}},
        {"InkNames",
         [](STiffPage& p) {
             // InkNames replace the names but not the colours, which go by position: Orange is
             // shown as cyan and Green as magenta. The explicit length 13 (6 + 1 + 5 + 1) keeps
             // the zeros that separate the names; without it the string would end after "Orange".
             CMYK(p, 2);
             p.inkSet = INKSET_MULTIINK;
             p.inkNames = std::string("Orange\0Green\0", 13);
         },
         {{"Orange", 0, 255, 255, false}, {"Green", 255, 0, 255, false}}},
        // libtiff counts inks past the fourth as extra samples; the file does not.
        {"SixInks",
         [](STiffPage& p) {
             // Length 21 is four times 2 bytes, then 7 and 6. The fifth and sixth inks have names
             // but no process colour to take, so they are black.
             CMYK(p, 6);
             p.inkSet = INKSET_MULTIINK;
             p.inkNames = std::string("C\0M\0Y\0K\0Orange\0Green\0", 21);
         },
         {{"C", 0, 255, 255, false}, {"M", 255, 0, 255, false}, {"Y", 255, 255, 0, false}, {"K", 0, 0, 0, false},
          {"Orange", 0, 0, 0, false}, {"Green", 0, 0, 0, false}}},
        {"PhotoshopOddBlockPadded",
         [](STiffPage& p) {
             // The same content as the unpadded case with the padding byte present; both layouts
             // must read alike.
             CMYK(p, 5, {EXTRASAMPLE_UNSPECIFIED});
             p.photoshop = Join({Resource(1006, PascalNames({"Orange"})),
                                 Resource(1007, DisplayEntries({{0, 0x1100, 0x2200, 0x3300, 0}}))});
         },
         {kCyan, kMagenta, kYellow, kBlack, {"Orange", 0x11, 0x22, 0x33, true}}},
        {"PACKZGray",
         [](STiffPage& p) {
             // PACKZ as the software lets InkNames name the ink of a gray page; no InkSet is
             // given.
             Gray(p);
             p.software = "PACKZ 8";
             p.inkNames = std::string("Spot A\0", 7);
         },
         {{"Spot A", 0, 0, 0, false}}},
        {"PACKZCMYKFifth",
         [](STiffPage& p) {
             // The fifth sample is not declared as extra and has no display entry, so the name
             // block supplies its name and the colour stays black.
             CMYK(p, 5);
             p.software = "PACKZ 8";
             p.photoshop = Resource(1006, PascalNames({"Varnish"}));
         },
         {kCyan, kMagenta, kYellow, kBlack, {"Varnish", 0, 0, 0, false}}},
    };
}

class TiffColorants : public testing::TestWithParam<SColorantCase> {};

TEST_P(TiffColorants, ChannelsAreNamedAndColoured)
{
    SColorantCase const& c = GetParam();
    STiffPage p;
    p.width = 16;
    p.height = 4;
    // The case comes after the common size and before the layout, since the planar setting depends
    // on the samples it chose.
    c.set(p);
    if (p.samples > 1)
        p.planar = PLANARCONFIG_SEPARATE;
    // The rows are made last, from a page whose samples, bits and planar layout are settled.
    p.data = qvtest::PatternRows(p, 1);
    CTiffFolder folder;
    std::string path = folder.Write("inks.tif", p);
    // Declared before the page is opened, so that a message raised while opening is there to
    // explain a failure.
    CRecordingDialogs dialogs;
    CTIFFPageBuffer page;
    ASSERT_TRUE(OpenTiffPage(page, path, false)) << FirstMessage(dialogs);
    // An assertion, not an expectation: with another count the loop would ask for channels the
    // page does not have.
    ASSERT_EQ(page.ChannelCount(), int(c.inks.size()));
    for (size_t i = 0; i < c.inks.size(); ++i) {
        SInk const& ink = c.inks[i];
        CRIPColorEntry const* e = page.ColorEntry(int(i));
        SCOPED_TRACE("channel " + std::to_string(i));
        EXPECT_EQ(std::string(e->ColorName()), ink.name);
        EXPECT_EQ((std::vector<int>{e->InkRGB[0], e->InkRGB[1], e->InkRGB[2]}), (std::vector<int>{ink.r, ink.g, ink.b}));
        EXPECT_EQ((std::vector<int>{e->EquivalentRGB[0], e->EquivalentRGB[1], e->EquivalentRGB[2]}),
                  (std::vector<int>{ink.r, ink.g, ink.b}));
        EXPECT_EQ(e->Invert, ink.invert);
    }
}

// The suffix from the case's name lets one producer be run or found by itself, instead of by
// index.
INSTANTIATE_TEST_SUITE_P(Producers, TiffColorants, testing::ValuesIn(Cases()),
                         [](testing::TestParamInfo<SColorantCase> const& info) { return std::string(info.param.name); });

} // namespace
