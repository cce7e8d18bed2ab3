#include "inputs/cache/FirstLevelPieces.h"

#include "foundation/ByteOrder.h"
#include "foundation/Dialogs.h"
#include "foundation/Memory.h"
#include "inputs/cache/DownSampleManager.h"
#include "inputs/cache/LevelThreads.h"
#include "inputs/cache/ReducerLines.h"
#include "inputs/rip/RIPPageBuffer.h"
#include "platform/FileCalls.h"
#include "raster/PGBFile.h"
#include "raster/PageBuffer.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <numeric>

namespace {

std::atomic<int> gFirstLevelPieceLines{0};

// The source lines [from, to) of channel c of band k of a piece (read
// first with readBand), through the page's codec as spans where it gives
// them (one channel), else as band access gives the band:
// *src describes them for the first step's reducer (with *lines when some
// are spans). False on any failure (the source is read again the plain way
// by the build that follows).
bool ReadSourceLines(SFirstLevel const& f, CPageBuffer* reader, int k, int c, bool readBand, int from, int to,
                     bool spans, uint8_t const* raw, int rawSize, SPieceScratch* s, int totalLines, int64_t* ink,
                     SDownSampleBand* src, SDownSampleSpans* lines)
{
    const int B = f.sourceBandHeight, H = f.source.height;
    const int held = k == f.sourceBands - 1 ? int(H - int64_t(k) * B) : B;
    const int64_t rowBytes = f.sourceRowBytes;
    uint8_t* data = nullptr;
    bool anySpans = false;
    if (spans) {
        const size_t room = size_t(rowBytes) * size_t(B) + kBandSpare;
        if (s->lines.size() < room)
            s->lines.resize(room);
        s->spans.Clear();
        if (!reader->DecompressBandSpansQuietly(s->lines.data(), int(rowBytes * 8), held, raw, rawSize, k, &s->spans)
            || s->spans.first.size() != size_t(held))
            return false;
        data = s->lines.data();
        for (int l = from; l < to; ++l) {
            uint8_t* row = data + int64_t(l) * rowBytes;
            if (s->spans.first[size_t(l)] >= 0) {
                // Counted by the reducer (SpanPixels) as it counts them into the cells.
                anySpans = true;
                continue;
            }
            // A line the codec kept as bits, as stored: in host-order words,
            // the bits after its last pixel clear.
            if (f.swapWords)
                for (int64_t i = 0; i + 4 <= rowBytes; i += 4) {
                    uint32_t w;
                    std::memcpy(&w, row + i, 4);
                    w = __builtin_bswap32(w);
                    std::memcpy(row + i, &w, 4);
                }
            LinesWithClearPadding(row, row, f.source.width, 1, rowBytes);
            *ink += CountLines(row, f.source.width, 1, rowBytes, true);
        }
        *lines = SDownSampleSpans{s->spans.pairs.data(), s->spans.first.data() + from, s->spans.count.data() + from};
    } else {
        if (readBand && !reader->ReadBand(k, true, false))
            return false;
        const int64_t bytes = rowBytes * B;
        if ((f.restore || f.oneBit) && int64_t(s->lines.size()) < bytes)
            s->lines.resize(size_t(bytes));
        data = ReducerLines(reader, c, held, rowBytes, f.restore, f.oneBit, s->lines.empty() ? nullptr : s->lines.data());
        if (data == nullptr)
            return false;
        if (f.rootFactor == 1)
            *ink += CountLines(data + int64_t(from) * rowBytes, f.source.width, to - from, rowBytes, f.oneBit);
    }
    *src = SDownSampleBand{f.source.width, to - from, totalLines, f.sourceDepth, int32_t(rowBytes),
                           data + int64_t(from) * rowBytes, anySpans ? lines : nullptr};
    return true;
}

// Source lines a piece may hold so that it is a whole number of the cells
// of every chain it makes: more chains are left to a read of their own.
constexpr int64_t kMostPieceLines = 8192;

// Rows of a level only passed through, held at a time.
constexpr int kPassedRows = 32;

// One step of a piece's way down: its reducer, the band its rows go into
// (all the piece's rows for a level that is kept, a few reused for one only
// passed through), how many rows the steps below have taken, and those
// steps: the next of its chain, and the first of every chain that starts
// from its level.
struct SPieceStage {
    CDownSampleData* reducer = nullptr;
    CDotGainLUT const* table = nullptr; // the dot gain of the source's step
    SDownSampleBand out;
    uint8_t* storage = nullptr;
    int rows = 0;      // the piece's rows at this level
    int chunk = 0;     // rows of a band
    int bandTop = 0;   // the piece's row the band starts with
    int fed = 0;       // rows the steps below have taken
    std::vector<SPieceStage*> below;
};

// Lines of a stage reduced, and every row they finish handed on to the
// stages below, as they come.
bool FeedStage(SPieceStage& st, SDownSampleBand* src)
{
    st.reducer->ResetSrcData();
    for (;;) {
        if (!st.reducer->DownSample(src, &st.out, st.table))
            return false;
        const bool full = st.reducer->ExhaustedDstData();
        const int upto = st.bandTop + (full ? st.out.bandLines : st.reducer->DstLines());
        if (!st.below.empty() && upto > st.fed) {
            for (SPieceStage* next : st.below) {
                SDownSampleBand rows{st.out.width, upto - st.fed, st.rows, 8, st.out.rowBytes,
                                     st.out.data + int64_t(st.fed - st.bandTop) * st.out.rowBytes};
                if (!FeedStage(*next, &rows))
                    return false;
            }
            st.fed = upto;
        }
        if (full) {
            st.bandTop += st.out.bandLines;
            if (st.bandTop >= st.rows)
                return st.reducer->ExhaustedSrcData();
            st.out.bandLines = std::min(st.chunk, st.rows - st.bandTop);
            st.out.data = st.chunk >= st.rows ? st.storage + int64_t(st.bandTop) * st.out.rowBytes : st.storage;
            st.reducer->ResetDstData();
        }
        if (st.reducer->ExhaustedSrcData())
            return true;
    }
}

} // namespace

namespace {

// A write of a level file that failed: the first one's cause kept with the
// file (a full disk noted by this thread's file calls since `fullBefore`
// counts as one, whatever errno holds by now). Under f.writeLock or on the
// program's thread once no piece runs.
void NoteWriteError(SFirstLevel& f, std::string const& hfsPath, unsigned fullBefore)
{
    int error = errno;
    if (PlatformDiskFullCount() != fullBefore && error != ENOSPC && error != EDQUOT)
        error = ENOSPC;
    if (f.writeError != 0)
        return;
    f.writeError = error != 0 ? error : EIO;
    f.unwritten = hfsPath;
}

} // namespace

// One piece of a level made first: its source rows read and reduced through
// every step of every chain, each chain's last rows into its image, the rows
// of the levels on the way that are written into the chain's s->chains rows.
// The page's own pixels of the piece go to *ink.
bool ReduceFirstPiece(SFirstLevel& f, int piece, CPageBuffer* reader, SPieceScratch* s, int64_t* ink)
{
    const int C = f.channels;
    std::vector<SFirstBranch*> const chains = f.Branches();
    const size_t N = chains.size();
    const int64_t perPiece = int64_t(f.pieceRows) * f.factor;
    const int64_t s0 = int64_t(piece) * perPiece, s1 = std::min<int64_t>(s0 + perPiece, f.source.height);
    if (s0 >= s1 || C < 1 || int(f.dotGainTables.size()) != C || f.from >= 0)
        return false;
    // With dot gain the source lines around the piece's, within a channel's
    // window, are read too: its first step takes them into its window only.
    std::vector<int> above(size_t(C), 0), below(size_t(C), 0);
    int64_t read0 = s0, read1 = s1;
    for (int c = 0; c < C; ++c) {
        CDotGainLUT const* t = f.dotGainTables[size_t(c)];
        const int radius = t == nullptr ? 0 : t->radius == 1 ? 1 : 2;
        above[size_t(c)] = int(std::min<int64_t>(radius, s0));
        below[size_t(c)] = int(std::min<int64_t>(radius, f.source.height - s1));
        read0 = std::min(read0, s0 - above[size_t(c)]);
        read1 = std::max(read1, s1 + below[size_t(c)]);
    }
    // Every chain and every channel has its own reducers; the rows of a
    // channel lie after those of the channels before it (the planes of a
    // level's band).
    std::vector<std::unique_ptr<CDownSampleData>> reducers;
    std::vector<std::vector<std::vector<SPieceStage>>> stages(N);
    std::vector<int> pieceRows(N, 0); // the piece's rows of each chain's last level
    s->chains.resize(N);
    for (size_t b = 0; b < N; ++b) {
        SFirstBranch& br = *chains[b];
        const int n = int(br.steps.size());
        if (n < 1 || (br.from >= 0 && size_t(br.from) >= b))
            return false;
        SLevelGeometry const& last = br.levels.back();
        const int r0 = piece * br.pieceRows, r1 = std::min(r0 + br.pieceRows, last.height);
        if (r0 >= r1)
            return false;
        pieceRows[b] = r1 - r0;
        // The piece's lines at every level on the way.
        std::vector<int> lines(size_t(n) + 1);
        lines[0] = br.from < 0 ? int(s1 - s0) : pieceRows[size_t(br.from)];
        for (int i = 0; i < n; ++i)
            lines[size_t(i) + 1] = (lines[size_t(i)] + br.steps[size_t(i)] - 1) / br.steps[size_t(i)];
        if (lines[size_t(n)] != r1 - r0)
            return false;
        SPieceScratch::SChain& scratch = s->chains[b];
        scratch.between.resize(size_t(n));
        scratch.rows.resize(size_t(n));
        stages[b].assign(size_t(C), std::vector<SPieceStage>(size_t(n)));
        const int64_t plane = int64_t(last.bytesInLine) * last.height;
        for (int i = 0; i < n; ++i) {
            SLevelGeometry const& g = br.levels[size_t(i)];
            SLevelGeometry const* up = i > 0 ? &br.levels[size_t(i) - 1]
                                             : br.from >= 0 ? &chains[size_t(br.from)]->levels.back() : nullptr;
            const int srcWidth = up != nullptr ? up->width : f.source.width;
            const int srcDepth = up != nullptr ? 8 : f.sourceDepth;
            const int rows = lines[size_t(i) + 1];
            const bool kept = i + 1 == n || br.written[size_t(i)] != nullptr;
            const int chunk = kept ? rows : std::min(kPassedRows, rows);
            uint8_t* storage = nullptr;
            if (i + 1 == n) {
                storage = br.image.data() + int64_t(r0) * g.bytesInLine;
            } else if (kept) {
                // The room of rows a piece before let go, where there is some.
                std::vector<uint8_t>& to = scratch.rows[size_t(i)];
                if (to.capacity() == 0) {
                    std::lock_guard<std::mutex> hold(f.writeLock);
                    if (!f.spare.empty()) {
                        to = std::move(f.spare.back());
                        f.spare.pop_back();
                    }
                }
                to.assign(size_t(g.bytesInLine) * size_t(rows) * size_t(C), 0);
                storage = to.data();
            } else {
                // A few rows, reused: every row's pixels are written, only its
                // padding (after the width) is cleared.
                std::vector<uint8_t>& to = scratch.between[size_t(i)];
                to.resize(size_t(g.bytesInLine) * size_t(chunk) * size_t(C));
                if (g.bytesInLine > g.width)
                    for (size_t row = 0; row < size_t(chunk) * size_t(C); ++row)
                        std::memset(to.data() + row * size_t(g.bytesInLine) + size_t(g.width), 0,
                                    size_t(g.bytesInLine - g.width));
                storage = to.data();
            }
            for (int c = 0; c < C; ++c) {
                auto r = std::unique_ptr<CDownSampleData>(new (std::nothrow) CDownSampleData);
                if (r == nullptr || !r->SetParameters(br.steps[size_t(i)], srcWidth, lines[size_t(i)], srcDepth, g.width,
                                                      rows, 8))
                    return false;
                r->AverageEdgeCells(true);
                CDotGainLUT const* table = up == nullptr ? f.dotGainTables[size_t(c)] : nullptr;
                if (table != nullptr && !r->SetupDotGain(f.paper, srcWidth, f.packing))
                    return false;
                r->CompleteSetup();
                if (table != nullptr && !r->SetDotGainMargins(above[size_t(c)], below[size_t(c)]))
                    return false;
                SPieceStage& st = stages[b][size_t(c)][size_t(i)];
                st.reducer = r.get();
                st.table = table;
                st.rows = rows;
                st.chunk = chunk;
                st.storage = storage + (i + 1 == n ? c * plane : int64_t(c) * chunk * g.bytesInLine);
                st.out = SDownSampleBand{g.width, st.chunk, st.rows, 8, g.bytesInLine, st.storage};
                r->ResetDstData();
                reducers.push_back(std::move(r));
            }
        }
    }
    // Each step's rows go on to the next of its chain and to the first of
    // the chains that start from its level.
    for (size_t b = 0; b < N; ++b)
        for (int c = 0; c < C; ++c) {
            std::vector<SPieceStage>& chain = stages[b][size_t(c)];
            for (size_t i = 0; i + 1 < chain.size(); ++i)
                chain[i].below.push_back(&chain[i + 1]);
            if (chains[b]->from >= 0)
                stages[size_t(chains[b]->from)][size_t(c)].back().below.push_back(&chain[0]);
        }
    // The source lines of the piece, band by band, into the first step of
    // every chain that starts from the source.
    const int B = f.sourceBandHeight;
    const int k0 = int(read0 / B), k1 = int((read1 - 1) / B);
    // A page whose codec works in runs hands its set pixels over as spans;
    // the stored bytes of the piece's bands are read at once.
    bool spans = C == 1 && f.rootFactor == 1 && f.oneBit && reader->DecodesSpans();
    for (size_t b = 0; b < N && spans; ++b)
        spans = chains[b]->from >= 0 || stages[b][0][0].reducer->TakesSpans();
    std::vector<int64_t> at;
    if (spans) {
        s->indexes.clear();
        s->sizes.clear();
        int64_t total = 0;
        for (int k = k0; k <= k1 && spans; ++k) {
            const int size = reader->BandSize(k);
            spans = size > 0 && reader->BandCompressed(k);
            s->indexes.push_back(k);
            s->sizes.push_back(size);
            at.push_back(total);
            total += size;
        }
        if (spans) {
            s->raw.resize(size_t(total));
            spans = reader->ReadRawBandsQuietly(s->indexes.data(), s->sizes.data(), int(s->indexes.size()),
                                                s->raw.data());
        }
    }
    // A reader opened for spans alone has no band buffers of its own.
    if (!spans && f.spansOnly.count(reader) != 0)
        return false;
    std::vector<int64_t> inks(size_t(C), 0);
    for (int k = k0; k <= k1; ++k) {
        const int64_t top = int64_t(k) * B;
        const int held = k == f.sourceBands - 1 ? int(f.source.height - top) : B;
        const size_t j = size_t(k - k0);
        for (int c = 0; c < C; ++c) {
            // The lines of the band this channel takes: its own and its margins.
            const int64_t c0 = s0 - above[size_t(c)], c1 = s1 + below[size_t(c)];
            const int from = int(std::max(c0, top) - top), to = int(std::min<int64_t>(c1, top + held) - top);
            if (from >= to && c > 0)
                continue;
            SDownSampleBand src;
            SDownSampleSpans spanLines;
            if (!ReadSourceLines(f, reader, k, c, c == 0, std::max(from, 0), std::max(to, from), spans,
                                 spans ? s->raw.data() + at[j] : nullptr, spans ? s->sizes[j] : 0, s, int(s1 - s0),
                                 &inks[size_t(c)], &src, &spanLines))
                return false;
            if (from >= to)
                continue;
            for (size_t b = 0; b < N; ++b) {
                if (chains[b]->from >= 0)
                    continue;
                SDownSampleBand lines = src;
                if (!FeedStage(stages[b][size_t(c)][0], &lines))
                    return false;
            }
        }
    }
    for (int c = 0; c < C; ++c) {
        // The source's pixels counted once, by the level's own first step.
        inks[size_t(c)] += stages[0][size_t(c)][0].reducer->SpanPixels();
        for (size_t b = 0; b < N; ++b)
            for (SPieceStage const& st : stages[b][size_t(c)])
                if (st.bandTop < st.rows || (!st.below.empty() && st.fed < st.rows))
                    return false;
        if (size_t(piece) * size_t(C) + size_t(c) < f.inks.size())
            f.inks[size_t(piece) * size_t(C) + size_t(c)] = inks[size_t(c)];
    }
    *ink = inks[0];
    return true;
}

// The piece's rows of the levels on the way kept (of every chain), and every
// band of them whose rows are all made written, in order; the rows no level
// needs any more let go. On the thread that made the piece; false when a
// band could not be written.
bool WriteMadeBands(SFirstLevel& f, int piece, SPieceScratch* s)
{
    std::lock_guard<std::mutex> hold(f.writeLock);
    std::vector<SFirstBranch*> const chains = f.Branches();
    if (s->chains.size() < chains.size())
        return false;
    for (size_t b = 0; b < chains.size(); ++b) {
        SFirstBranch& br = *chains[b];
        const size_t n = br.steps.size();
        br.held[size_t(piece)].resize(n);
        for (size_t i = 0; i + 1 < n; ++i)
            if (br.written[i] != nullptr)
                br.held[size_t(piece)][i] = std::move(s->chains[b].rows[i]);
    }
    f.made[size_t(piece)] = 1;
    const int C = f.channels;
    for (SFirstBranch* chain : chains) {
        SFirstBranch& br = *chain;
        const size_t n = br.steps.size();
        for (size_t i = 0; i + 1 < n; ++i) {
            SReductionLevel* node = br.written[i];
            if (node == nullptr)
                continue;
            SLevelGeometry const& g = node->geometry;
            const int per = br.rowsPerPiece[i];
            while (node->bandsWritten < g.bandCount) {
                const int y0 = node->bandsWritten * g.bandHeight;
                const int lines = std::min(g.bandHeight, g.height - y0);
                const int p0 = y0 / per, p1 = (y0 + lines - 1) / per;
                bool ready = true;
                for (int p = p0; p <= p1 && ready; ++p)
                    ready = f.made[size_t(p)] != 0;
                if (!ready)
                    break;
                const bool lastBand = node->bandsWritten == g.bandCount - 1;
                // The band holds the channels' planes of its lines, one after another;
                // a piece holds its rows of each channel one after another.
                for (int c = 0; c < C; ++c)
                    for (int y = y0; y < y0 + lines; ++y) {
                        const int p = y / per;
                        const int64_t pieceRows = std::min<int64_t>(per, g.height - int64_t(p) * per);
                        std::vector<uint8_t> const& rows = br.held[size_t(p)][i];
                        const size_t within =
                            size_t(int64_t(c) * pieceRows + (y - int64_t(p) * per)) * size_t(g.bytesInLine);
                        if (rows.size() < within + size_t(g.bytesInLine))
                            return false;
                        uint8_t* line = node->bandBuffer + (int64_t(c) * lines + (y - y0)) * g.bytesInLine;
                        std::memcpy(line, rows.data() + within, size_t(g.bytesInLine));
                        int64_t sum = 0;
                        for (int x = 0; x < g.width; ++x)
                            sum += line[x];
                        node->valueSums[size_t(c)] += sum;
                        node->lastColumnSums[size_t(c)] += line[g.width - 1];
                        if (lastBand && y == g.height - 1) {
                            node->lastRowSums[size_t(c)] = sum;
                            node->cornerValues[size_t(c)] = line[g.width - 1];
                        }
                    }
                const unsigned fullBefore = PlatformDiskFullCount();
                if (!node->file->WriteBand(node->bandsWritten, node->bandBuffer, g.bytesInLine * 8, lines * C)) {
                    NoteWriteError(f, node->writeName, fullBefore);
                    return false;
                }
                ++node->bandsWritten;
            }
        }
        // Rows before every level's next band are let go.
        while (br.firstHeld < f.pieces && f.made[size_t(br.firstHeld)] != 0) {
            bool needed = false;
            for (size_t i = 0; i + 1 < n && !needed; ++i) {
                SReductionLevel const* node = br.written[i];
                if (node == nullptr)
                    continue;
                SLevelGeometry const& g = node->geometry;
                const int64_t written = std::min<int64_t>(int64_t(node->bandsWritten) * g.bandHeight, g.height);
                const int64_t end = std::min<int64_t>(int64_t(br.firstHeld + 1) * br.rowsPerPiece[i], g.height);
                needed = end > written;
            }
            if (needed)
                break;
            for (std::vector<uint8_t>& rows : br.held[size_t(br.firstHeld)])
                if (rows.capacity() > 0)
                    f.spare.push_back(std::move(rows));
            std::vector<std::vector<uint8_t>>().swap(br.held[size_t(br.firstHeld)]);
            ++br.firstHeld;
        }
    }
    return true;
}

void CDownSampleManager::SetFirstLevelPieceLines(int lines) { gFirstLevelPieceLines = std::max(lines, 0); }

bool CDownSampleManager::PiecesTakeMode() const
{
    return !Composite() && m_SourceChannels >= 1;
}

namespace {

// A node of the plan as this build keeps it: geometry and place, no files.
std::unique_ptr<SReductionLevel> CopyOfNode(SReductionLevel const* from)
{
    auto node = std::unique_ptr<SReductionLevel>(new (std::nothrow) SReductionLevel);
    if (node == nullptr)
        return node;
    node->wanted = from->wanted;
    node->small = from->small;
    node->factor = from->factor;
    node->step = from->step;
    node->index = from->index;
    node->geometry = from->geometry;
    return node;
}

} // namespace

bool CDownSampleManager::PlanFirstLevel(int mode, int level, int index, bool everyChain)
{
    // Planned as the whole build plans, whatever level files stand already
    // (a read cut short may have left a chain's upper levels): steps merged
    // through a level that stands would give other pixels below it. The
    // files that stand are then only passed through, and a chain below them
    // alone starts from the deepest of them.
    std::vector<int> const shaped = m_PieceMade;
    for (int factor : m_LevelFactors)
        if (factor > 4 && !ShapeFactor(factor))
            m_PieceMade.push_back(factor);
    const bool planned = BuildLevels(mode, level, false);
    m_PieceMade = shaped;
    if (!planned || m_Root == nullptr) {
        FreeTree();
        return false;
    }
    // The way down to the level.
    std::vector<SReductionLevel*> path;
    std::function<bool(SReductionLevel*)> find = [&](SReductionLevel* parent) {
        for (SReductionLevel* n = parent->firstChild.get(); n != nullptr; n = n->nextSibling.get()) {
            path.push_back(n);
            if ((n->index == index && n->wanted && n->step > 0) || find(n))
                return true;
            path.pop_back();
        }
        return false;
    };
    SReductionLevel* root = m_Root.get();
    if (!find(root) || Composite() || root->geometry.channels < 1) {
        FreeTree();
        return false;
    }
    // The chains the pieces make from one read of the root: the level's way
    // down; the rest of its chain below it (little more work: the level's
    // rows reduced on); and with everyChain the ladder's other chains from
    // the same root, those nearest the view first, each down to its end. A
    // chain is taken while the pieces' source lines, a whole number of the
    // cells of every level they make, stay few enough for the pieces to
    // spread over the cores.
    struct SWay {
        int from = -1;                       // the way whose last level it starts from
        std::vector<SReductionLevel*> nodes; // its levels, the last made whole
        int64_t factor = 1;                  // the last level's against the root
    };
    std::vector<SWay> ways(1);
    ways[0].nodes = path;
    // A chain's levels below a node, to the last one the build makes.
    auto chainBelow = [](SReductionLevel* n) {
        std::vector<SReductionLevel*> nodes;
        for (; n != nullptr; n = n->firstChild.get()) {
            nodes.push_back(n);
            if (n->firstChild != nullptr && n->firstChild->nextSibling != nullptr)
                break;
        }
        while (!nodes.empty() && !(nodes.back()->wanted && nodes.back()->step > 0))
            nodes.pop_back();
        return nodes;
    };
    {
        SWay below;
        below.from = 0;
        SReductionLevel* next = path.back()->firstChild.get();
        if (next != nullptr && next->nextSibling == nullptr)
            below.nodes = chainBelow(next);
        if (!below.nodes.empty())
            ways.push_back(below);
    }
    if (everyChain) {
        const int viewed = m_ViewedIndex >= 0 ? m_ViewedIndex : index;
        std::vector<std::pair<int, SReductionLevel*>> others;
        for (SReductionLevel* top = root->firstChild.get(); top != nullptr; top = top->nextSibling.get()) {
            if (top == path.front())
                continue;
            int nearest = INT_MAX;
            for (SReductionLevel* n : chainBelow(top))
                if (n->wanted && n->step > 0)
                    nearest = std::min(nearest, 2 * std::abs(n->index - viewed) + (n->index > viewed ? 1 : 0));
            if (nearest != INT_MAX)
                others.emplace_back(nearest, top);
        }
        std::stable_sort(others.begin(), others.end(),
                         [](auto const& a, auto const& b) { return a.first < b.first; });
        for (auto const& [away, top] : others) {
            SWay other;
            other.nodes = chainBelow(top);
            ways.push_back(other);
        }
    }
    const int want = gFirstLevelPieceLines.load() > 0 ? gFirstLevelPieceLines.load() : 2048;
    int64_t cells = 1; // source lines a piece holds a whole number of
    std::vector<SWay> taken;
    for (SWay& w : ways) {
        bool steps = !w.nodes.empty();
        w.factor = w.from >= 0 ? taken[size_t(w.from)].factor : 1;
        for (SReductionLevel* n : w.nodes) {
            steps = steps && n->step > 0;
            w.factor *= std::max(n->step, 1);
        }
        if (!steps) {
            if (taken.empty()) {
                FreeTree();
                return false;
            }
            continue;
        }
        const int64_t joint = std::lcm(cells, w.factor);
        if (!taken.empty() && joint > std::max<int64_t>(kMostPieceLines, want))
            continue;
        cells = joint;
        taken.push_back(w);
    }
    auto job = std::make_unique<SFirstLevel>();
    job->source = root->geometry;
    job->rootFactor = root->factor;
    // The tree is the root, each chain's levels that the build writes, one
    // below the other, and at its end its last level: what dropping the
    // build deletes and finishing it reads. Every last level is written
    // whole at the end: aside, like every other level, and put at its name
    // only once it is whole (even the small level, which the build writes in
    // place for the view to show as it grows).
    auto newRoot = CopyOfNode(root);
    if (newRoot == nullptr) {
        FreeTree();
        return false;
    }
    newRoot->wanted = false;
    std::vector<SFirstBranch*> made;
    for (size_t w = 0; w < taken.size(); ++w) {
        SWay const& way = taken[w];
        SFirstBranch* br = job.get();
        if (w > 0) {
            job->more.push_back(std::make_unique<SFirstBranch>());
            br = job->more.back().get();
        }
        br->from = way.from;
        br->factor = int(way.factor);
        std::unique_ptr<SReductionLevel>* link = nullptr;
        if (way.from >= 0) {
            link = &made[size_t(way.from)]->target->firstChild;
        } else {
            link = &newRoot->firstChild;
            while (*link != nullptr)
                link = &(*link)->nextSibling;
        }
        br->written.assign(way.nodes.size(), nullptr);
        for (size_t i = 0; i < way.nodes.size(); ++i) {
            SReductionLevel* n = way.nodes[i];
            br->steps.push_back(n->step);
            br->levels.push_back(n->geometry);
            const bool last = i + 1 == way.nodes.size();
            if (!last && !n->wanted)
                continue;
            *link = CopyOfNode(n);
            if (*link == nullptr) {
                FreeTree();
                return false;
            }
            (*link)->small = false;
            if (last) {
                (*link)->wanted = true;
                br->target = link->get();
            } else {
                br->written[i] = link->get();
            }
            link = &(*link)->firstChild;
        }
        br->levelFactor = br->target->factor;
        made.push_back(br);
    }
    FreeTree();
    m_Root = std::move(newRoot);
    m_First = std::move(job);
    SFirstLevel& f = *m_First;
    // The build's source applies dot gain only at its own factor; its
    // readers then read bands (the reducers take no spans).
    f.dotGain = m_DotGain && f.rootFactor == 1;
    f.channels = f.source.channels;
    if (!OpenFirstReaders(1)) {
        FreeTree();
        return false;
    }
    CPageBuffer* reader = f.readers[0].get();
    f.sourceDepth = reader->RasterDepth();
    f.oneBit = f.sourceDepth == 1;
    f.sourceRowBytes = SourceRowBytes(reader);
    f.sourceBandHeight = reader->BandHeight();
    f.swapWords = f.oneBit && reader->HighByteFirst() == HostIsLittleEndian();
    SLevelGeometry const& g = f.levels.back();
    // One channel as its lines, or several: a band series each, one after
    // another in every band, or of 8 bits interleaved in their pixels. Band
    // access reads a band of them at once and hands each channel's lines
    // apart, to the pieces' reducers as to the build's. (Bits interleaved in
    // their pixels come only from older page buffers.)
    const int style = reader->InterleavingStyle();
    if ((f.sourceDepth != 1 && f.sourceDepth != 8) || reader->ChannelCount() != f.channels || f.sourceBandHeight <= 0
        || f.sourceRowBytes > INT_MAX || f.sourceRowBytes % 4 != 0 || reader->ImageWidth(false) != f.source.width
        || reader->ImageHeight(false) != f.source.height || g.channels != f.channels
        || (f.channels == 1 ? style != 1 : style != 4 && style != 3 && (style != 2 || f.sourceDepth != 8))) {
        FreeTree();
        return false;
    }
    f.sourceBands = int((int64_t(f.source.height) + f.sourceBandHeight - 1) / f.sourceBandHeight);
    // Pieces of about 2048 source lines (a whole number of every level's
    // cells), in whole source bands where a band's lines and the cells meet
    // within a few bands.
    const int64_t B = f.sourceBandHeight;
    int64_t lines = std::max<int64_t>(cells, want / cells * cells);
    const int64_t unit = std::lcm(cells, B);
    if (unit <= 4 * lines)
        lines = (lines + unit - 1) / unit * unit;
    f.pieces = int((int64_t(f.source.height) + lines - 1) / lines);
    for (SFirstBranch* br : f.Branches()) {
        SLevelGeometry const& last = br->levels.back();
        br->pieceRows = int(lines / br->factor);
        br->rowsPerPiece.assign(br->steps.size(), 0);
        int64_t through = br->from >= 0 ? f.Branches()[size_t(br->from)]->factor : 1;
        for (size_t i = 0; i < br->steps.size(); ++i) {
            through *= br->steps[i];
            br->rowsPerPiece[i] = int(lines / through);
        }
        if (br->pieceRows < 1 || (int64_t(last.height) + br->pieceRows - 1) / br->pieceRows != f.pieces
            || last.channels != f.channels) {
            FreeTree();
            return false;
        }
    }
    try {
        for (SFirstBranch* br : f.Branches()) {
            SLevelGeometry const& last = br->levels.back();
            br->image.assign(size_t(last.bytesInLine) * size_t(last.height) * size_t(f.channels), 0);
            br->held.resize(size_t(f.pieces));
        }
        f.ink.assign(size_t(f.pieces), 0);
        f.inks.assign(size_t(f.pieces) * size_t(f.channels), 0);
        f.made.assign(size_t(f.pieces), 0);
    } catch (std::bad_alloc const&) {
        FreeTree();
        return false;
    }
    // The levels on the way: their files begun here, as the build begins
    // them (what cannot be begun leaves the level to the build, which says so).
    bool dotGain = false;
    const unsigned fullBefore = PlatformDiskFullCount();
    std::string heldBack; // the words of a level file that could not be begun
    bool begun = true;
    {
        CWarningCatch quiet;
        begun = OpenBuildSource(&dotGain, false) && !(dotGain && !f.spansOnly.empty());
        if (begun) {
            // The dot gain of the build's first steps (SetUpReducers): the
            // table of the page's colour where the set has one.
            f.dotGain = dotGain;
            f.dotGainTables.assign(size_t(f.channels), nullptr);
            bool anyTable = false;
            for (int c = 0; dotGain && c < f.channels && c < m_Source->ChannelCount(); ++c) {
                f.dotGainTables[size_t(c)] = m_Source->DotGainTable(c);
                anyTable = anyTable || f.dotGainTables[size_t(c)] != nullptr;
            }
            f.paper = char(m_Source->BlankWord() & 0xFF);
            f.packing = m_Source->PackingUnit() > 0 ? m_Source->PackingUnit() : 32;
            // Additive pages come out of band access as ink; the level keeps the
            // light the page stores, which a dot-gain table gives already
            // (unless the page is negated).
            f.restore = f.rootFactor == 1 && DeliversInverted(reader) && !(anyTable && !m_Source->ImageNegate());
        }
        std::vector<SReductionLevel*> onTheWay;
        for (SFirstBranch* br : f.Branches())
            onTheWay.insert(onTheWay.end(), br->written.begin(), br->written.end());
        for (SReductionLevel* node : onTheWay) {
            if (!begun)
                break;
            if (node == nullptr)
                continue;
            node->bandBuffer = static_cast<uint8_t*>(AllocateMemory(unsigned(node->geometry.bytesInBand)));
            if (node->bandBuffer == nullptr || !CreateLevelFile(node)) {
                begun = false;
                if (quiet.Count() > 0)
                    heldBack = quiet.First();
                break;
            }
            node->valueSums.assign(size_t(f.channels), 0);
            node->lastColumnSums.assign(size_t(f.channels), 0);
            node->lastRowSums.assign(size_t(f.channels), 0);
            node->cornerValues.assign(size_t(f.channels), 0);
        }
    }
    if (!begun) {
        // A full disk met as the files were begun is said here, in the
        // words held back: the build that takes the level over meets it
        // again and, a full disk said, keeps quiet. Any other cause is the
        // build's to say.
        if (!heldBack.empty() && PlatformDiskFullCount() != fullBefore)
            CWarningDialog::DisplayWarning(heldBack.c_str());
        FreeTree();
        ReleaseSource();
        return false;
    }
    // A reader for every thread that may hold a piece.
    if (!OpenFirstReaders(std::min(UsableCores(), f.pieces))) {
        FreeTree();
        ReleaseSource();
        return false;
    }
    m_SmallLevelPending = false;
    m_Status = kDownSampleRunning;
    m_ProgressLines = 0;
    m_ProgressTotal = g.height;
    CFirstLevelPool::Get().Add(m_First.get());
    return true;
}

bool CDownSampleManager::OpenFirstReaders(int count)
{
    SFirstLevel& f = *m_First;
    std::string path;
    if (f.rootFactor != 1 ? !FactorFileName(f.rootFactor, &path) : false)
        return false;
    if (f.rootFactor == 1)
        path = m_Folder + m_FileName;
    while (int(f.readers.size()) < count) {
        std::unique_ptr<CPageBuffer> page(f.rootFactor != 1 ? new (std::nothrow) CRIPPageBuffer : NewPageBuffer());
        if (page == nullptr)
            return false;
        // Kept quiet: a reader that fails leaves the level to the build,
        // which reads the source again and says what it finds. When the
        // first reader's codec hands 1-bit lines over as spans, the others
        // read nothing else: they are opened without band buffers (a band
        // that is not so fails the level, which the build then reads).
        CWarningCatch quiet;
        bool lean = f.rootFactor == 1 && !f.dotGain && f.channels == 1
                    && (f.readers.empty() || f.spansOnly.count(f.readers[0].get()) != 0);
        if (!page->Open(nullptr, path.c_str(), lean ? kModeDownSample & 7 : kModeDownSample, true, true))
            return false;
        // A codec that decodes on other threads makes its state for one here.
        if (page->DecodesOnWorkers())
            page->PrepareWorkerDecoding(1);
        if (lean && !(page->RasterDepth() == 1 && page->DecodesSpans())) {
            if (!f.readers.empty())
                return false;
            // Not a page of spans: its readers read bands.
            lean = false;
            page.reset(f.rootFactor != 1 ? new (std::nothrow) CRIPPageBuffer : NewPageBuffer());
            if (page == nullptr || !page->Open(nullptr, path.c_str(), kModeDownSample, true, true))
                return false;
            if (page->DecodesOnWorkers())
                page->PrepareWorkerDecoding(1);
        }
        if (lean)
            f.spansOnly.insert(page.get());
        f.idle.push_back(page.get());
        f.readers.push_back(std::move(page));
    }
    return true;
}

bool CDownSampleManager::RunFirstLevels(std::vector<CDownSampleManager*> const& managers, int ticks)
{
    std::vector<CDownSampleManager*> making;
    std::vector<SFirstLevel*> jobs;
    for (CDownSampleManager* m : managers)
        if (m != nullptr && m->m_First != nullptr && m->m_Status == kDownSampleRunning) {
            making.push_back(m);
            jobs.push_back(m->m_First.get());
        }
    if (jobs.empty())
        return true;
    CFirstLevelPool& pool = CFirstLevelPool::Get();
    pool.Wait(jobs, ticks);
    bool all = true;
    for (CDownSampleManager* m : making) {
        SFirstLevel& f = *m->m_First;
        int done = 0;
        bool failed = false;
        pool.Counts(&f, &done, &failed);
        if (failed) {
            int error = 0;
            std::string name;
            {
                std::lock_guard<std::mutex> hold(f.writeLock);
                error = f.writeError;
                name = f.unwritten;
            }
            // Every file of the pieces goes: none stands at its name unless whole.
            m->FreeTree();
            m->ReleaseSource();
            if (error != 0) {
                // A file that could not be written (a full disk): said once,
                // here, and no build after it, which would only fail again
                // the same way with more words. The view asks again.
                m->TellLevelNotWritten(name, error);
                m->m_Status = kDownSampleFailed;
                all = false;
                continue;
            }
            // Read again the plain way, by the build in its mode.
            m->m_Status = kDownSampleStarted;
            all = m->BeginStart() && all;
            continue;
        }
        m->m_ProgressLines = std::min(done * f.pieceRows, f.levels.back().height);
        if (done >= f.pieces)
            m->m_Status = kDownSampleBandsDone;
    }
    return all;
}

bool CDownSampleManager::FinishFirstLevel()
{
    SFirstLevel& f = *m_First;
    // No thread holds a piece of it any more: every piece is made.
    CFirstLevelPool::Get().Remove(&f);
    m_InBuild = true;
    m_Checked.clear();
    struct SBuildScope {
        bool* flag;
        ~SBuildScope() { *flag = false; }
    } scope{&m_InBuild};
    if (m_Source == nullptr)
        return false;
    // The page's own pixels, counted piece by piece, for every level's coverage.
    m_SourceInk.assign(size_t(f.channels), 0);
    for (size_t i = 0; i < f.inks.size(); ++i)
        m_SourceInk[i % size_t(f.channels)] += f.inks[i];
    m_SourceInkBands = f.rootFactor == 1 ? f.sourceBands : 0;
    m_SourceInkDotGain = f.dotGain;
    const SSourceStamp now = SourceStamp();
    // A file that cannot be written or finished for a full disk (the last
    // of its bands are flushed here) is said once, here, and fails the
    // build: the plain one would only fail again the same way. A source
    // changed meanwhile is not a fault of the file and is left to the build.
    const unsigned fullBefore = PlatformDiskFullCount();
    auto unwritten = [&](SReductionLevel* node, bool writeFailed) {
        if (writeFailed || PlatformDiskFullCount() != fullBefore) {
            NoteWriteError(f, node->writeName, fullBefore);
            TellLevelNotWritten(f.unwritten, f.writeError);
            m_Status = kDownSampleFailed;
        }
        return false;
    };
    const int C = f.channels;
    // Every chain in turn, parents before children: the levels on the way,
    // whose bands are written, then its last level, written whole here.
    std::vector<int> more;
    for (SFirstBranch* br : f.Branches()) {
        for (SReductionLevel* node : br->written)
            if (node != nullptr && !FinishLevel(node, now))
                return unwritten(node, false);
        SReductionLevel* node = br->target;
        SLevelGeometry const& g = node->geometry;
        const int64_t plane = int64_t(g.bytesInLine) * g.height;
        node->valueSums.assign(size_t(C), 0);
        node->lastColumnSums.assign(size_t(C), 0);
        node->lastRowSums.assign(size_t(C), 0);
        node->cornerValues.assign(size_t(C), 0);
        for (int c = 0; c < C; ++c) {
            int64_t sum = 0, column = 0, row = 0;
            for (int y = 0; y < g.height; ++y) {
                uint8_t const* line = br->image.data() + c * plane + int64_t(y) * g.bytesInLine;
                int64_t s = 0;
                for (int x = 0; x < g.width; ++x)
                    s += line[x];
                sum += s;
                column += line[g.width - 1];
                if (y == g.height - 1)
                    row = s;
            }
            node->valueSums[size_t(c)] = sum;
            node->lastColumnSums[size_t(c)] = column;
            node->lastRowSums[size_t(c)] = row;
            node->cornerValues[size_t(c)] =
                br->image[size_t(c * plane + int64_t(g.height - 1) * g.bytesInLine + g.width - 1)];
        }
        // What the ladder says of a file it cannot make is said as it says it,
        // and kept as the level's fault: no build follows to say it again.
        std::string said;
        bool begun;
        {
            CWarningCatch told;
            begun = CreateLevelFile(node);
            if (!begun && told.Count() > 0)
                said = told.First();
        }
        if (!begun) {
            if (!said.empty()) {
                NoteWriteError(f, node->writeName, fullBefore);
                CWarningDialog::DisplayWarning(said.c_str());
                m_Status = kDownSampleFailed;
            } else if (PlatformDiskFullCount() != fullBefore) {
                // Its header could not be written: said as a write is.
                return unwritten(node, true);
            }
            return false;
        }
        // A band of several channels holds their planes of its lines, one after another.
        std::vector<uint8_t> planes;
        for (int b = 0; b < g.bandCount; ++b) {
            const int lines = b == g.bandCount - 1 ? g.height - b * g.bandHeight : g.bandHeight;
            uint8_t* band = br->image.data() + int64_t(b) * g.bandHeight * g.bytesInLine;
            if (C > 1) {
                const size_t part = size_t(lines) * size_t(g.bytesInLine);
                planes.resize(part * size_t(C));
                for (int c = 0; c < C; ++c)
                    std::memcpy(planes.data() + size_t(c) * part, band + c * plane, part);
                band = planes.data();
            }
            if (!node->file->WriteBand(b, band, g.bytesInLine * 8, lines * C))
                return unwritten(node, true);
            ++node->bandsWritten;
        }
        if (!FinishLevel(node, now))
            return unwritten(node, false);
        // The memory of a chain's level goes as soon as its file stands.
        std::vector<uint8_t>().swap(br->image);
        if (br != &f) {
            for (SReductionLevel const* n : br->written)
                if (n != nullptr)
                    more.push_back(n->factor);
            more.push_back(br->levelFactor);
        }
    }
    m_SmallLevelPending = false;
    // The rest is planned as if the other chains' levels were still to be
    // made, as the level's own are (EndDownSample), so that it is made as
    // the whole build makes it.
    m_PieceMade.insert(m_PieceMade.end(), more.begin(), more.end());
    return true;
}
