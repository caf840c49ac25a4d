#include "app_paths.h"

#include <QDir>
#include <QStandardPaths>

QString AppPaths::supportDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(dir);
    return dir;
}

QString AppPaths::preferencesFile() { return supportDir() + QStringLiteral("/shared_preferences.json"); }
