/*
 * Locates the route data directory and loads the address range list kept there. A file already on
 * disk is used as it is; otherwise the built-in asset is written to that place and the same bytes
 * are parsed. A failure to open or write is logged and gives an empty list.
 */
#include "route_utils.h"

#include "platform/app_paths.h"
#include "platform/debug_print.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

namespace {
const QString kTag = QStringLiteral("RouteUtils");
}

QString RouteUtils::_getTargetDir()
{
    const QString dir = AppPaths::supportDir() + QStringLiteral("/assets");
    QDir().mkpath(dir);
    return dir;
}

QCoro::Task<QString> RouteUtils::getGeoEnvPath()
{
    co_return QDir::toNativeSeparators(_getTargetDir()).replace(QLatin1Char('\\'), QLatin1Char('/'));
}

QString RouteUtils::cnIpFileName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("mac_cnip.txt");
#else
    return QStringLiteral("windows_cnip.txt");
#endif
}

QCoro::Task<QStringList> RouteUtils::getPlatformCnIp()
{
    const QString name = cnIpFileName();
    const QString path = _getTargetDir() + QLatin1Char('/') + name;
    QString text;
    QFile file(path);
    // Existence alone decides: an empty file on disk yields an empty list and is not seeded again.
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            debugPrint(kTag + QStringLiteral(": failed to read %1: %2").arg(name, file.errorString()));
            co_return {};
        }
        text = QString::fromUtf8(file.readAll());
    } else {
        QFile asset(QStringLiteral(":/Vyr/assets/routes/other/") + name);
        if (!asset.open(QIODevice::ReadOnly)) {
            debugPrint(kTag + QStringLiteral(": failed to load CN IP from assets: ") + asset.errorString());
            co_return {};
        }
        const QByteArray bytes = asset.readAll();
        QSaveFile out(path);
        // QSaveFile puts the target in place only on commit(), so a failed write leaves no partial
        // file for the next call to accept as existing.
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) {
            debugPrint(kTag + QStringLiteral(": failed to load CN IP from assets: ") + out.errorString());
            co_return {};
        }
        text = QString::fromUtf8(bytes);
    }
    static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
    QStringList kept;
    // Trimming only tests for blank lines; a kept line retains its surrounding spaces.
    for (const QString &line : text.split(lineBreak))
        if (!line.trimmed().isEmpty())
            kept << line;
    co_return kept;
}
