/*
 * Defines private tags for libtiff and reads texts and byte arrays back by their definitions.
 * libtiff calls ExtendDirectory as it sets up a directory; the job-name tag comes from the
 * handle's CTIFFFile or else from a value kept per thread. SetTIFFJobNameTag therefore belongs on
 * the thread that opens the file, before the opening.
 */
#include "inputs/tiff/TIFFTags.h"

#include "inputs/tiff/TIFFFile.h"

#include <mutex>

namespace {

thread_local uint32_t tJobNameTag = 0;
TIFFExtendProc gPreviousExtender = nullptr;

// libtiff keeps the name pointers: static texts.
char kJobNameField[] = "JobName";
char kCreoField[] = "CreoTag";

// The 0 or 1 before the name says whether a count is passed: the text ends at its null, while the
// bytes need a count beside the pointer.
TIFFFieldInfo const kPrivateFields[2] = {
    {kTIFFTagJobName, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, kJobNameField},
    {kTIFFTagCreoData, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_BYTE, FIELD_CUSTOM, 1, 1, kCreoField},
};

void ExtendDirectory(TIFF* tif)
{
    TIFFMergeFieldInfo(tif, kPrivateFields, 2);
    uint32_t tag = TIFFHandleJobNameTag(tif);
    // A tag libtiff already defines keeps its definition (the merge passes it
    // over); GetTIFFText then reads it only when that definition is a text.
    if (tag != 0 && tag != kTIFFTagJobName && tag != kTIFFTagCreoData && tag <= 0xFFFF) {
        TIFFFieldInfo info = {tag, TIFF_VARIABLE, TIFF_VARIABLE, TIFF_ASCII, FIELD_CUSTOM, 1, 0, kJobNameField};
        TIFFMergeFieldInfo(tif, &info, 1);
    }
    // Keeps an extender that other code installed earlier working.
    if (gPreviousExtender != nullptr)
        gPreviousExtender(tif);
}

} // namespace

void InstallTIFFTagExtension()
{
    // A second run would get ExtendDirectory back as the previous extender, and it would then call
    // itself without end.
    static std::once_flag once;
    std::call_once(once, [] {
        gPreviousExtender = TIFFSetTagExtender(ExtendDirectory);
        // Messages that no handle receives go nowhere: libtiff never prints.
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
    });
}

void SetTIFFJobNameTag(int tag)
{
    InstallTIFFTagExtension();
    tJobNameTag = tag > 0 ? uint32_t(tag) : 0;
}

int GetTIFFJobNameTag() { return int(tJobNameTag); }

uint32_t TIFFHandleJobNameTag(TIFF* tif)
{
    CTIFFFile const* file = CTIFFFile::OfHandle(tif);
    return file != nullptr ? file->JobNameTag() : tJobNameTag;
}

bool GetTIFFText(TIFF* tif, uint32_t tag, char const** text)
{
    TIFFField const* field = TIFFFindField(tif, tag, TIFF_ANY);
    // Only an uncounted text is stored through a single char pointer; other definitions would
    // write something else into value.
    if (field == nullptr || TIFFFieldDataType(field) != TIFF_ASCII || TIFFFieldPassCount(field))
        return false;
    // The text belongs to libtiff and lasts only until the tag is set again or the handle closes.
    char* value = nullptr;
    if (TIFFGetField(tif, tag, &value) != 1 || value == nullptr)
        return false;
    *text = value;
    return true;
}

bool GetTIFFJobName(TIFF* tif, char const** text, uint32_t* tag)
{
    // The first tag that holds a text wins, so the configured one goes before the rest.
    uint32_t const candidates[4] = {TIFFHandleJobNameTag(tif), kTIFFTagJobName, TIFFTAG_DOCUMENTNAME,
                                    TIFFTAG_PAGENAME};
    for (uint32_t candidate : candidates) {
        if (candidate == 0 || !GetTIFFText(tif, candidate, text))
            continue;
        if (tag != nullptr)
            *tag = candidate;
        return true;
    }
    return false;
}

bool GetTIFFBytes(TIFF* tif, uint32_t tag, uint8_t const** bytes, uint32_t* count)
{
    TIFFField const* field = TIFFFindField(tif, tag, TIFF_ANY);
    if (field == nullptr)
        return false;
    // As a number: a file can give an unknown tag a type code outside the
    // enumeration, which is no value of it.
    int const type = TIFFFieldDataType(field);
    if (type != TIFF_BYTE && type != TIFF_UNDEFINED && type != TIFF_SBYTE)
        return false;
    void* data = nullptr;
    uint32_t n = 0;
    if (TIFFFieldPassCount(field)) {
        if (TIFFFieldReadCount(field) == TIFF_VARIABLE2) {
            if (TIFFGetField(tif, tag, &n, &data) != 1)
                return false;
        } else {
            uint16_t n16 = 0;
            if (TIFFGetField(tif, tag, &n16, &data) != 1)
                return false;
            n = n16;
        }
    } else if (TIFFFieldReadCount(field) > 1) {
        if (TIFFGetField(tif, tag, &data) != 1)
            return false;
        n = uint32_t(TIFFFieldReadCount(field));
    } else {
        // A single value has no array to point to.
        return false;
    }
    // Zero bytes with a null pointer count as success, so callers must look at count first.
    if (data == nullptr && n != 0)
        return false;
    *bytes = static_cast<uint8_t const*>(data);
    *count = n;
    return true;
}
