// Where the reduction levels of a separation live in the workspace.
//
// A level file's path is the workspace, the input kind's folder, the input
// and the job, the colour settings of a composite, the level, the composite's
// own identifiers and the dot-gain settings, then the file:
//
//     Work:QVPGB:CID00003:JID0002B:8:Job12.PGB
//     Work:QVPGB:CID00003:JID0002B:8:DG-1.50-0.75:IM1:Job12.PGB
//     Work:QVTIFF:CID00001:JID00007:Spectral:SID00002:LID00001:SO1931:sRGB Monitor:RIRel:
//         1250x1000:PID00004:Pos:CMM.PGB
//
// Identifiers are the last five of their eight hexadecimal digits (their low
// 20 bits). The monitor profile's name is a folder name of its own: a ":" or
// "/" in it (and "%", the escape) is written as "%3A", "%2F" or "%25", an
// empty name as "%", so no name can add, leave or skip a folder.
//
// The disk cache deletes these folders per job and per input, and manages
// nothing outside the kind folders below.
#pragma once

#include <cstdint>
#include <string>

class CDotGainSet;

// The folders of the kinds under a workspace; the disk cache lists, purges
// and deletes only inside these.
constexpr int kCacheKindCount = 5;
extern char const* const kCacheKindFolders[kCacheKindCount];
// Whether a name is one of them (exact, case-sensitive).
bool IsCacheKindFolder(char const* name);

// Everything a level's folder depends on.
struct SCachePathSettings {
    std::string workspace;        // ends with ":"
    std::string kind;             // "QVPGB", "QVTIFF", ...
    int connectionID = -1;
    int jobNumber = -1;
    int colorMethod = 0;          // 0: a separation; 1 to 5: a colour-managed composite
    int spectralDataID = 0;
    int lightSourceID = 0;
    int standardObserver = 0;     // nonzero: 1964
    std::string monitorProfile;
    int renderIntent = 0;         // nonzero: absolute
    int compositeID = 0;
    int sequenceNumber = 0;
    bool negative = false;
    std::string dotGainPart;      // "" or what DotGainPathPart gave
};

// A name as one folder of a path (see above).
std::string EscapeFolderName(std::string const& name);

// Level names: "8" for a factor, "1250x1000" for a level made for a size.
std::string FactorLevelName(int factor);
std::string SizeLevelName(int width, int height);

// The cache folder of a level (ends with ":").
std::string CacheFolderPath(SCachePathSettings const& settings, std::string const& levelName);

// The level file's name in its folder: "CMM.PGB" for a composite, else the
// separation file's name with its extension replaced by ".PGB" (appended
// when it has none); keepExtension moves the old extension's letters in
// front of the new one ("page1.cyn" -> "page1cyn.PGB"). Only the last
// element of a path counts, so two sources of one name (in the input and in
// BKWApproved, or in two page-setup folders) would share one file: a source
// place (SourcePlace of the source's full path, LevelFiles.h) of 0 or more
// goes into the name as "~" and its low 32 bits in eight upper-case
// hexadecimal digits before the extension ("page1~1A2B3C4D.PGB").
std::string LevelFileLeaf(char const* fileName, bool composite, bool keepExtension, int64_t sourcePlace = -1);

// The dot-gain part of the folder, with its trailing ":" ("" when there is
// none). A separation of one channel takes the set's entry for its colour
// (colourName; null: none), as SelectActiveColor chooses it (the set's
// active entry is left as it was); otherwise entry 0, or, when the set has
// several entries and one differs from entry 0, "DID" and the set's DsID.
std::string DotGainPathPart(CDotGainSet const& set, bool singleChannel, char const* colourName);
