#include "inputs/LibraryColors.h"

#include "database/ColorLibrary.h"

namespace {

uint8_t ComponentByte(float component)
{
    float v = component * 255.0f;
    if (!(v > 0.0f))
        return 0;
    return v >= 255.0f ? uint8_t(255) : static_cast<uint8_t>(v); // truncated
}

} // namespace

SLibraryColorMatch MatchLibraryColor(CColorManager* colors, char const* name, uint8_t const rgb[3])
{
    SLibraryColorMatch m;
    if (colors == nullptr || name == nullptr)
        return m;
    bool const addNew = colors->AddNewColors();
    bool const useLibrary = colors->UseLibraryColors();
    if (!addNew && !useLibrary)
        return m;
    CColor color;
    if (!colors->FindColorName(name, &color)) {
        if (!addNew)
            return m;
        CColor added;
        added.SetID(-1);
        added.SetColorName(name);
        added.SetRGB(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
        m.added = colors->InsertColor(colors->NumberColors(), &added);
        return m;
    }
    if (!useLibrary)
        return m;
    m.applies = true;
    m.rgb[0] = ComponentByte(color.fRed);
    m.rgb[1] = ComponentByte(color.fGreen);
    m.rgb[2] = ComponentByte(color.fBlue);
    m.name = color.ColorName();
    return m;
}
