#include "global_controller.h"

#include "async/clock.h"
#include "core/stores/storage_utils.h"
#include "platform/debug_print.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>

bool GlobalController::checkUserLogin()
{
    const auto user = StorageUtils::getUser();
    return user && user->uid > 0;
}

std::optional<QString> GlobalController::readChannelInfo()
{
    QFile file(QDir::current().filePath(QStringLiteral("channel_config.txt")));
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return std::nullopt;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

qint64 GlobalController::getCurrentTime() { return Clock::nowSeconds(); }

void GlobalController::logout()
{
    if (logoutHandler)
        logoutHandler();
    else
        debugPrint(QStringLiteral("GlobalController logout: no handler"));
}
