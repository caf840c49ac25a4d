/*
 * Serves pictures by URL to QML, from a disk cache or by download. A request builds a response
 * that tries the cached file at once; if that is absent or does not decode, a coroutine on the UI
 * thread downloads the picture, decodes it to the requested box and stores the downloaded bytes.
 * Both ways end in finish(), which publishes the image or an error text.
 */
#include "net_image_provider.h"

#include "bounded_image.h"
#include "http_types.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "data/net/dio_client.h"
#include "http_client.h"
#include "platform/app_paths.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QUrl>

namespace {
class NetImageResponse : public QQuickImageResponse {
public:
    NetImageResponse(QString url, QSize requested, BoundedImage::Mode mode)
        : m_url(std::move(url)), m_requested(requested), m_mode(mode)
    {
        // The response may be deleted before a queued call or the download gets back to it; the
        // pointer is then null.
        QPointer<NetImageResponse> self(this);
        // A cached picture is read here, on the picture loader's thread.
        QFile cached(NetImageProvider::cachePath(m_url));
        if (cached.open(QIODevice::ReadOnly)) {
            const QImage image = BoundedImage::decode(cached.readAll(), m_requested, m_mode);
            if (!image.isNull()) {
                // Queued because nobody can have connected to finished() while the constructor
                // still runs.
                QMetaObject::invokeMethod(
                    this,
                    [self, image] {
                        if (self)
                            self->finish(image, {});
                    },
                    Qt::QueuedConnection);
                return;
            }
        }
        // The HTTP client lives on the UI thread.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self] {
            if (self)
                async::detach(fetch(self));
        });
    }

    QQuickTextureFactory *textureFactory() const override
    {
        return QQuickTextureFactory::textureFactoryForImage(m_image);
    }
    QString errorString() const override { return m_error; }

private:
    static QCoro::Task<> fetch(QPointer<NetImageResponse> self)
    {
        // Copied before the wait: after it, self may be null, and the URL is still needed to keep
        // the bytes.
        const QString url = self->m_url;
        const QSize requested = self->m_requested;
        const BoundedImage::Mode mode = self->m_mode;
        QString error;
        QImage image;
        try {
            if (!isHttpsUrl(url))
                throw std::runtime_error("not an https address");
            RequestOptions o = DioClient::plainOptions(url);
            o.receiveTimeout = Clock::scaled(Durations::imageReceive);
            o.maxResponseBytes = ResponseLimit::picture;
            HttpClient client;
            QCoro::Task<HttpResponse> pending = client.fetch(o);
            const HttpResponse r = co_await pending;
            if (!self) {
                // No longer wanted: kept for the next time, not decoded.
                if (r.statusCode == 200)
                    NetImageProvider::keep(url, r.bytes);
                co_return;
            }
            image = r.statusCode == 200 ? BoundedImage::decode(r.bytes, requested, mode) : QImage();
            // Another status and undecodable bytes both end here, and neither reaches the cache
            // from this branch.
            if (image.isNull()) {
                error = QStringLiteral("no picture at %1 (status %2)").arg(url).arg(r.statusCode);
            } else {
                NetImageProvider::keep(url, r.bytes);
            }
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        // Checked again, since an exception from the wait skips the check after it.
        if (self)
            self->finish(image, error);
    }

    void finish(const QImage &image, const QString &error)
    {
        // Both fields are set before the signal, as its receiver reads them in answer to it.
        m_image = image;
        m_error = error;
        emit finished();
    }

    QString m_url;
    QSize m_requested;
    BoundedImage::Mode m_mode;
    QImage m_image;
    QString m_error;
};
}  // namespace

QString NetImageProvider::cachePath(const QString &url)
{
    const QString dir = AppPaths::supportDir() + QStringLiteral("/image_cache");
    QDir().mkpath(dir);
    // The hash gives a fixed-length name without slashes. Box and mode are not part of it: the
    // file holds the bytes as downloaded, so one serves them all.
    const QByteArray key = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex();
    return dir + QLatin1Char('/') + QString::fromLatin1(key);
}

void NetImageProvider::keep(const QString &url, const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    // Reads the picture's size without decoding it, which keeps out an answer that is no picture,
    // such as an HTML page sent with status 200.
    if (!buffer.open(QIODevice::ReadOnly) || !QImageReader(&buffer).size().isValid())
        return;
    // Replaces the file at commit, so a reader on another thread does not meet a half-written
    // picture; after a short write the old file stays.
    QSaveFile out(cachePath(url));
    if (out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size())
        out.commit();
}

QQuickImageResponse *NetImageProvider::requestImageResponse(const QString &id, const QSize &requestedSize)
{
    // "fit/" or "fill/", then the URL (percent encoded, so without a slash).
    const bool fill = id.startsWith(QLatin1String("fill/"));
    // With no slash this is -1, and the whole id is taken as the URL, in Fit mode.
    const qsizetype slash = id.indexOf(QLatin1Char('/'));
    const QString url = QUrl::fromPercentEncoding(id.mid(slash + 1).toUtf8());
    return new NetImageResponse(url, requestedSize, fill ? BoundedImage::Mode::Fill : BoundedImage::Mode::Fit);
}
