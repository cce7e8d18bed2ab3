// Writes the seed corpora of the codec fuzzers (fuzz/corpus/codec_*/) from
// round trips of the raster fixtures. Built with the project as
// tool_codec_make_corpus; run from the source tree:
//   build/tools/tool_codec_make_corpus fuzz/corpus
// Each seed starts with the fuzzer's 4-byte header (see fuzz/codec_*.cpp).
#include "ToolOptions.h"
#include "foundation/codecs/CCITTCodec.h"
#include "foundation/codecs/LZWCodec.h"
#include "foundation/codecs/PGBCodec.h"
#include "foundation/codecs/RASCodec.h"
#include "foundation/codecs/RunLengthCodec.h"
#include "support/RasterFixtures.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Puts the header in front of the coded stream and saves both as one seed. Two bytes hold the
// width less one, low byte first, then come one byte for the rows and one for the flags. The rows
// byte is stored just as the caller passes it, so the callers decide whether it holds the count or
// the count less one.
void Write(const std::string& dir, const std::string& name, int width, int rows, uint8_t flags,
           const uint8_t* stream, int length)
{
    std::filesystem::create_directories(dir);
    // For a width of 200 the first two bytes are C7 00, since 199 is 0xC7. Widths up to 65536 fit,
    // while rows above 255 would lose their high bits.
    std::vector<uint8_t> seed = {uint8_t((width - 1) & 0xFF), uint8_t((width - 1) >> 8), uint8_t(rows), flags};
    seed.insert(seed.end(), stream, stream + length);
    FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    // Only this seed is left out when its file can't be opened. The run goes on and still ends
    // with status 0.
    if (!f)
        return;
    std::fwrite(seed.data(), 1, seed.size(), f);
    std::fclose(f);
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv,
            "usage: tool_codec_make_corpus [corpus-folder]\n"
            "Writes the seeds of the codec fuzzers under the folder (fuzz/corpus when none is given).\n",
            0, 1);
        status >= 0)
        return status;
    const std::string root = argc > 1 ? argv[1] : "fuzz/corpus";
    for (auto kind : qvtest::AllRasterKinds()) {
        // 31 and 33 lie on either side of a 32-bit boundary, 1 is the narrowest row, and 200 ends
        // partway through a word (6 x 32 + 8).
        for (int width : {1, 31, 33, 200}) {
            const int rows = 16;
            auto page = qvtest::GenerateRasterPage(qvtest::MakeRasterPlan(kind, width, rows, 2));
            const std::string name = std::string(qvtest::RasterKindName(kind)) + "_" + std::to_string(width);
            // One buffer serves all the encoders in turn. Each result is written out before the
            // next call overwrites it, so a Write must stay directly behind its encoder.
            std::vector<uint8_t> out(page.size() * 40 + 256);
            // Encoders return the coded length, and a result of zero or less leaves no seed.
            int n = CompressPGBBand(page.data(), width, rows, out.data(), int(out.size()), true);
            if (n > 0)
                Write(root + "/codec_pgb", name, width, rows - 1, 1, out.data(), n);
            n = CompressRASBand(page.data(), width, rows, out.data(), int(out.size()), nullptr);
            if (n > 0)
                Write(root + "/codec_ras", name, width, rows - 1, 0, out.data(), n);
            std::vector<uint8_t> work(size_t(CCITTEncodeWorkSize(width, rows, 32)));
            n = EncodeCCITTBand(page.data(), width, rows, 32, out.data(), int(out.size()), work.data(), nullptr,
                                kCCITTTwoDimensional | kCCITTEOFB);
            if (n > 0)
                Write(root + "/codec_ccitt", name, width, rows - 1, 1, out.data(), n);
            // The rows byte is 16 for these seeds, where the three codecs above store rows - 1,
            // which is 15.
            n = CompressLZW(reinterpret_cast<const uint8_t*>(page.data()), width, rows, 32, out.data(),
                            int(out.size()), nullptr, nullptr, 0);
            if (n > 0)
                Write(root + "/codec_lzw", name, width, rows, 0, out.data(), n);
            std::vector<uint8_t> lwork(size_t(RunLengthEncodeWorkSize(width, 1, 32)));
            const size_t wpr = qvtest::RasterWordsPerRow(width);
            // Codes a single row, the sixth of the 16, found by stepping five rows of words into
            // the page. The header's rows byte is therefore free to tell the two forms apart: 0
            // here, 1 for the word form below.
            n = EncodeRunLengthLine(page.data() + 5 * wpr, width, 1, 32, out.data(), int(out.size()), lwork.data(),
                                    nullptr, kRunLengthByteForm);
            if (n > 0)
                Write(root + "/codec_runlength", name + "_byte", width, 0, 0, out.data(), n);
            n = EncodeRunLengthLine(page.data() + 5 * wpr, width, 1, 32, out.data(), int(out.size()), lwork.data(),
                                    nullptr, kRunLengthWordForm | kRunLengthHighByteFirst);
            if (n > 0)
                Write(root + "/codec_runlength", name + "_word", width, 1, 0, out.data(), n);
        }
    }
    return 0;
}
