/*
 * Keeps the registered images in one process-wide map keyed by type and number, which the
 * functions here reach through Registry().
 */
#include "platform/ui/Graphics.h"

#include <map>
#include <utility>

namespace fw {

namespace {

std::map<std::pair<uint32_t, int>, QImage>& Registry()
{
    static std::map<std::pair<uint32_t, int>, QImage> registry;
    return registry;
}

} // namespace

void RegisterGraphic(uint32_t type, int id, QImage const& image)
{
    // Null images are never stored, so HasGraphic() is true exactly when FindGraphic() returns
    // something to draw.
    if (image.isNull())
        ForgetGraphic(type, id);
    else
        Registry()[{type, id}] = image;
}

void ForgetGraphic(uint32_t type, int id)
{
    Registry().erase({type, id});
}

void ForgetGraphics()
{
    Registry().clear();
}

QImage FindGraphic(uint32_t type, int id)
{
    auto it = Registry().find({type, id});
    return it != Registry().end() ? it->second : QImage();
}

bool HasGraphic(uint32_t type, int id)
{
    return Registry().count({type, id}) != 0;
}

} // namespace fw
