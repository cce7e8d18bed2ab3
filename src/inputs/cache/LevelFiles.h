// Reduction-level files: PGB files of 8-bit channels whose header is the
// source's header edited to the level's geometry.
//
// A level is written in three steps. At creation its header gets the level's
// keys, an unknown coverage ("-1.0") per channel and five keys of our own
// that identify the source, holding -1; blanks before the end-of-header
// marker leave room for what comes later. When its last band is written the
// header is patched in place with the coverages and with the source as it
// was when the build started:
//   /QVSourceSize   its size in bytes;
//   /QVSourceDate   its modification date, seconds since 1904, UTC;
//   /QVSourceNanos  the nanoseconds of its modification time within that second;
//   /QVSourceInode  its inode (low 59 bits);
//   /QVSourcePlace  where it lies: a hash of its full path (input folder,
//                   job sub-folder, page-setup folder and name), 59 bits;
//   /QVSourceChanged its status-change time in nanoseconds (low 59 bits),
//                   which moves when a copy puts an old date back (cp -p);
// (the header's integers hold 18 digits, hence 59 bits);
// only then is the level complete. A level is used only when every key is
// filled, all match the source as it is now and no band is still unwritten
// (a size word of 1 in its table). A date in seconds misses a page rewritten
// within the second or copied with its date kept, and a size alone misses a
// page replaced by another of the same size; the place keeps the level of a
// page in BKWApproved from serving the page of that name in the input.
//
// A composite's stamp covers all its page buffers: the sum of their sizes,
// the latest of their dates and times, and hashes of their inodes, places
// and change times.
#pragma once

#include "raster/PGBFile.h"

#include <cstdint>
#include <string>

class CPGBText;

constexpr char kLevelSourceSizeKey[] = "/QVSourceSize";
constexpr char kLevelSourceDateKey[] = "/QVSourceDate";
constexpr char kLevelSourceNanosKey[] = "/QVSourceNanos";
constexpr char kLevelSourceInodeKey[] = "/QVSourceInode";
constexpr char kLevelSourcePlaceKey[] = "/QVSourcePlace";
constexpr char kLevelSourceChangedKey[] = "/QVSourceChanged";

// What the levels' header keys say of a level.
struct SLevelHeaderValues {
    int width = 0;
    int height = 0;
    int bandHeight = 0;
    int bandCount = 0;
    int bytesInLine = 0;
    int channels = 1;
    double xResolution = 0.0;
    double yResolution = 0.0;
};

// What they take from the source.
struct SLevelSourceValues {
    int version = 0;
    int colorantFamily = 0;
    int interleavingStyle = 1;
    bool imageNegate = false;
};

// What identifies a source (or all page buffers of a composite); -1 unknown.
struct SSourceStamp {
    int64_t size = -1;
    int64_t date = -1;  // seconds since 1904
    int64_t nanos = -1; // nanoseconds of the modification time within its second
    int64_t inode = -1;
    int64_t place = -1; // SourcePlace of its path
    int64_t changed = -1; // status-change time, nanoseconds, low 59 bits
    bool Known() const { return size >= 0 && date >= 0 && nanos >= 0 && inode >= 0 && place >= 0 && changed >= 0; }
    bool operator==(SSourceStamp const&) const = default;
};

// Where a source lies, as a 59-bit hash (FNV-1a, the top bits cleared) of
// its full HFS path.
int64_t SourcePlace(std::string const& hfsPath);

// The level key list of the header at creation, with the two stamp keys at
// their placeholders; colorMethod 0 for a separation, 1 to 5 for a
// composite. Keys the source header lacks are inserted (after /ImageHeight)
// unless they may be left out for its version. False when the list is full.
bool BuildLevelHeaderKeys(SPGBHeaderKeyList* list, SLevelHeaderValues const& level, SLevelSourceValues const& source,
                          int colorMethod);
// One channel's coverage list: /AreaCoverage with the value, inserted after
// /ColorantMixing (version 15) or /NeutralDensity when the channel lacks it.
bool BuildCoverageKeys(SPGBHeaderKeyList* list, int version, char const* value);
// The /Colorants block of a composite of colour method 1 to 5.
std::string BuildCompositeColorants(int colorMethod);

// A channel's coverage in percent from the sum of the level's bytes
// (bitCount) over width x height pixels, counted as ink: pages that store
// light (negated, or RGB; not both) count the rest. Anything inked at all
// shows at least 0.1, anything short of full at most 99.9.
double LevelCoverage(int64_t bitCount, int64_t width, int64_t height, bool imageNegate, int colorantFamily);
// The patch of a finished level: the stamp, /DeviceSpecifier for headers of
// version 14 and below with at most 4 channels, and each channel's coverage
// (channelLists holds channels lists).
bool BuildPatchKeys(SPGBHeaderKeyList* list, SPGBHeaderKeyList* channelLists, int channels, double const* coverages,
                    int version, SSourceStamp const& stamp);

// Extra blanks a level header keeps before its end-of-header marker for the
// patch of a level of `channels` channels.
int LevelHeaderRoom(int channels);
// The source header text (the dictionary, with or without its end-of-header
// marker, the new one or the old " pgbimage") as a level's header source:
// `room` blanks, then the marker in its new form. False for an empty text or
// when memory runs out.
bool PrepareLevelHeaderSource(char const* text, int length, int room, CPGBText* out);

// The stamp of a file now; unknown (-1) when it cannot be had.
SSourceStamp FileStamp(char const* hfsPath);

// What a level file on disk says of itself.
struct SLevelFileState {
    bool readable = false; // a PGB header with its marker, its geometry and tables in the file
    SSourceStamp stamp;    // -1 where a stamp key is missing or still a placeholder
    bool complete = false; // readable, stamped and no band unwritten
};
// Reads the header and the band size table of a level file. Says nothing,
// shows nothing; a missing or damaged file gives readable false.
SLevelFileState ReadLevelFileState(char const* hfsPath);
// Whether a level file may serve for a source stamp: complete, and every
// part of the two stamps known and equal.
bool LevelFileMatches(SLevelFileState const& state, SSourceStamp const& source);

// Deletes a cache file unless another open file description holds a lock on
// it (a reader, or a build in another instance): a non-blocking exclusive
// lock is taken first and the file deleted under it. A symbolic link is
// deleted as the link. Returns 0 when the file is gone (also when it was
// gone already), EWOULDBLOCK when it is in use elsewhere, else an errno value.
int DeleteCacheFile(char const* hfsPath);
