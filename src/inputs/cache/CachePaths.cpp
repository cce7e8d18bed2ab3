/*
 * Builds the folder paths and file names under which reduced images are cached. CacheFolderPath
 * joins the settings and a level name into a folder, with the dot-gain part made beforehand by
 * DotGainPathPart, and LevelFileLeaf gives the file's name. It is string work throughout and
 * creates no folder or file.
 */
#include "inputs/cache/CachePaths.h"

#include "database/DotGain.h"
#include "foundation/Strings.h"
#include "inputs/ConnectionKinds.h"
#include "inputs/InputPaths.h"

#include <cstdio>
#include <cstring>

char const* const kCacheKindFolders[kCacheKindCount] = {
    kRIPConnectionName, kTIFFConnectionName, kLENConnectionName, kPDIConnectionName, kRASConnectionName};

bool IsCacheKindFolder(char const* name)
{
    if (name == nullptr)
        return false;
    for (char const* kind : kCacheKindFolders)
        if (std::strcmp(name, kind) == 0)
            return true;
    return false;
}

std::string EscapeFolderName(std::string const& name)
{
    // No other name can give a lone "%", since a "%" in a name becomes "%25".
    if (name.empty())
        return "%";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        switch (c) {
        // Escaping the escape character keeps different names different: "A:B" becomes "A%3AB",
        // while a literal "A%3AB" becomes "A%253AB".
        case '%': out += "%25"; break;
        case ':': out += "%3A"; break;
        case '/': out += "%2F"; break;
        default: out += c; break;
        }
    }
    // "." and ".." name no folder of their own.
    if (out == ".")
        return "%2E";
    if (out == "..")
        return "%2E%2E";
    return out;
}

std::string FactorLevelName(int factor) { return std::to_string(factor); }

std::string SizeLevelName(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string CacheFolderPath(SCachePathSettings const& s, std::string const& levelName)
{
    std::string path = s.workspace + s.kind + ":CID" + HexID5(s.connectionID) + ":JID" + HexID5(s.jobNumber)
                       + ":";
    std::string const spectral = "SID" + HexID5(s.spectralDataID) + ":LID" + HexID5(s.lightSourceID) + ":";
    std::string const viewing = std::string(s.standardObserver != 0 ? "SO1964:" : "SO1931:")
                                + EscapeFolderName(s.monitorProfile) + ":" + (s.renderIntent != 0 ? "RIAbs:" : "RIRel:");
    // Methods 4 and 5 leave out the viewing part, so observer, monitor profile and intent do not
    // change their path; method 1 leaves out the light source and spectral data too.
    switch (s.colorMethod) {
    case 1: path += "Better:"; break;
    case 2: path += "XYZ:" + spectral + viewing; break;
    case 3: path += "Spectral:" + spectral + viewing; break;
    case 4: path += "CIEXYZ:" + spectral; break;
    case 5: path += "CIELab:" + spectral; break;
    default: break;
    }
    path += levelName + ":";
    // A separation goes straight from the level to the dot-gain part; a sequence number of 0 adds
    // no folder.
    if (s.colorMethod != 0) {
        path += "PID" + HexID5(s.compositeID) + ":";
        if (s.sequenceNumber != 0)
            path += "SEQ" + HexID5(s.sequenceNumber) + ":";
        path += s.negative ? "Neg:" : "Pos:";
    }
    return path + s.dotGainPart;
}

std::string LevelFileLeaf(char const* fileName, bool composite, bool keepExtension, int64_t sourcePlace)
{
    // A composite is told apart by its folders, so one fixed file name is enough.
    if (composite)
        return "CMM.PGB";
    std::string name = fileName != nullptr ? fileName : "";
    // The folders are cut off before the dot is looked for, so a dot in a folder's name is not
    // taken for the extension.
    size_t colon = name.rfind(':');
    if (colon != std::string::npos)
        name.erase(0, colon + 1);
    size_t dot = name.rfind('.');
    std::string stem;
    if (dot == std::string::npos)
        stem = name;
    else if (keepExtension)
        stem = name.erase(dot, 1);
    else
        stem = name.substr(0, dot);
    if (sourcePlace >= 0) {
        char tag[16];
        // Higher bits are dropped: 0x11A2B3C4D gives "~1A2B3C4D". The tag is nine characters and a
        // null, which fits the buffer.
        std::snprintf(tag, sizeof tag, "~%08X", unsigned(uint64_t(sourcePlace) & 0xFFFFFFFFu));
        stem += tag;
    }
    return stem + ".PGB";
}

std::string DotGainPathPart(CDotGainSet const& set, bool singleChannel, char const* colourName)
{
    CDotGainData const* entry = nullptr;
    if (singleChannel) {
        // Selecting a colour changes the set, so it is done on a copy. Only the index is taken
        // from it, because the copy ends with this block while entry is still used below.
        CDotGainSet probe = set;
        probe.SelectActiveColor(colourName);
        int active = probe.ActiveColor();
        if (active < 0)
            return "";
        entry = &set.GetColor(active);
    } else {
        entry = &set.GetColor(0);
        // A set whose entries are all equal is named by its values instead of its ID, so two such
        // sets with the same values share a folder.
        if (set.NumberColors() > 1)
            for (int i = 1; i < set.NumberColors(); ++i)
                if (set.GetColor(i) != set.GetColor(0))
                    return "DID" + HexID5(set.DsID()) + ":";
    }
    char laser[kNumberTextSize];
    char exposure[kNumberTextSize];
    FormatDecimal2(laser, entry->LaserDot());
    FormatDecimal2(exposure, entry->Exposure());
    return std::string("DG-") + laser + "-" + exposure + (entry->DotSense() ? ":IM1:" : ":IM0:");
}
