/*
 * Holds the source tiles of a quarter turn within a memory limit, from the cut of the source to
 * the assembly of the output. Begin sets up the grid. GiveBuffer then hands out raw blocks, and
 * SettleRow drops uniform tiles and either parks the others compressed or puts them on the recent
 * list. RelieveMemory, called between steps, parks recent tiles and then spills parked ones.
 * BringBack undoes all that tile by tile, ReleaseColumn frees what has been used, and End must run
 * before the tile count is cleared or the grid reused. The tile operations return the byte change,
 * and their callers add it to the memory in use.
 */
#include "operations/TileCache.h"

#include "foundation/Memory.h"
#include "foundation/Paths.h"
#include "foundation/codecs/LZWCodec.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int64_t kMiB = 1024 * 1024;
// Below this much free memory the limit is lowered and parked tiles spilled.
constexpr int64_t kLowFreeMemory = 64 * kMiB;
// Step by which the limit is lowered while free memory stays low.
constexpr int64_t kLimitStep = 16 * kMiB;
// Bytes one spill pass writes before it lets the engine go on.
constexpr int64_t kSpillPassBytes = 32 * kMiB;
// Room kept below the limit for the assemble phase, per tile of a column.
constexpr int64_t kReservePerTile = 16384;

// -1 means not forced. 0 is a real forced value, so a test can simulate a limit or free memory of
// nothing.
std::atomic<int64_t> sForcedLimit{-1};
std::atomic<int64_t> sForcedFree{-1};

// LZW sees a tile as rows of 32-bit units.
int TileRowBits(int depth) { return depth == 1 ? 256 : 1024; }
// Bits per row times rows must give the raw tile size: 256 x 256 bits is 8192 bytes at depth 1,
// and 1024 x 128 bits is 16384 bytes otherwise. Compression and decompression must use the same
// pair.
int TileRows(int depth) { return depth == 1 ? 256 : 128; }

} // namespace

void SetRotateMemoryForTesting(int64_t limit, int64_t freeMemory)
{
    // Every negative input is stored as -1, so readers need to know only one "not forced" value.
    sForcedLimit = limit < 0 ? -1 : limit;
    sForcedFree = freeMemory < 0 ? -1 : freeMemory;
}

int64_t ForcedRotateMemoryLimit() { return sForcedLimit.load(); }

int64_t RotateFreeMemory()
{
    const int64_t forced = sForcedFree.load();
    return forced >= 0 ? forced : CMemoryUtils::PhysicalMemoryFree();
}

// ---- Pool --------------------------------------------------------------------

CRTMCache::~CRTMCache() { Empty(); }

bool CRTMCache::Init(int n)
{
    // Blocks pooled by an earlier rotation may have another size, so they go before the new stack
    // is made. With n of 0 or less the capacity stays 0, and PutBlock then frees whatever it is
    // given.
    Empty();
    if (n <= 0)
        return true;
    m_Blocks = static_cast<void**>(AllocateMemory(unsigned(n) * unsigned(sizeof(void*))));
    if (m_Blocks == nullptr)
        return false;
    m_Capacity = n;
    return true;
}

void* CRTMCache::GetBlock(int size)
{
    // A pooled block is returned without a look at `size`, so callers must ask for one size only
    // between two calls of Empty. Its old contents are still in it.
    if (m_Count > 0)
        return m_Blocks[--m_Count];
    return size > 0 ? AllocateMemory(unsigned(size)) : nullptr;
}

void CRTMCache::PutBlock(void* block)
{
    if (block == nullptr)
        return;
    if (m_Count < m_Capacity)
        m_Blocks[m_Count++] = block;
    else
        FreeMemory(block);
}

void CRTMCache::Empty()
{
    while (m_Count > 0)
        FreeMemory(m_Blocks[--m_Count]);
    FreeMemory(m_Blocks);
    m_Blocks = nullptr;
    m_Capacity = 0;
}

// ---- Classification ----------------------------------------------------------

int ClassifyTile(CTile const* tile)
{
    // ORs and ANDs all words together: `any` stays 0 only if no bit was set, `all` keeps every bit
    // only if none was clear. The loop reads whole 32-byte groups, which fits both raw sizes (8192
    // is 256 groups). A tile of size 0 counts as blank.
    auto const* p = static_cast<uint8_t const*>(tile->data);
    const int n = tile->size;
    uint64_t any = 0, all = ~uint64_t(0);
    for (int i = 0; i + 32 <= n; i += 32) {
        uint64_t w[4];
        std::memcpy(w, p + i, 32);
        any |= w[0] | w[1] | w[2] | w[3];
        all &= w[0] & w[1] & w[2] & w[3];
        // One set and one clear bit settle the answer, so a mixed tile usually ends the scan
        // early.
        if (any != 0 && all != ~uint64_t(0))
            return 2;
    }
    return any == 0 ? 0 : (all == ~uint64_t(0) ? 1 : 2);
}

// ---- The cache ---------------------------------------------------------------

CTileCache::~CTileCache() { End(); }

bool CTileCache::Begin(int depth, int tilesAcross, int tilesDown, bool fromLastColumn, char const* spillPath,
                       int64_t memoryLimit)
{
    // Must come before the members are overwritten: End deletes the old spill file by the old path
    // and frees the old tiles by the old count. After a false return the partial set-up stays
    // until the next End.
    End();
    m_Depth = depth;
    // Both sizes fit the 16-bit size field of a tile.
    m_RawSize = depth == 1 ? 8192 : 16384;
    m_TilesAcross = tilesAcross;
    m_TilesDown = tilesDown;
    m_FromLastColumn = fromLastColumn;
    m_TileCount = int64_t(tilesAcross) * tilesDown;
    m_Limit = memoryLimit;
    // RelieveMemory may lower the limit step by step, but not below half of what the rotation was
    // given.
    m_Floor = memoryLimit / 2;
    // With 10 tiles across and 8 down this is 10 x 16384 = 163840 bytes, at either depth.
    m_Reserve = int64_t(std::max(tilesAcross, tilesDown)) * kReservePerTile;
    m_SpillPath = spillPath != nullptr ? spillPath : "";
    m_Stats = SRotateStatistics();
    m_Stats.memoryLimit = memoryLimit;

    for (CRMTile& s : m_Scratch) {
        s.data = AllocateMemory(unsigned(m_RawSize));
        if (s.data == nullptr)
            return false;
        s.state = kTileRaw;
        s.depth = uint8_t(depth);
        s.size = uint16_t(m_RawSize);
    }
    // One column of the assemble phase in raw blocks.
    if (!m_Pool.Init(std::max(tilesAcross, tilesDown)))
        return false;
    // The allocator takes a 32-bit byte count, so a grid whose array would not fit is refused here
    // instead of being cut short by the cast.
    const uint64_t bytes = uint64_t(m_TileCount) * sizeof(CRMTile);
    if (m_TileCount <= 0 || bytes > UINT32_MAX - 64)
        return false;
    void* block = AllocateMemory(unsigned(bytes));
    if (block == nullptr)
        return false;
    m_Tiles = static_cast<CRMTile*>(block);
    // The block is raw memory. Construction sets up the virtual bases and the default values,
    // which make each tile blank; FreeTiles pairs it with destroy_n.
    std::uninitialized_default_construct_n(m_Tiles, size_t(m_TileCount));
    return true;
}

void CTileCache::FreeTiles()
{
    // Tiles go first because their raw blocks land in the pool, which is emptied last. The byte
    // changes are ignored, as End resets the count itself.
    if (m_Tiles != nullptr) {
        for (int64_t i = 0; i < m_TileCount; ++i)
            Release(&m_Tiles[i]);
        std::destroy_n(m_Tiles, size_t(m_TileCount));
        FreeMemory(m_Tiles);
        m_Tiles = nullptr;
    }
    for (CRMTile& s : m_Scratch) {
        FreeMemory(s.data);
        s = CRMTile();
    }
    m_Pool.Empty();
}

bool CTileCache::End()
{
    FreeTiles();
    m_TileCount = m_TilesMade = 0;
    m_InUse = 0;
    m_Recent = nullptr;
    m_RecentCount = m_Parked = 0;
    m_WalkColumn = m_WalkRow = 0;
    m_SpillOffset = 0;

    bool ok = true;
    // The file is closed before it is deleted. A failed close is reported, but the deletion is
    // still tried.
    if (m_Spill.FileIsOpen())
        ok = m_Spill.Close();
    // Gone is as good as deleted.
    if (m_SpillMade && !DeletePath(m_SpillPath.c_str()) && FileExists(m_SpillPath.c_str()))
        ok = false;
    // With the flag cleared, a second End leaves the path alone and returns true.
    m_SpillMade = false;
    m_SpillState = kSpillNone;
    return ok;
}

void CTileCache::AddInUse(int64_t change)
{
    m_InUse += change;
    m_Stats.peakMemoryInUse = std::max(m_Stats.peakMemoryInUse, m_InUse);
}

bool CTileCache::GiveBuffer(CRMTile* tile, bool clear)
{
    void* block = m_Pool.GetBlock(m_RawSize);
    if (block == nullptr)
        return false;
    // A recycled block still holds the pixels of an earlier tile, so a caller that won't fill
    // every line must ask for clearing.
    if (clear)
        std::memset(block, 0, size_t(m_RawSize));
    tile->state = kTileRaw;
    tile->method = 0;
    tile->depth = uint8_t(m_Depth);
    tile->size = uint16_t(m_RawSize);
    tile->inUse = true;
    tile->data = block;
    // Counts buffers handed out, not tiles still held; SettleRow derives from it how many are
    // still to come.
    ++m_TilesMade;
    AddInUse(m_RawSize);
    return true;
}

// Returns the change as a negative number or 0, and leaves the tile blank. The links are not
// touched, so a tile in the recent list must be unlinked first, as BringBack does.
int64_t CTileCache::Release(CTile* tile)
{
    int64_t freed = 0;
    if (tile->state == kTileRaw) {
        m_Pool.PutBlock(tile->data);
        freed = tile->size;
    } else if (tile->state == kTileCompressed) {
        FreeMemory(tile->data);
        freed = tile->size;
    }
    // A spilled tile's bytes left the count when they were written.
    tile->state = kTileBlank;
    tile->method = 0;
    tile->size = 0;
    tile->inUse = true;
    tile->data = nullptr;
    return -freed;
}

void CTileCache::SettleRow(int row, bool hadData)
{
    for (int c = 0; c < m_TilesAcross; ++c) {
        CRMTile* tile = Tile(row, c);
        if (!hadData) {
            AddInUse(Release(tile));
            continue;
        }
        const int kind = ClassifyTile(tile);
        if (kind != 2) {
            AddInUse(Release(tile));
            // Release leaves the state blank, so solid has to be set after it.
            if (kind == 1)
                tile->state = kTileSolid;
            continue;
        }
        // Compress at once when the tiles still to come could not all stay
        // raw within the limit.
        const int64_t projected = (m_TileCount - m_TilesMade) * m_RawSize + m_InUse;
        // Example at depth 1: 100 tiles, 40 made, 300000 bytes in use gives 60 x 8192 + 300000 =
        // 791520. With a limit of 1000000 and a reserve of 163840 the bound is 836160, so the tile
        // stays raw in the recent list.
        if (projected > m_Limit - m_Reserve)
            Park(tile);
        else
            PushRecent(tile);
    }
}

void CTileCache::Park(CRMTile* tile)
{
    // If compression gains nothing the change is 0 and the tile is parked raw, still open to
    // spilling.
    AddInUse(CompressTile(tile));
    tile->inUse = false;
    if (tile->state != kTileBlank)
        ++m_Parked;
}

// The parked count is a hint (a tile whose spill write failed is counted off
// but stays parked): it never goes below 0.
void CTileCache::DropParked()
{
    if (m_Parked > 0)
        --m_Parked;
}

void CTileCache::PushRecent(CRMTile* tile)
{
    tile->previous = nullptr;
    tile->next = m_Recent;
    if (m_Recent != nullptr)
        m_Recent->previous = tile;
    m_Recent = tile;
    ++m_RecentCount;
}

void CTileCache::Unlink(CRMTile* tile)
{
    // A tile without a predecessor is either the head or unlisted. This works only because the
    // links are cleared on removal, and it lets BringBack call this for any raw tile in use.
    if (tile != m_Recent && tile->previous == nullptr)
        return; // in no list
    if (tile->previous != nullptr)
        tile->previous->next = tile->next;
    else
        m_Recent = tile->next;
    if (tile->next != nullptr)
        tile->next->previous = tile->previous;
    tile->next = tile->previous = nullptr;
    --m_RecentCount;
}

int64_t CTileCache::CompressTile(CTile* tile)
{
    if (tile->state != kTileRaw)
        return 0;
    // Kept only when it saves at least an eighth.
    const int most = tile->size * 7 / 8;
    // The output goes to the shared scratch buffer first, as the length is unknown until
    // compression ends; the tile then gets a block of exactly that length. At raw size 8192 the
    // most accepted is 7168 bytes.
    auto* out = static_cast<uint8_t*>(m_Scratch[0].data);
    const int n = CompressLZW(static_cast<uint8_t const*>(tile->data), TileRowBits(tile->depth),
                              TileRows(tile->depth), 32, out, most, nullptr, nullptr, 0);
    if (n <= 0)
        return 0;
    void* block = AllocateMemory(unsigned(n));
    if (block == nullptr)
        return 0;
    std::memcpy(block, out, size_t(n));
    // Taken before the size is overwritten: 8192 bytes shrunk to 5000 give -3192.
    const int64_t change = int64_t(n) - tile->size;
    m_Pool.PutBlock(tile->data);
    tile->state = kTileCompressed;
    tile->method = kTileMethodLZW;
    tile->size = uint16_t(n);
    tile->data = block;
    ++m_Stats.tilesCompressed;
    return change;
}

int64_t CTileCache::DecompressTile(CTile* tile)
{
    if (tile->state != kTileCompressed)
        return 0;
    void* block = m_Pool.GetBlock(m_RawSize);
    if (block == nullptr)
        return 0;
    if (!DecompressLZW(static_cast<uint8_t*>(block), TileRowBits(tile->depth), TileRows(tile->depth), 32,
                       static_cast<uint8_t const*>(tile->data), tile->size)) {
        // The compressed data is still untouched here, so a failure costs only the new block.
        m_Pool.PutBlock(block);
        return 0;
    }
    const int64_t change = int64_t(m_RawSize) - tile->size;
    FreeMemory(tile->data);
    tile->state = kTileRaw;
    tile->method = 0;
    tile->size = uint16_t(m_RawSize);
    tile->data = block;
    return change;
}

int64_t CTileCache::SpillWrite(CTile* tile)
{
    if ((tile->state != kTileRaw && tile->state != kTileCompressed) || tile->size == 0)
        return 0;
    if (!m_Spill.SetPosition(m_SpillOffset) || m_Spill.Write(tile->data, tile->size) != tile->size)
        return 0;
    if (tile->state == kTileRaw)
        m_Pool.PutBlock(tile->data);
    else
        FreeMemory(tile->data);
    // The size stays set, since ReloadTile needs it to know how much to read and in which form.
    tile->state = kTileSpilled;
    tile->data = nullptr;
    tile->spillOffset = m_SpillOffset;
    // Moves on only after a complete write, so the next tile overwrites the remains of a failed
    // one.
    m_SpillOffset += tile->size;
    ++m_Stats.tilesSpilled;
    m_Stats.spillBytes += tile->size;
    return -int64_t(tile->size);
}

int64_t CTileCache::ReloadTile(CTile* tile)
{
    if (tile->state != kTileSpilled)
        return 0;
    const int size = tile->size;
    // A compressed tile is always below seven eighths of the raw size, so
    // the size tells how the tile was written.
    const bool raw = size == m_RawSize;
    void* block = raw ? m_Pool.GetBlock(size) : AllocateMemory(unsigned(size));
    if (block == nullptr)
        return 0;
    if (!m_Spill.SetPosition(tile->spillOffset) || m_Spill.Read(block, unsigned(size)) != size) {
        if (raw)
            m_Pool.PutBlock(block);
        else
            FreeMemory(block);
        return 0;
    }
    ++m_Stats.tilesReloaded;
    tile->data = block;
    if (raw) {
        tile->state = kTileRaw;
        return size;
    }
    tile->state = kTileCompressed;
    const int64_t change = DecompressTile(tile);
    // A spilled tile counted for nothing, so the whole raw size comes back: 5000 read plus 3192
    // from decompression is 8192.
    return change == 0 ? 0 : size + change;
}

bool CTileCache::OpenSpill(int state)
{
    if (m_SpillState == state)
        return true;
    // The file is created only on the first switch to writing. Later switches between reading and
    // writing close and reopen it, because tiles spilled earlier are still in it.
    if (m_SpillState == kSpillNone && state == kSpillWriting) {
        m_SpillMade = true; // from here on the file is ours to delete
        if (!CreateEmptyFile(m_SpillPath.data()))
            return false;
    }
    if (m_Spill.FileIsOpen()) {
        const bool closed = m_Spill.Close();
        m_SpillState = kSpillClosed;
        if (!closed)
            return false;
    }
    if (!m_Spill.Open(m_SpillPath.c_str(), state == kSpillWriting ? kFileWrite : kFileRead))
        return false;
    m_SpillState = state;
    return true;
}

bool CTileCache::SpillTiles()
{
    int64_t spilled = 0;
    // Every position once at most, in the order the assemble phase reads
    // them, resuming where the last pass stopped.
    for (int64_t examined = 0; examined < m_TileCount; ++examined) {
        const int l = m_WalkColumn, k = m_WalkRow;
        // The walk moves on before the tile is examined, so the next pass starts behind the last
        // tile written. The inner step runs down a source column, the outer one goes to the next
        // output row.
        if (++m_WalkColumn == m_TilesDown) {
            m_WalkColumn = 0;
            if (++m_WalkRow == m_TilesAcross)
                m_WalkRow = 0;
        }
        // With 4 tiles across and the walk from the last column, output row 0 reads source column
        // 3.
        CRMTile* tile = Tile(l, m_FromLastColumn ? m_TilesAcross - 1 - k : k);
        if (tile->inUse || (tile->state != kTileRaw && tile->state != kTileCompressed) || tile->size == 0)
            continue;
        if (!OpenSpill(kSpillWriting))
            return false;
        const int64_t change = SpillWrite(tile); // a failed write keeps the tile parked in memory
        AddInUse(change);
        DropParked();
        // The change is negative after a write, so this adds the bytes written; a failed write
        // adds 0.
        spilled -= change;
        if (spilled >= kSpillPassBytes)
            return true;
    }
    // A full round has tried every parked tile. Setting the hint to 0 ends the loop in
    // RelieveMemory even when some writes failed.
    m_Parked = 0;
    return true;
}

bool CTileCache::RelieveMemory()
{
    const bool canSpill = !m_SpillPath.empty();
    if (m_Recent == nullptr && (m_Parked == 0 || !canSpill))
        return true;
    // Each call under low memory takes one step: a limit of 100 MiB goes to 84, 68, 52 and then
    // stays at 50.
    if (RotateFreeMemory() < kLowFreeMemory)
        m_Limit = std::max(m_Floor, m_Limit - kLimitStep);
    for (;;) {
        if (m_InUse < m_Limit)
            return true;
        if (m_Recent != nullptr) {
            // The most recently finished tile first: the oldest stay raw.
            CRMTile* tile = m_Recent;
            // Taken off the list before parking, which is also what lets this loop run out of
            // recent tiles.
            Unlink(tile);
            Park(tile);
            continue;
        }
        if (!canSpill)
            return true;
        if (m_Parked > 0) {
            // Spilling only when memory is really short; otherwise the
            // rotation goes on above the limit.
            if (RotateFreeMemory() > kLowFreeMemory)
                return true;
            if (!SpillTiles())
                return false;
        }
        if (m_Parked == 0)
            return true;
    }
}

bool CTileCache::BringBack(CRMTile* tile)
{
    switch (tile->state) {
    case kTileRaw:
        // A raw tile in use may be in the recent list; a raw tile not in use was parked after
        // compression failed, so it leaves the parked count instead.
        if (tile->inUse) {
            Unlink(tile);
        } else {
            DropParked();
            tile->inUse = true;
        }
        return true;
    case kTileCompressed: {
        if (!tile->inUse) {
            DropParked();
            tile->inUse = true;
        }
        const int64_t change = DecompressTile(tile);
        // 0 can only mean failure, since a compressed tile is smaller than a raw one.
        if (change == 0)
            return false;
        AddInUse(change);
        return true;
    }
    case kTileSpilled: {
        // Ends any writing to the file. The parked count is left alone, as the tile was counted
        // off when it was spilled.
        if (!OpenSpill(kSpillReading))
            return false;
        tile->inUse = true;
        const int64_t change = ReloadTile(tile);
        if (change == 0)
            return false;
        AddInUse(change);
        return true;
    }
    default:
        return true; // blank and solid tiles hold no data
    }
}

void CTileCache::ReleaseColumn(int column)
{
    for (int l = 0; l < m_TilesDown; ++l) {
        CRMTile* tile = Tile(l, column);
        // Blank and solid tiles own no buffer, so there is nothing to free or count.
        if (tile->state != kTileBlank && tile->state != kTileSolid)
            AddInUse(Release(tile));
    }
}
