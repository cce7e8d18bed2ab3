/*
 * Walks a two-level folder tree, turns each type folder and numbered PNG into a RegisterGraphic()
 * call, and counts the images that could be loaded.
 */
#include "platform/ui/GraphicsFolder.h"

#include "platform/FileSystem.h"
#include "platform/ui/Graphics.h"
#include "platform/ui/Layout.h"

#include <QDir>
#include <QImage>

namespace fw {

int RegisterGraphicsFolder(std::string const& folder)
{
    int count = 0;
    QDir root(QString::fromStdString(folder));
    QDir::Filters noLinks = QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (QString const& typeName : root.entryList(QDir::Dirs | noLinks, QDir::Name)) {
        uint32_t type = ClassIDOfText(typeName);
        if (type == 0)
            continue;
        QDir typeDir(root.filePath(typeName));
        for (QString const& file : typeDir.entryList({QStringLiteral("*.png")}, QDir::Files | noLinks, QDir::Name)) {
            bool ok = false;
            // Cuts the four characters of ".png" and parses the rest: "128.png" gives 128, while
            // "logo.png" is skipped.
            int id = file.chopped(4).toInt(&ok);
            if (!ok)
                continue;
            QImage image(typeDir.filePath(file));
            if (image.isNull())
                continue;
            // "007.png" and "7.png" both give 7: the later name replaces the earlier image, yet
            // both are counted.
            RegisterGraphic(type, id, image);
            ++count;
        }
    }
    return count;
}

int RegisterShippedGraphics()
{
    return RegisterGraphicsFolder(PlatformResourceFolder() + "graphics/");
}

} // namespace fw
