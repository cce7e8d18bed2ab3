// The level a view needs first, made in pieces on the pool's threads
// (LevelThreads.h): its plan, the readers the pieces read through, the
// pieces' reduction through every step of the ladder's way down, and the
// bands of the levels on the way written as the pieces come.
#pragma once

#include "inputs/cache/DownSampleManager.h"
#include "raster/PageBuffer.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// One chain of levels the pieces make: the steps from where it starts (the
// source, or the last level of an earlier chain whose rows it reduces
// further) to its last level, which is held whole and written at the end;
// a level on the way whose file this build writes gets its bands written as
// soon as the pieces holding their rows are made, by the thread that made
// the last of them.
struct SFirstBranch {
    int from = -1;                       // the chain whose last level it starts from; -1: the source
    std::vector<int> steps;              // one per level on the way
    std::vector<SLevelGeometry> levels;  // what each step makes; the last is the chain's level
    // Per step, the node whose file it writes (none for a level only passed
    // through, and for the last level, which is written whole at the end),
    // and the rows of a whole piece at that level.
    std::vector<SReductionLevel*> written;
    std::vector<int> rowsPerPiece;
    int levelFactor = 1;                 // the last level's, against the separation
    int factor = 1;                      // the last level's against the root
    int pieceRows = 1;                   // rows of the last level per piece
    std::unique_ptr<SReductionLevel> node; // the last level until it hangs in the tree
    SReductionLevel* target = nullptr;     // the last level, in the tree
    std::vector<uint8_t> image;          // its rows, bytes in line apart, padding clear, plane by plane
    // Under writeLock: the rows of the levels on the way that pieces made and
    // no band holds yet (per piece, per step).
    std::vector<std::vector<std::vector<uint8_t>>> held;
    int firstHeld = 0;                   // the pieces before it hold nothing
};

// The level made first (StartFirstLevel): the steps from the build's root
// to it, its rows in pieces, each piece reduced on its own from the source
// rows it covers through fresh reducers of every step. A piece's source rows
// are a whole number of the cells of every level it makes, so every reducer
// sees whole rows but at the image's foot, where the piece's last row is the
// image's: the pieces give the rows the build gives. With dot gain a piece
// also reads the source lines within the table's window above and below its
// own, which the first step takes into its window only, so that every
// pixel's neighbourhood is the page's. A page of several channels has
// reducers of its own for each channel in a piece, and every level's band
// holds a plane of each, as the build's do. Each piece is reduced on a thread
// of the pool below through a reader of its own (opened on the program's
// thread), which nothing else touches while the piece holds it.
//
// The chain of the level itself is this object's own; the pieces may make
// further chains from the same decoded lines (`more`): the chain's levels
// below the level, and other chains of the ladder from the same root, so
// that one read of the source makes them all.
struct SFirstLevel : SFirstBranch {
    std::vector<std::unique_ptr<SFirstBranch>> more;
    SLevelGeometry source;               // the root's
    int rootFactor = 1;
    int channels = 1;                    // the source's and every level's; a level's band holds their planes
    int sourceDepth = 1;
    int64_t sourceRowBytes = 0;
    int sourceBandHeight = 0;
    int sourceBands = 0;
    bool restore = false;                // lines turned back to what the page stores
    bool oneBit = false;
    bool swapWords = false;              // stored 1-bit lines turned to host-order words
    // Dot gain on the source's lines, as the build sets up its first steps:
    // whether the build's source applies it (its levels' coverage is then
    // their cells'), the table its reducers read (the build's own source
    // holds it, for as long as the job lives), the byte of paper around the
    // page and the packing unit of its lines. A piece reads the source lines
    // within the table's window above and below its own, so that every
    // neighbourhood is the whole page's.
    bool dotGain = false;
    std::vector<CDotGainLUT const*> dotGainTables; // per channel (null: none)
    char paper = 0;
    int packing = 32;
    int pieces = 0;
    std::vector<int64_t> ink;            // the page's own pixels of each piece (its first channel)
    std::vector<int64_t> inks;           // per piece, those of every channel (written by the piece's thread)
    std::vector<std::unique_ptr<CPageBuffer>> readers;
    std::set<CPageBuffer const*> spansOnly; // readers without band buffers: spans alone

    // Under the pool's lock.
    std::vector<CPageBuffer*> idle;      // readers no piece holds
    int next = 0;                        // the next piece to take
    int done = 0;                        // pieces made (their bands written)
    int inFlight = 0;                    // pieces being made
    bool failed = false;
    bool cancelled = false;

    // A level file of the pieces that could not be written (under
    // writeLock): the errno of the first failed write (ENOSPC or EDQUOT for a
    // full disk) and the file, said once on the program's thread; no build
    // follows, it would only fail again the same way.
    int writeError = 0;
    std::string unwritten;

    // Under writeLock: which pieces are made (their rows held by every
    // chain), and rows let go, for the next pieces to fill.
    std::mutex writeLock;
    std::vector<char> made;
    std::vector<std::vector<uint8_t>> spare;

    // Every chain the pieces make, this level's first.
    std::vector<SFirstBranch*> Branches()
    {
        std::vector<SFirstBranch*> all{this};
        for (auto& b : more)
            all.push_back(b.get());
        return all;
    }
    // Whether a chain of the pieces ends at the level of that table index.
    bool Makes(int index) const
    {
        if (target != nullptr && target->index == index)
            return true;
        for (auto const& b : more)
            if (b->target != nullptr && b->target->index == index)
                return true;
        return false;
    }
};

// What a thread of the pool keeps from one piece to the next.
struct SPieceScratch {
    std::vector<uint8_t> lines;  // a source band's lines as the reducers take them
    std::vector<uint8_t> raw;    // the stored bytes of a piece's bands
    std::vector<int> indexes, sizes;
    SBandSpans spans;
    struct SChain {
        std::vector<std::vector<uint8_t>> between; // the rows of the levels only passed through
        std::vector<std::vector<uint8_t>> rows;    // the rows of the levels on the way that are written
    };
    std::vector<SChain> chains; // per chain of the pieces
};

// One piece of a level made first: its source rows read and reduced through
// every step of every chain, each chain's last rows into its image, the rows
// of the levels on the way that are written into the chain's s->chains rows. The page's own pixels
// of the piece go to *ink.
bool ReduceFirstPiece(SFirstLevel& f, int piece, CPageBuffer* reader, SPieceScratch* s, int64_t* ink);

// The piece's rows of the levels on the way kept (of every chain), and every
// band of them whose rows are all made written, in order; the rows no level needs any
// more let go. On the thread that made the piece; false when a band could
// not be written.
bool WriteMadeBands(SFirstLevel& f, int piece, SPieceScratch* s);
