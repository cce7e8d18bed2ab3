#include "inputs/tiff/TIFFTagEdits.h"

#include "foundation/Strings.h"
#include "inputs/PlainFiles.h"
#include "inputs/tiff/TIFFFile.h"
#include "inputs/tiff/TIFFTags.h"

namespace {

constexpr int kShortestJobName = 5; // shorter names are left alone
constexpr int kLongestRefused = 4;  // a built name must be longer than this

// Sets the job-name tag to what the rule makes of the file's job name;
// *changed when it did. False when the tag cannot be set.
bool RenameJob(TIFF* tif, TIFFJobNameRule const& rule, bool* changed)
{
    char const* name = nullptr;
    uint32_t tag = 0;
    if (!rule || !GetTIFFJobName(tif, &name, &tag) || StringLength(name) < kShortestJobName)
        return true;
    std::string renamed;
    if (!rule(name, &renamed) || int(renamed.size()) <= kLongestRefused || renamed == name)
        return true;
    if (TIFFSetField(tif, tag, renamed.c_str()) != 1)
        return false;
    *changed = true;
    return true;
}

bool Finish(CTIFFFile& file, bool ok)
{
    if (!ok)
        file.AbandonUpdate();
    bool closed = file.Close();
    return ok && closed;
}

} // namespace

bool RewriteTIFFPageNumber(int jobNameTag, int fd, int pageNumber, TIFFJobNameRule const& rule)
{
    if (pageNumber < 0 || pageNumber > 0xFFFF)
        return false;
    SetTIFFJobNameTag(jobNameTag);
    CTIFFFile file;
    std::string path;
    if (!EditedFilePath(fd, &path) || !file.Open(path.c_str(), kTIFFUpdate))
        return false;
    TIFF* tif = file.Handle();
    bool changed = false;
    bool ok = RenameJob(tif, rule, &changed) &&
              TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(pageNumber), uint16_t(0)) == 1 &&
              TIFFRewriteDirectory(tif) == 1;
    return Finish(file, ok);
}

bool RewriteTIFFColorName(int jobNameTag, int fd, char const* colorName, TIFFJobNameRule const& rule)
{
    SetTIFFJobNameTag(jobNameTag);
    CTIFFFile file;
    std::string path;
    if (!EditedFilePath(fd, &path) || !file.Open(path.c_str(), kTIFFUpdate))
        return false;
    TIFF* tif = file.Handle();
    bool changed = false;
    bool ok = RenameJob(tif, rule, &changed);
    char const* text = nullptr;
    uint8_t const* creo = nullptr;
    uint32_t creoBytes = 0;
    bool keepsColour = GetTIFFText(tif, kTIFFTagJobName, &text) ||
                       GetTIFFBytes(tif, kTIFFTagCreoData, &creo, &creoBytes);
    if (ok && keepsColour && colorName != nullptr && GetTIFFText(tif, TIFFTAG_IMAGEDESCRIPTION, &text)) {
        ok = TIFFSetField(tif, TIFFTAG_IMAGEDESCRIPTION, colorName) == 1;
        changed = true;
    }
    // A renamed job is written even where ImageDescription is not kept.
    if (ok && changed)
        ok = TIFFRewriteDirectory(tif) == 1;
    else if (!changed)
        file.AbandonUpdate();
    bool closed = file.Close();
    return ok && (closed || !changed);
}
