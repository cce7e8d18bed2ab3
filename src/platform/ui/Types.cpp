/*
 * Converts four-character codes to text and colours to and from Qt, and starts each Error's
 * message with its code.
 */
#include "platform/ui/Types.h"

namespace fw {

std::string FourCharText(uint32_t code)
{
    std::string s(4, '?');
    for (int i = 0; i < 4; ++i) {
        char c = char((code >> (24 - 8 * i)) & 0xFF);
        // Bytes from 0x80 up fail one of these tests whether char is signed or not.
        if (c >= 0x20 && c < 0x7F)
            s[i] = c;
    }
    return s;
}

QColor ToQColor(RGBColor c)
{
    return QColor::fromRgba64(c.red, c.green, c.blue);
}

RGBColor FromQColor(QColor const& c)
{
    QRgba64 v = c.rgba64();
    return RGBColor{v.red(), v.green(), v.blue()};
}

Error::Error(uint32_t code, std::string const& what) : std::runtime_error(FourCharText(code) + ": " + what), m_Code(code)
{
}

} // namespace fw
