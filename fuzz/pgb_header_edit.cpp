// Header edits over arbitrary header text: the key lists of the RIP input's
// page-buffer writer and of the down-sample cache's level files (with their
// per-channel coverage lists and a new /Colorants block). The measured
// length must be the written one, and the result terminated.
#include "raster/PGBFile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The values are fixed, so between inputs only the header text varies. They agree with one
// another: 19843 pixels round up to 19872, a multiple of 32, which is 2484 bytes a line, and 256
// such lines make 635904 bytes.
void RIPWriterKeys(SPGBHeaderKeyList& l)
{
    l.Add(kPGBIntegerKey, "/ImageWidth", "19843");
    l.Add(kPGBIntegerKey, "/ImageHeight", "28063");
    l.Add(kPGBIntegerKey, "/BandHeight", "256");
    l.Add(kPGBIntegerKey, "/MaxBand", "110");
    l.Add(kPGBIntegerKey, "/BytesInLine", "2484");
    l.Add(kPGBIntegerKey, "/DataWidth", "19872");
    l.Add(kPGBIntegerKey, "/BytesInBand", "635904");
    l.Add(kPGBIntegerKey, "/Compressed", "7");
    l.Add(kPGBRealKey | kPGBKeyOptional, "/AreaCoverage", "-1.0");
    l.Add(kPGBStringKey, "/ColorName", "(Cyan)");
    l.Add(kPGBStringKey | kPGBKeyOptional, "/ColorantName", "(Cyan)");
    // The nested parentheses are balanced, so the value's end is the outer one, not the first
    // closing one.
    l.Add(kPGBStringKey, "/JobName", "(Job (C))");
    l.Add(kPGBStringKey | kPGBKeyOptional, "/JobNameUTF8", "(Job (C))");
}

// Here a line is 2481 bytes at depth 8, padded to 2484, and 64 lines give 158976. The composite
// form adds four keys in the middle of the list.
void LevelKeys(SPGBHeaderKeyList& l, bool composite)
{
    l.Add(kPGBIntegerKey, "/ImageWidth", "2481");
    l.Add(kPGBIntegerKey, "/ImageHeight", "3508");
    l.Add(kPGBIntegerKey, "/BandHeight", "64");
    l.Add(kPGBIntegerKey, "/MaxBand", "55");
    l.Add(kPGBIntegerKey, "/BytesInLine", "2484");
    l.Add(kPGBIntegerKey, "/DataWidth", "19872");
    l.Add(kPGBIntegerKey, "/BytesInBand", "158976");
    l.Add(kPGBBooleanKey, "/HighByteFirst", "false");
    l.Add(kPGBIntegerKey, "/Compressed", "7");
    l.Add(kPGBIntegerKey | kPGBKeyOptional, "/RasterDepth", "8");
    l.Add(kPGBIntegerKey | kPGBKeyOptional, "/PackingUnit", "4");
    l.Add(kPGBIntegerKey, "/ColorType", "5");
    l.Add(kPGBIntegerKey | kPGBKeyOptional, "/InterleavingStyle", "3");
    // The last argument matches the four entries in the array text.
    l.Add(kPGBArrayKey, "/ColorBits", "[\n\t\t8\n\t\t8\n\t\t8\n\t\t0\n\t]", 4);
    if (composite) {
        l.Add(kPGBIntegerKey, "/NumChannels", "3");
        l.Add(kPGBArrayKey, "/ColorValues", "[\n\t\t1\n\t\t2\n\t\t3\n\t\t0\n\t]", 4);
        l.Add(kPGBStringKey, "/ColorantFamily", "(DeviceRGB)");
        l.Add(kPGBStringKey, "/ColorName", "(Composite)");
    }
    l.Add(kPGBIntegerKey, "/XResolution", "300");
    l.Add(kPGBIntegerKey, "/YResolution", "300");
    l.Add(kPGBRealKey, "/XResFrac", "0.000000");
    l.Add(kPGBRealKey, "/YResFrac", "0.000000");
    l.Add(kPGBIntegerKey | kPGBKeyOptional, "/PageHeaderVersion", "11");
}

constexpr char kComposite[] = "/Colorants\n\t[\n\t\t<<\n\t\t\t/Channel 0\n\t\t\t/ColorantName (Red)\n\t\t\t/sRGBOriginal\n"
                              "\t\t\t[\n\t\t\t\t1\n\t\t\t\t0\n\t\t\t\t0\n\t\t\t]\n\t\t\t/NeutralDensity -1.0\n"
                              "\t\t\t/AreaCoverage -1.0\n\t\t>>\n\t]\n";

// Edits the text twice, first with no buffer to get the length, then into a buffer of that size. A
// refusal is accepted only from the first pass.
void Run(std::string const& text, SPGBHeaderKeyList list, SPGBHeaderKeyList* channels, int count,
         char const* colorants)
{
    // Both copies are taken before measuring, because the edit gets non-const pointers to the
    // lists; the second pass thus starts from the same state as the first.
    SPGBHeaderKeyList copy = list;
    std::vector<SPGBHeaderKeyList> channelCopies(channels, channels + count);
    int measured = 0;
    if (!CPGBFile::EditHeaderText(&list, text.c_str(), 0, nullptr, 0, &measured, channels, count, colorants))
        return;
    // One byte more than measured leaves room for the terminator. The '#' fill matters: with
    // zeros, a terminator the edit never wrote would go unnoticed.
    std::vector<char> out(size_t(measured) + 1, '#');
    int written = -1;
    if (!CPGBFile::EditHeaderText(&copy, text.c_str(), 0, out.data(), int(out.size()), &written,
                                  channelCopies.data(), count, colorants))
        abort(); // what could be measured must be written
    // Equality is tested first, which keeps the index inside the buffer: with 10 measured, out has
    // 11 bytes and out[10] must be zero.
    if (written != measured || out[size_t(written)] != 0 || std::strlen(out.data()) > size_t(written))
        abort();
}

} // namespace

// Each input goes through three independent edits; a refused one doesn't stop the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string text(reinterpret_cast<char const*>(data), size);
    text = text.c_str(); // a header text ends at its first zero byte

    SPGBHeaderKeyList rip;
    RIPWriterKeys(rip);
    Run(text, rip, nullptr, 0, nullptr);

    // The lists are built anew in each round, since Run passes the channel lists themselves to the
    // measuring edit.
    for (bool composite : {false, true}) {
        SPGBHeaderKeyList level;
        LevelKeys(level, composite);
        SPGBHeaderKeyList channels[4];
        for (SPGBHeaderKeyList& c : channels)
            c.AddAnchored(kPGBRealKey, "/AreaCoverage", "-1.0", composite ? "/ColorantMixing" : "/NeutralDensity",
                          kPGBRealKey, "\t\t\t");
        // The composite round passes three lists, in step with its /NumChannels of 3, and leaves
        // the fourth unused.
        Run(text, level, channels, composite ? 3 : 4, composite ? kComposite : nullptr);
    }
    return 0;
}
