// Writes LEN, PDI and RAS (EWF) files made by the byte builders of the
// tests: the seed corpora of the three readers' fuzzers and, when a second
// folder is given, the same files with their extensions for trying the
// inputs by hand. Built with the project as tool_raster_files_make_corpus;
// run from the source tree:
//   build/tools/tool_raster_files_make_corpus fuzz/corpus [samples-folder]
//
// LEN: both byte orders, both code widths, with and without zlib; lines
// with runs of 127, 128, 300, 32767 and 32768 pixels; blank lines; a second
// header block; an authentication chain with and without its MD5 block.
// PDI: headers of several line lengths and resolutions. RAS: one and four
// channels, depth 1 and 8, a channel shorter than a band in both forms of
// its view table, a thumbnail and a header extension, bands coded with the
// project's bit-run codec.
#include "ToolOptions.h"
#include "support/LENBytes.h"
#include "support/PDIBytes.h"
#include "support/RASBytes.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string gSamples;

void Write(std::string const& dir, std::string const& name, std::string const& bytes, char const* extension)
{
    auto put = [&](std::string const& path) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        FILE* f = std::fopen(path.c_str(), "wb");
        if (f == nullptr)
            return;
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    };
    put(dir + "/" + name);
    if (!gSamples.empty())
        put(gSamples + "/" + name + "." + extension);
}

std::vector<uint32_t> Rows(qvtest::RasterKind kind, int width, int height, uint32_t seed)
{
    qvtest::RasterPlan plan = qvtest::MakeRasterPlan(kind, width, height, seed);
    plan.cell = 2;
    std::vector<uint32_t> rows = qvtest::GenerateRasterPage(plan);
    int per = (width + 31) / 32;
    if (height > 2) // a blank line
        std::fill(rows.begin() + per, rows.begin() + 2 * per, 0u);
    return rows;
}

// One line of `white` white pixels, then black to the width.
std::vector<uint32_t> RunLine(int width, int white)
{
    std::vector<uint32_t> row(size_t((width + 31) / 32), 0u);
    for (int x = white; x < width; ++x)
        row[size_t(x / 32)] |= 0x80000000u >> (x % 32);
    return row;
}

void LENFiles(std::string const& dir)
{
    for (bool big : {false, true})
        for (uint32_t compression : {1u, 2u, 65u, 66u}) {
            qvtest::SLENFixture f;
            f.width = 300;
            f.rows = Rows(qvtest::RasterKind::FM, 300, 6, compression);
            f.bigEndian = big;
            f.compression = compression;
            f.chain = {qvtest::LENMD5Block()};
            Write(dir, std::string(big ? "be" : "le") + "_" + std::to_string(compression), qvtest::BuildLENFile(f),
                  "len");
        }
    struct SRun {
        char const* name;
        int width;
        uint32_t compression;
    };
    SRun const runs[] = {{"run127", 127, 2}, {"run128", 128, 2}, {"run300", 300, 2}, {"run32767", 32767, 1},
                         {"run32768", 32768, 1}};
    for (SRun const& r : runs) {
        qvtest::SLENFixture f;
        f.width = r.width;
        f.rows = RunLine(r.width, 0);
        std::vector<uint32_t> white = RunLine(r.width, r.width / 3);
        f.rows.insert(f.rows.end(), white.begin(), white.end());
        f.compression = r.compression;
        f.bigEndian = r.width == 32768;
        Write(dir, r.name, qvtest::BuildLENFile(f), "len");
    }
    qvtest::SLENAuthBlock other;
    other.bytes.assign(40, 0x21);
    qvtest::SLENFixture f;
    f.width = 64;
    f.rows = Rows(qvtest::RasterKind::LineArt, 64, 8, 1);
    f.chain = {other, other};
    Write(dir, "chain_without_md5", qvtest::BuildLENFile(f), "len");
    f.chain = {other, qvtest::LENMD5Block()};
    f.secondBlock = true;
    f.bigEndian = true;
    Write(dir, "second_block_chain", qvtest::BuildLENFile(f), "len");
    f.rows.assign(f.rows.size(), 0u);
    Write(dir, "blank", qvtest::BuildLENFile(f), "len");
}

void PDIFiles(std::string const& dir)
{
    struct SPage {
        char const* name;
        int width;
        int height;
        char const* xdpmm;
        char const* ydpmm;
    };
    SPage const pages[] = {{"small", 64, 4, "94", "94"}, {"line1001", 8008, 1, "47", "94"}, {"line7", 56, 9, "118", "59"}};
    for (SPage const& p : pages) {
        qvtest::SPDIFixture f;
        f.width = p.width;
        f.rows = Rows(qvtest::RasterKind::Checkerboard, p.width, p.height, 2);
        f.xdpmm = {p.xdpmm};
        f.ydpmm = {p.ydpmm};
        Write(dir, p.name, qvtest::BuildPDIFile(f), "cyn");
    }
}

void RASFiles(std::string const& dir)
{
    struct SPage {
        char const* name;
        int width, height, depth, bandHeight, channels;
        bool old;
    };
    SPage const pages[] = {{"gray", 64, 9, 1, 4, 1, false},       {"cmyk", 33, 5, 1, 4, 4, false},
                           {"depth8", 16, 8, 8, 4, 1, false},     {"short", 40, 3, 1, 16, 2, false},
                           {"short_old_table", 40, 3, 1, 16, 2, true}};
    for (SPage const& p : pages) {
        qvtest::SRASFixture f;
        f.width = p.width;
        f.height = p.height;
        f.depth = p.depth;
        f.bandHeight = p.bandHeight;
        f.channels = p.channels;
        f.oldShortTable = p.old;
        f.colorSpace = p.channels == 4 ? "DeviceCMYK" : "DeviceGray";
        if (p.depth == 1) {
            f.planes = qvtest::RASPlanes(p.width, p.height, p.channels, qvtest::RasterKind::FM);
        } else {
            std::vector<uint32_t> plane(size_t(f.BytesPerLine() / 4) * size_t(p.height));
            for (size_t i = 0; i < plane.size(); ++i)
                plane[i] = uint32_t(i * 0x01030507u);
            f.planes = {plane};
        }
        if (p.channels == 1) {
            f.thumbnailWidth = 4;
            f.thumbnailHeight = 2;
            f.extension = {9, 8, 7, 6};
        }
        Write(dir, p.name, qvtest::BuildRASFile(f), "ras");
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (int status = ToolOptions(argc, argv,
            "usage: tool_raster_files_make_corpus [corpus-folder [samples-folder]]\n"
            "Writes the seeds of the LEN, PDI and RAS reader fuzzers under the corpus folder (fuzz/corpus\n"
            "when none is given) and, with a samples folder, the same files with their extensions there.\n",
            0, 2);
        status >= 0)
        return status;
    std::string root = argc > 1 ? argv[1] : "fuzz/corpus";
    gSamples = argc > 2 ? argv[2] : "";
    LENFiles(root + "/len_reader");
    PDIFiles(root + "/pdi_reader");
    RASFiles(root + "/ras_reader");
    return 0;
}
