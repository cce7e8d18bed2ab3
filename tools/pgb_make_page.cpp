// Writes one PGB page-buffer file made by the test generator
// (tests/support/PGBBytes.h), for trying the program or other readers on
// pages of a chosen form. Built with the project as tool_pgb_make_page:
//
//   build/tools/tool_pgb_make_page out.PGB [key=value ...]
//
// Keys (defaults in brackets): width [2480] height [3508] band [256]
// depth [1] packing [32] channels [1] style [1] version [15] high [0]
// offsetsfirst [0] compress [1] shorttrailer [0] header (bytes) [0]
// blanks [32] kind (blank|solid|am|fm|lineart|checker) [am] seed [1]
// corrupt (truncated|offset|band0|height|channels|width) [none].
#include "ToolOptions.h"
#include "support/PGBBytes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Passed to ToolOptions and also printed after a message about a bad argument. The defaults are
// repeated as fallbacks in main, so a change to one has to be made in both.
char const kUsage[] = "usage: tool_pgb_make_page out.PGB [key=value ...]\n"
                      "Writes one PGB page made by the test generator. Keys [defaults]:\n"
                      "  width [2480] height [3508] band [256] depth [1] packing [32, or 4 at depth 8]\n"
                      "  channels [1] style [1] version [15] high [0] offsetsfirst [0] compress [1]\n"
                      "  shorttrailer [0] header (bytes) [0] blanks [32] seed [1]\n"
                      "  kind (blank|solid|am|fm|lineart|checker) [am]\n"
                      "  corrupt (truncated|offset|band0|height|channels|width) [none]\n";

// A key missing from this table is refused as unknown, even if main reads it. A new key therefore
// needs an entry here, a line in the usage text and a place in main that uses it.
char const* const kKeys[] = {"width", "height", "band", "depth", "packing", "channels", "style", "version", "high",
    "offsetsfirst", "compress", "shorttrailer", "header", "blanks", "seed", "kind", "corrupt"};

} // namespace

// Collects the options, fills a page layout from them, checks it, builds the whole page in memory
// and only then opens the output file. Arguments refused here end with status 2, a failed write
// with 1.
int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv, kUsage, 1); status >= 0)
        return status;
    std::map<std::string, std::string> options;
    // argv[1] is the output file, so the options begin at 2.
    for (int i = 2; i < argc; ++i) {
        // The first equals sign divides the argument, so width=100 gives the key width and the
        // value 100, and a value may itself contain an equals sign.
        char const* eq = std::strchr(argv[i], '=');
        if (eq == nullptr) {
            std::fprintf(stderr, "not key=value: %s\n%s", argv[i], kUsage);
            return 2;
        }
        std::string const key(argv[i], size_t(eq - argv[i]));
        bool known = false;
        for (char const* k : kKeys)
            known = known || key == k;
        if (!known) {
            std::fprintf(stderr, "unknown key: %s\n%s", key.c_str(), kUsage);
            return 2;
        }
        // When a key is given twice, the last value wins.
        options[key] = eq + 1;
    }
    // Reads decimal numbers. Text that does not start with a number counts as 0, so the switches
    // want high=1; high=yes would leave it off.
    auto number = [&](char const* key, long fallback) {
        auto it = options.find(key);
        return it == options.end() ? fallback : std::strtol(it->second.c_str(), nullptr, 10);
    };
    qvtest::SPGBPageLayout s;
    s.width = int(number("width", 2480));
    s.height = int(number("height", 3508));
    s.bandHeight = int(number("band", 256));
    s.depth = int(number("depth", 1));
    // The default depends on the depth, which must therefore be read first: 32 for depth 1,
    // otherwise 4.
    s.packingUnit = int(number("packing", s.depth == 1 ? 32 : 4));
    s.channels = int(number("channels", 1));
    s.style = int(number("style", 1));
    s.version = int(number("version", 15));
    s.highByteFirst = number("high", 0) != 0;
    s.offsetsFirst = number("offsetsfirst", 0) != 0;
    s.compress = number("compress", 1) != 0;
    s.shortTrailer = number("shorttrailer", 0) != 0;
    s.headerBytes = size_t(number("header", 0));
    s.blankLine = int(number("blanks", 32));
    s.seed = uint32_t(number("seed", 1));
    static std::map<std::string, qvtest::RasterKind> const kinds = {{"blank", qvtest::RasterKind::Blank},
        {"solid", qvtest::RasterKind::Solid}, {"am", qvtest::RasterKind::AMHalftone}, {"fm", qvtest::RasterKind::FM},
        {"lineart", qvtest::RasterKind::LineArt}, {"checker", qvtest::RasterKind::Checkerboard}};
    // Without this key the layout keeps the kind it was constructed with.
    if (options.count("kind")) {
        auto it = kinds.find(options["kind"]);
        if (it == kinds.end()) {
            std::fprintf(stderr, "unknown kind: %s\n", options["kind"].c_str());
            return 2;
        }
        s.kind = it->second;
    }
    // Zero and negative sizes stop here, before the generator sees them, and so does a key such as
    // width=abc, which was read as 0. A zero band height is asked for with corrupt=band0, not
    // band=0.
    if (s.width <= 0 || s.height <= 0 || s.bandHeight <= 0 || (s.depth != 1 && s.depth != 8) || s.channels <= 0
        || s.packingUnit <= 0) {
        std::fprintf(stderr, "a geometry the generator cannot make\n");
        return 2;
    }
    std::string bytes;
    if (options.count("corrupt")) {
        static std::map<std::string, qvtest::PGBCorruption> const corrupt
            = {{"truncated", qvtest::PGBCorruption::TruncatedTable}, {"offset", qvtest::PGBCorruption::OffsetPastEnd},
                {"band0", qvtest::PGBCorruption::BandHeightZero}, {"height", qvtest::PGBCorruption::HugeHeight},
                {"channels", qvtest::PGBCorruption::HugeChannels}, {"width", qvtest::PGBCorruption::HugeWidth}};
        auto it = corrupt.find(options["corrupt"]);
        if (it == corrupt.end()) {
            std::fprintf(stderr, "unknown corruption: %s\n", options["corrupt"].c_str());
            return 2;
        }
        // The damaged page is made from the same layout, so the other keys still apply.
        bytes = qvtest::CorruptPGBPage(s, it->second);
    } else {
        bytes = qvtest::BuildPGBPage(s).bytes;
    }
    // Opened only after all options have been accepted, so a mistyped one leaves an existing file
    // as it was.
    FILE* f = std::fopen(argv[1], "wb");
    // The tests run from left to right and stop at the first failure. Closing is checked too,
    // because buffered bytes may reach the disk only then, and a full disk can first show up
    // there.
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size() || std::fclose(f) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
