// Reduction-level files: PGB files of 8-bit channels whose header is the
// source's header edited to the level's geometry.
//
// A level is written in three steps. At creation its header gets the level's
// keys, an unknown coverage ("-1.0") per channel and two keys of our own,
// /QVSourceSize and /QVSourceDate, holding -1; blanks before the end-of-header
// marker leave room for what comes later. When its last band is written the
// header is patched in place with the coverages and with the size (bytes) and
// modification date (seconds since 1904, UTC) that the source files had
// when the build started: only then is the level complete. A level is used
// only when both keys are filled, they match the source as it is now and no
// band is still unwritten (a size word of 1 in its table).
//
// A composite's stamp covers all its page buffers: the sum of their sizes
// and the latest of their dates.
#pragma once

#include "raster/PGBFile.h"

#include <cstdint>
#include <string>

class CPGBText;

constexpr char kLevelSourceSizeKey[] = "/QVSourceSize";
constexpr char kLevelSourceDateKey[] = "/QVSourceDate";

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

// The size and date that identify a source (or all page buffers of a composite).
struct SSourceStamp {
    int64_t size = -1;
    int64_t date = -1; // seconds since 1904
    bool Known() const { return size >= 0 && date >= 0; }
};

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

// The stamp of a file now: its size and content modification date; unknown
// (-1) when it cannot be had.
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
// Whether a level file may serve for a source stamp: complete, the sizes
// equal, and with checkDate the dates too.
bool LevelFileMatches(SLevelFileState const& state, SSourceStamp const& source, bool checkDate);

// Deletes a cache file unless another open file description holds a lock on
// it (a reader, or a build in another instance): a non-blocking exclusive
// lock is taken first and the file deleted under it. A symbolic link is
// deleted as the link. Returns 0 when the file is gone (also when it was
// gone already), EWOULDBLOCK when it is in use elsewhere, else an errno value.
int DeleteCacheFile(char const* hfsPath);
