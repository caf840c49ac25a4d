#pragma once

// Reading QR codes back with a real decoder (zbarimg of zbar-tools), and
// checking a picture is drawn in pure black and white.

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

namespace qrcheck {

// What zbarimg reads from a picture (its bytes as UTF-8), given a white
// quiet zone around it first; empty when it finds no code.
inline QString decode(const QImage &image)
{
    QImage framed(image.width() + 40, image.height() + 40, QImage::Format_RGB32);
    framed.fill(Qt::white);
    QPainter(&framed).drawImage(20, 20, image);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("qr.png"));
    if (!framed.save(path))
        return {};
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--quiet"), QStringLiteral("--raw"), QStringLiteral("-Sbinary"), path});
    if (!zbar.waitForFinished(20000) || zbar.exitCode() != 0)
        return {};
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

inline bool onlyBlackAndWhite(const QImage &image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = rgb.pixel(x, y) & 0xFFFFFF;
            if (p != 0 && p != 0xFFFFFF)
                return false;
        }
    return true;
}

}  // namespace qrcheck
