#pragma once

#include <QQuickAsyncImageProvider>

// Pictures from the network for QML ("image://net/" + the URL, percent
// encoded), fetched through the program's HTTP client (so the static name
// mapping and the trusted CAs apply) and kept in a disk cache in the
// application-support directory. A failed fetch is an error the view shows.
class NetImageProvider : public QQuickAsyncImageProvider {
public:
    static inline const QString kId = QStringLiteral("net");

    QQuickImageResponse *requestImageResponse(const QString &id, const QSize &requestedSize) override;

    // The cache file of a picture's URL.
    static QString cachePath(const QString &url);
};
