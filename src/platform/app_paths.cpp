#include "app_paths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString AppPaths::supportDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // The folder holds the session, keys and logs: the user's alone (an
    // older install made it readable by everyone).
    static QString secured;
    if (dir != secured) {
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        secured = dir;
    }
    return dir;
}

QString AppPaths::preferencesFile() { return supportDir() + QStringLiteral("/shared_preferences.json"); }
