/*
 * Deletes by path through the static overload, so no QFile object exists.
 */
#include <QFile>
bool PlantedQtRemove(QString const& path) { return QFile::remove(path); }
