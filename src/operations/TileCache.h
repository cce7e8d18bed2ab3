// The tile cache of the rotate engine's quarter turns.
//
// A quarter turn needs the whole source cut into square tiles before its
// first output line can be written. The cache keeps those tiles in as little
// memory as the machine can spare: tiles that are all 0 or all 1 hold no
// buffer; finished tiles stay raw while the memory limit allows, are LZW-
// compressed when it does not (kept only when that saves an eighth), and are
// written to a spill file when even that is not enough and free memory runs
// low. The assemble phase brings each tile back when its output row is built.
//
// Raw blocks, all of one size within a rotation, are recycled through a small
// pool (CRTMCache). Every block is counted memory (AllocateMemory).
//
// Memory figures, counters and spill offsets are 64-bit.
#pragma once

#include "foundation/FileIO.h"

#include <cstdint>
#include <string>

// Tile states.
enum TS_Type {
    kTileBlank = 0,      // every bit 0; no buffer
    kTileSolid = 1,      // every bit 1 (0xFF bytes at depth 8); no buffer
    kTileRaw = 2,        // uncompressed buffer in memory
    kTileCompressed = 4, // LZW data in memory
    kTileSpilled = 5,    // data in the spill file
};

// `method` of a tile whose data is LZW-compressed.
constexpr int kTileMethodLZW = 2;

class CTile {
public:
    int32_t state = kTileBlank;
    int32_t method = 0;
    // True while the tile is filled, waits in the recent list or is being
    // assembled; false while it is parked (compressed, or raw after a failed
    // compression), which makes it eligible for spilling.
    bool inUse = true;
    uint8_t depth = 0;
    // Bytes of the data: the raw size, the compressed length, 0 when blank or solid.
    uint16_t size = 0;
    void* data = nullptr;     // raw block or compressed bytes
    int64_t spillOffset = 0;  // where a spilled tile's data lies in the spill file
};

class CRotateTile : public virtual CTile {};
class CMirrorTile : public virtual CTile {};

// A source tile of the engine: links of the recent list (null when in none).
class CRMTile : public CRotateTile, public CMirrorTile {
public:
    CRMTile* next = nullptr;
    CRMTile* previous = nullptr;
};

// Pool of raw tile blocks.
class CRTMCache {
public:
    CRTMCache() = default;
    ~CRTMCache();
    CRTMCache(CRTMCache const&) = delete;
    CRTMCache& operator=(CRTMCache const&) = delete;

    // Room for n blocks; false when the stack cannot be had.
    bool Init(int n);
    // The most recently pooled block, else a new one of `size` bytes (null
    // when memory runs out).
    void* GetBlock(int size);
    // Pools the block, or frees it when the pool is full.
    void PutBlock(void* block);
    // Frees every pooled block and the stack.
    void Empty();

    int Count() const { return m_Count; }
    int Capacity() const { return m_Capacity; }

private:
    int m_Capacity = 0;
    int m_Count = 0;
    void** m_Blocks = nullptr;
};

// 0 when every bit of the raw tile is 0, 1 when every bit is 1, 2 otherwise.
int ClassifyTile(CTile const* tile);

// What one rotation did with its tiles (for tests and benchmarks).
struct SRotateStatistics {
    int64_t memoryLimit = 0;     // the limit the rotation started with
    int64_t peakMemoryInUse = 0; // most bytes held by tiles at once
    int64_t tilesCompressed = 0; // compressions that shrank a tile
    int64_t tilesSpilled = 0;    // tiles written to the spill file
    int64_t spillBytes = 0;      // bytes written to the spill file
    int64_t tilesReloaded = 0;   // tiles read back from the spill file
};

// Test hook: the memory limit of every rotation from now on (negative: the
// machine's), and the free memory the tile cache sees (negative: the
// allocator's free budget). A small limit drives the compress regime; with a
// spill path and free memory below 64 MiB, the spill regime.
void SetRotateMemoryForTesting(int64_t limit, int64_t freeMemory = -1);
// The limit forced by the hook, or -1.
int64_t ForcedRotateMemoryLimit();
// The free memory as the tile cache sees it.
int64_t RotateFreeMemory();

// The tiles of one quarter turn with their memory regime.
//
// The source grid is tilesAcross x tilesDown tiles (row by row). The output
// grid, walked in the order of the assemble phase, has tilesDown columns and
// tilesAcross rows; output row k is built from source tile column k, or from
// column tilesAcross - 1 - k when `fromLastColumn` (270 degrees).
class CTileCache {
public:
    CTileCache() = default;
    ~CTileCache();
    CTileCache(CTileCache const&) = delete;
    CTileCache& operator=(CTileCache const&) = delete;

    // Sets up one rotation: scratch tiles, the pool and the tile array (all
    // tiles blank). `spillPath` (HFS, may be null) is where tiles are
    // spilled. False when memory cannot be had.
    bool Begin(int depth, int tilesAcross, int tilesDown, bool fromLastColumn, char const* spillPath,
               int64_t memoryLimit);
    // Releases every tile and buffer and empties the pool; closes and deletes
    // the spill file if one was made. False when it could not be closed or
    // deleted.
    bool End();

    int RawSize() const { return m_RawSize; }
    CRMTile* Tile(int row, int column) { return &m_Tiles[int64_t(row) * m_TilesAcross + column]; }
    // The first scratch tile: the other half of every tile kernel.
    CRMTile* Scratch() { return &m_Scratch[0]; }

    // Cut phase: a raw buffer for a tile at the start of its tile row
    // (cleared when asked); the row's tiles settled once it is complete
    // (released unexamined when no line of it came from a band with data).
    bool GiveBuffer(CRMTile* tile, bool clear);
    void SettleRow(int row, bool hadData);

    // Before each source band and each output tile row: compresses recent
    // tiles and spills parked ones while memory in use is over the limit.
    // False when the spill file cannot be made, opened or closed.
    bool RelieveMemory();

    // Assemble phase: brings a tile back to a raw buffer (blank and solid
    // tiles stay as they are); false when it cannot be decompressed or read
    // back. Afterwards the column's tiles are released.
    bool BringBack(CRMTile* tile);
    void ReleaseColumn(int column);

    // The tile operations; each returns the change of memory in use, 0 on
    // failure (the tile then stays as it was).
    int64_t Release(CTile* tile);
    int64_t CompressTile(CTile* tile);
    int64_t DecompressTile(CTile* tile);
    int64_t SpillWrite(CTile* tile);
    int64_t ReloadTile(CTile* tile);
    // One spill pass in assemble order from the saved walk position.
    bool SpillTiles();

    int64_t MemoryInUse() const { return m_InUse; }
    int64_t MemoryLimit() const { return m_Limit; }
    SRotateStatistics const& Statistics() const { return m_Stats; }
    void ResetStatistics() { m_Stats = SRotateStatistics(); }

private:
    enum { kSpillNone = 0, kSpillReading = 1, kSpillWriting = 2, kSpillClosed = 3 };

    void AddInUse(int64_t change);
    void Park(CRMTile* tile);
    void DropParked();
    void PushRecent(CRMTile* tile);
    void Unlink(CRMTile* tile);
    bool OpenSpill(int state);
    void FreeTiles();

    int m_Depth = 1;
    int m_RawSize = 0;
    int m_TilesAcross = 0;
    int m_TilesDown = 0;
    bool m_FromLastColumn = false;
    int64_t m_TileCount = 0;
    int64_t m_TilesMade = 0;
    CRMTile* m_Tiles = nullptr;
    CRMTile m_Scratch[2];
    CRTMCache m_Pool;

    int64_t m_Limit = 0;
    int64_t m_Floor = 0;
    int64_t m_Reserve = 0;
    int64_t m_InUse = 0;

    CRMTile* m_Recent = nullptr;
    int64_t m_RecentCount = 0;
    int64_t m_Parked = 0;

    std::string m_SpillPath; // empty: no spilling
    CFileIO m_Spill;
    int m_SpillState = kSpillNone;
    bool m_SpillMade = false; // the file was created (or its creation tried)
    int64_t m_SpillOffset = 0;
    int m_WalkColumn = 0;
    int m_WalkRow = 0;

    SRotateStatistics m_Stats;
};
