// Names and colours of a TIFF page's channels. A TIFF file says little about
// its inks, and producers say it in different places: an XMP ink description,
// the InkSet/InkNames tags, ImageDescription (files of producers that mark
// themselves with the private tags or "Nexus"), Photoshop's image resources
// for extra channels, and a CMYK equivalent. Every block is read within its
// tag's bytes; a malformed one is passed over for the next source.
#include "inputs/tiff/TIFFPageBuffer.h"

#include "foundation/Strings.h"
#include "foundation/XML.h"
#include "inputs/tiff/TIFFTags.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

constexpr int kFamilyNames = 4;
char const* const kRGBNames[kFamilyNames] = {"Red", "Green", "Blue", "Gray"};
char const* const kCMYKNames[kFamilyNames] = {"Cyan", "Magenta", "Yellow", "Black"};
constexpr int kNeutral = 3; // colour index of black and of extra channels

constexpr int kResourceNames = 1006;   // extra channels' names
constexpr int kResourceDisplay = 1007; // extra channels' display colours
constexpr int kDisplayEntryBytes = 14;

uint32_t BigEndian32(uint8_t const* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
int BigEndian16(uint8_t const* p) { return p[0] << 8 | p[1]; }

uint8_t UnitToByte(double v)
{
    double b = std::floor(0.5 + v * 255.0);
    if (!(b > 0.0))
        return 0;
    return b >= 255.0 ? 255 : uint8_t(b);
}

// Photoshop's image resources: "8BIM", a 16-bit id, a length-prefixed name
// padded to an even size, a 32-bit size, the data padded to an even size.
// Finds the data of resource id, kept within the block.
bool FindResource(uint8_t const* block, uint32_t size, int id, uint8_t const** data, uint32_t* dataSize)
{
    uint32_t at = 0;
    while (size - at > 12) {
        uint8_t const* p = block + at;
        if (p[0] != '8' || p[1] != 'B' || p[2] != 'I' || p[3] != 'M')
            return false;
        int resource = BigEndian16(p + 4);
        uint32_t nameBytes = (uint32_t(p[6]) + 2) & ~1u; // length byte and text, even
        if (size - at < 6 + nameBytes + 4)
            return false;
        uint32_t length = BigEndian32(p + 6 + nameBytes);
        uint32_t start = at + 6 + nameBytes + 4;
        if (length < 1)
            return false;
        uint32_t available = size - start;
        if (resource == id) {
            *data = block + start;
            *dataSize = length < available ? length : available;
            return true;
        }
        if (length >= available)
            return false;
        uint32_t next = start + length;
        // Data is padded to an even size; a producer that leaves the pad out
        // is followed too.
        if ((length & 1) != 0 && next + 1 < size && !(block[next] == '8' && block[next + 1] == 'B'))
            next += 1;
        at = next;
    }
    return false;
}

} // namespace

bool CTIFFPageBuffer::SetupColorants(int extraSamples)
{
    if (!CreateColorEntries())
        return false;
    TIFF* tif = TIFFDescriptor();

    // An XMP ink description names and colours the first channel.
    uint8_t const* bytes = nullptr;
    uint32_t count = 0;
    if (GetTIFFBytes(tif, TIFFTAG_XMLPACKET, &bytes, &count) && count > 0 && count <= uint32_t(kXMLMaxFileSize)) {
        CXMLFile xmp;
        if (xmp.ParseBuffer(bytes, int(count))) {
            CXMLTag* name = xmp.FindTag(nullptr, "egInk:name");
            CXMLTag* red = xmp.FindTag(nullptr, "egInk:r");
            CXMLTag* green = xmp.FindTag(nullptr, "egInk:g");
            CXMLTag* blue = xmp.FindTag(nullptr, "egInk:b");
            if (name != nullptr && red != nullptr && green != nullptr && blue != nullptr) {
                char const* text = name->GetValue() != nullptr ? name->GetValue() : "";
                if (!SetColorName(0, text))
                    return Report("Memory exhaustion error");
                uint8_t rgb[3] = {UnitToByte(red->GetDoubleValue()), UnitToByte(green->GetDoubleValue()),
                                  UnitToByte(blue->GetDoubleValue())};
                CRIPColorEntry* entry = ColorEntry(0);
                for (int k = 0; k < 3; ++k)
                    entry->InkRGB[k] = entry->EquivalentRGB[k] = rgb[k];
                return true;
            }
        }
    }

    char const* software = nullptr;
    if (!GetTIFFText(tif, TIFFTAG_SOFTWARE, &software))
        software = "";
    bool packz = FindText(software, "PACKZ") >= 0 && extraSamples == 0;
    int processCount = packz ? 4 : m_ChannelCount - extraSamples;

    // Ink names: NUL-terminated names one after another, never read past
    // what the tag holds.
    std::vector<std::string> inkNames;
    int inkCount = 0;
    char const* names = nullptr;
    if (packz && m_ColorantFamily == kFamilyGray && TIFFGetField(tif, TIFFTAG_INKNAMES, &names) == 1)
        inkCount = 1;
    if (m_ColorantFamily == kFamilyCMYK) {
        uint16_t inkSet = 0;
        if (TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inkSet) != 1)
            return Report("Corrupt Image (InkSet error).");
        if (inkSet != INKSET_CMYK) {
            uint16_t inks = 0;
            if (TIFFGetFieldDefaulted(tif, TIFFTAG_NUMBEROFINKS, &inks) != 1)
                return Report("Corrupt Image (NumberOfInks error).");
            if (TIFFGetField(tif, TIFFTAG_INKNAMES, &names) == 1)
                inkCount = inks;
        }
    }
    if (names != nullptr && inkCount > 0) {
        // libtiff keeps InkNames only when its names end within the tag and
        // counts them as NumberOfInks; the walk stops at that count.
        uint16_t held = 0;
        TIFFGetFieldDefaulted(tif, TIFFTAG_NUMBEROFINKS, &held);
        int n = inkCount < int(held) ? inkCount : int(held);
        char const* p = names;
        for (int k = 0; k < n; ++k) {
            std::string one = p;
            p += one.size() + 1;
            inkNames.push_back(std::move(one));
        }
    }

    // Photoshop's resources name and colour the extra channels of CMYK files.
    uint8_t const* resources = nullptr;
    uint32_t resourceBytes = 0;
    if (m_ColorantFamily == kFamilyCMYK && (extraSamples > 0 || packz))
        GetTIFFBytes(tif, TIFFTAG_PHOTOSHOP, &resources, &resourceBytes);
    uint8_t const* nameBlock = nullptr;
    uint32_t nameBytes = 0;
    uint8_t const* displayBlock = nullptr;
    uint32_t displayBytes = 0;
    if (resources != nullptr) {
        FindResource(resources, resourceBytes, kResourceNames, &nameBlock, &nameBytes);
        FindResource(resources, resourceBytes, kResourceDisplay, &displayBlock, &displayBytes);
    }

    uint8_t const* equivalent = nullptr;
    uint32_t equivalentBytes = 0;
    bool hasEquivalent = GetTIFFBytes(tif, kTIFFTagCMYKEquivalent, &equivalent, &equivalentBytes) &&
                         equivalentBytes >= 4;
    // Producers that mark their files so keep the separation's colour in ImageDescription.
    char const* jobName = nullptr;
    uint8_t const* creo = nullptr;
    uint32_t creoBytes = 0;
    bool marked = GetTIFFText(tif, kTIFFTagJobName, &jobName) || GetTIFFBytes(tif, kTIFFTagCreoData, &creo, &creoBytes) ||
                  FindText(software, "Nexus") >= 0;
    char const* description = nullptr;
    bool describedInk = marked && GetTIFFText(tif, TIFFTAG_IMAGEDESCRIPTION, &description);

    for (int i = 0; i < m_ChannelCount; ++i) {
        bool extraChannel = i >= processCount;
        int k = i - processCount;
        int colourIndex = m_ColorantFamily == kFamilyGray || extraChannel ? kNeutral : i;
        std::string name;
        if (i < int(inkNames.size()))
            name = inkNames[size_t(i)];
        else if (m_ColorantFamily == kFamilyCMYK && i < kFamilyNames)
            name = kCMYKNames[i];
        else if (m_ColorantFamily == kFamilyRGB && i < kFamilyNames)
            name = kRGBNames[i];
        else if (m_ColorantFamily == kFamilyGray && describedInk)
            name = description;
        else
            name = "Black";

        bool hasDisplay = false;
        uint8_t rgb[3] = {0, 0, 0};
        if (extraChannel) {
            bool named = false;
            if (nameBlock != nullptr) {
                uint32_t at = 0;
                for (int skip = 0; skip < k && at < nameBytes; ++skip)
                    at += 1u + nameBlock[at];
                if (at < nameBytes && nameBlock[at] <= nameBytes - at - 1) {
                    name.assign(reinterpret_cast<char const*>(nameBlock + at + 1), nameBlock[at]);
                    named = true;
                }
            }
            if (!named)
                name = "Channel " + std::to_string(k + 1);
            if (displayBlock != nullptr) {
                uint32_t at = 0;
                for (int skip = 0; skip < k && displayBytes - at > kDisplayEntryBytes - 1; ++skip)
                    at += kDisplayEntryBytes;
                if (displayBytes - at >= kDisplayEntryBytes) {
                    uint8_t const* entry = displayBlock + at;
                    int space = BigEndian16(entry);
                    if (space == 0 || space == 2) {
                        hasDisplay = true;
                        rgb[0] = entry[2];
                        rgb[1] = entry[4];
                        rgb[2] = entry[6];
                    }
                }
            }
        }
        if (!SetColorName(i, name.c_str()))
            return Report("Memory exhaustion error");

        CRIPColorEntry* entry = ColorEntry(i);
        if (hasDisplay) {
            entry->SetInvert(true);
        } else if (hasEquivalent) {
            int c = equivalent[0], m = equivalent[1], y = equivalent[2], black = equivalent[3];
            int v[3] = {255 - c - black, 255 - m - black, 255 - y - black};
            for (int j = 0; j < 3; ++j)
                rgb[j] = uint8_t(v[j] > 0 ? v[j] : 0);
        } else if (colourIndex < kNeutral) {
            rgb[colourIndex] = 255;
            if (m_ColorantFamily == kFamilyCMYK)
                for (uint8_t& v : rgb)
                    v = uint8_t(255 - v);
        }
        for (int j = 0; j < 3; ++j)
            entry->InkRGB[j] = entry->EquivalentRGB[j] = rgb[j];
    }
    return true;
}
