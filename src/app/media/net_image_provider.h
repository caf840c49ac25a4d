#pragma once

#include <QQuickAsyncImageProvider>

// Pictures from the network for QML ("image://net/fit/" or "image://net/fill/"
// + the URL, percent encoded: the whole picture in the requested size, or
// the requested size filled from its middle), decoded within bounds, fetched through the program's HTTP client (so the static name
// mapping and the trusted CAs apply) and kept in a disk cache in the
// application-support directory. A failed fetch is an error the view shows.
class NetImageProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString kId = QStringLiteral("net");

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The cache file of a picture's URL.
    static QString cachePath(const QString &url);
    // Keeps fetched bytes in the cache when they are a picture.
    static void keep(const QString &url, const QByteArray &bytes);
};
