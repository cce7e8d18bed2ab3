/*
 * Creates the folder with missing parents; an existing folder also gives true.
 */
#include <QDir>
bool PlantedQtMakePath(QString const& path) { return QDir().mkpath(path); }
