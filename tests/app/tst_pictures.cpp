// Pictures from the service, fetched over HTTPS from the emulator, in every
// place that shows one: decoded at the size shown whatever the picture says
// of itself, so a tiny file cannot cost gigabytes.

#include "common/await.h"
#include "common/dev_env.h"
#include "common/test_main.h"

#include "media/bounded_image.h"
#include "media/net_image_provider.h"
#include "core/overlays/show_utils.h"
#include "startup/app_startup.h"

#include <QBuffer>
#include <QFile>
#include <QMutex>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickImageResponse>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtEndian>

#include <sys/resource.h>

namespace {
qint64 peakKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    return bytes;
}

QByteArray solid(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    return png(image);
}

// A PNG whose header says 20000x20000, one grey byte per pixel, with the
// start of its data: what a decoder would allocate 400 MB and more for.
QByteArray huge()
{
    auto chunk = [](const char *type, const QByteArray &data) {
        QByteArray c(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), c.data());
        const QByteArray body = QByteArray(type) + data;
        quint32 sum = 0xffffffffU;
        for (const char ch : body) {
            sum ^= quint8(ch);
            for (int bit = 0; bit < 8; ++bit)
                sum = (sum >> 1) ^ (0xedb88320U & (0U - (sum & 1U)));
        }
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(~sum, crc.data());
        return c + body + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(20000, header.data());
    qToBigEndian<quint32>(20000, header.data() + 4);
    header[8] = 8;  // bit depth; colour type 0 (grey)
    const QByteArray rows = qCompress(QByteArray(qsizetype(20001) * 50, '\0')).mid(4);  // 50 rows of it
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", rows) + chunk("IEND", {});
}

QByteArray truncated()
{
    QImage image(400, 300, QImage::Format_RGB32);
    auto *random = QRandomGenerator::global();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, random->generate());
    const QByteArray whole = png(image);
    return whole.left(whole.size() / 2);
}

struct Place {
    const char *name;
    QSize size;  // 0x0: no size asked (rich text)
    bool fill;
    bool dialog = false;
};
const Place kPlaces[] = {
    {"home banner", {700, 80}, true},  {"line flag", {28, 20}, true}, {"home pill", {24, 18}, true},
    {"payment icon", {24, 24}, false}, {"notice picture", {}, false}, {"activity dialog", {}, false, true},
};
}  // namespace

class TstPictures : public QObject {
    Q_OBJECT

    std::unique_ptr<devservice::DevService> service;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int served = 0;

    QString serve(const QByteArray &bytes)
    {
        const QString name = QStringLiteral("picture-%1.png").arg(++served);
        QFile out(QString::fromStdString(service->uploadDir()) + QLatin1Char('/') + name);
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size())
            qFatal("cannot write a picture for the emulator");
        return QStringLiteral("https://dl.tovasi.test/uploads/") + name;
    }

    // Shows the picture at `url` where `place` shows one; the decoded image,
    // null when it failed.
    QImage show(const Place &place, const QString &url)
    {
        if (place.dialog) {
            // The dialog is handed the fetched bytes.
            QFile file(QString::fromStdString(service->uploadDir()) + url.mid(url.lastIndexOf(QLatin1Char('/'))));
            file.open(QIODevice::ReadOnly);
            const ActivityDialog dialog(file.readAll(), QString());
            return dialog.picture();
        }
        if (!place.size.isValid() || place.size.isEmpty()) {
            // Rich text asks the provider with no size.
            NetImageProvider provider;
            std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(
                QStringLiteral("fit/") + QString::fromLatin1(QUrl::toPercentEncoding(url)), QSize()));
            QSignalSpy done(response.get(), &QQuickImageResponse::finished);
            if (!done.wait(20000))
                return {};
            std::unique_ptr<QQuickTextureFactory> texture(response->textureFactory());
            return texture ? texture->image() : QImage();
        }
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Vyr\nCachedImage {}", QUrl());
        std::unique_ptr<QQuickItem> item(qobject_cast<QQuickItem *>(component.createWithInitialProperties(
            {{"width", place.size.width()},
             {"height", place.size.height()},
             {"fillMode", place.fill ? 6 /* Image.PreserveAspectCrop */ : 1 /* Image.PreserveAspectFit */},
             {"url", url}})));
        if (!item)
            qFatal("%s", qPrintable(component.errorString()));
        item->setParentItem(window->contentItem());
        QQuickItem *image = nullptr;
        for (QQuickItem *child : item->childItems())
            image = QByteArray(child->metaObject()->className()) == "QQuickImage" ? child : image;
        if (!image)
            qFatal("no image in CachedImage");
        // Null, Ready, Loading, Error
        if (!QTest::qWaitFor([image] { return image->property("status").toInt() != 2; }, 20000))
            return {};
        if (image->property("status").toInt() != 1)
            return {};
        return QImage(int(image->implicitWidth()), int(image->implicitHeight()), QImage::Format_ARGB32);
    }

private slots:
    void initTestCase()
    {
        service = devenv::startWired();
        engine = std::make_unique<QQmlApplicationEngine>();
        AppStartup::prepareEngine(*engine);
        window = std::make_unique<QQuickWindow>();
        window->resize(800, 600);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Each place once with an ordinary picture: the figure to stay near.
        const QString ordinary = serve(solid({640, 360}));
        for (const Place &place : kPlaces)
            QVERIFY2(!show(place, ordinary).isNull(), place.name);
    }

    void boundedEverywhere_data()
    {
        QTest::addColumn<int>("place");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("shown");
        const QByteArray tall = solid({1, 3000});
        const QByteArray wide = solid({3000, 1});
        const QByteArray tooLarge = huge();
        const QByteArray cut = truncated();
        for (int i = 0; i < int(std::size(kPlaces)); ++i) {
            const char *name = kPlaces[i].name;
            QTest::addRow("%s, 1x3000", name) << i << tall << true;
            QTest::addRow("%s, 3000x1", name) << i << wide << true;
            QTest::addRow("%s, 20000x20000", name) << i << tooLarge << false;
            QTest::addRow("%s, truncated", name) << i << cut << false;
        }
    }
    // Within the size shown (twice the dialog's for the activity picture,
    // the largest box for rich text), and the process's peak memory within
    // 50 MB of what ordinary pictures took.
    void boundedEverywhere()
    {
        QFETCH(int, place);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, shown);
        static const qint64 before = peakKb();
        const Place &p = kPlaces[place];
        const QImage image = show(p, serve(bytes));
        QCOMPARE(!image.isNull(), shown);
        const QSize box = p.dialog ? QSize(2 * ActivityDialog::kWidth, 2 * ActivityDialog::kMaxHeight)
                          : p.size.isValid() && !p.size.isEmpty() ? p.size
                                                                  : BoundedImage::kMaxBox;
        QVERIFY2(image.width() <= box.width() && image.height() <= box.height(),
                 qPrintable(QStringLiteral("%1x%2").arg(image.width()).arg(image.height())));
        QVERIFY2(peakKb() - before <= qint64(50) * 1024,
                 qPrintable(QStringLiteral("peak grew by %1 kB").arg(peakKb() - before)));
    }

    // Before it is laid out a picture is not asked for (with no size it would
    // be decoded at its whole size), and once laid out it is asked for once,
    // at its size; a fill with no box is the picture as it is, never
    // enlarged or cut to a square.
    void nothingDecodedBeforeItHasASize()
    {
        const QByteArray bytes = solid({640, 360});
        QCOMPARE(BoundedImage::decode(bytes, QSize(), BoundedImage::Mode::Fill).size(), QSize(640, 360));

        // What the picture loader asks the provider, on its own thread.
        struct Recording : NetImageProvider {
            QMutex lock;
            QList<QSize> asked;
            QQuickImageResponse *requestImageResponse(const QString &id, const QSize &size) override
            {
                QMutexLocker hold(&lock);
                asked << size;
                return NetImageProvider::requestImageResponse(id, size);
            }
        };
        auto *recording = new Recording;  // the engine's
        engine->removeImageProvider(NetImageProvider::kId);
        engine->addImageProvider(NetImageProvider::kId, recording);
        QQmlComponent component(engine.get());
        component.setData("import QtQuick\nimport Vyr\nCachedImage {}", QUrl());
        std::unique_ptr<QQuickItem> item(
            qobject_cast<QQuickItem *>(component.createWithInitialProperties({{"url", serve(bytes)}})));
        QVERIFY(item);
        item->setParentItem(window->contentItem());
        QQuickItem *image = item->childItems().value(1);
        QCOMPARE(QByteArray(image->metaObject()->className()), "QQuickImage");
        QTest::qWait(200);
        QCOMPARE(image->property("status").toInt(), 0);  // Null: not asked
        item->setSize({70, 8});
        QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 20000);
        QCOMPARE(QSize(int(image->implicitWidth()), int(image->implicitHeight())), QSize(70, 8));
        QMutexLocker hold(&recording->lock);
        QCOMPARE(recording->asked, QList<QSize>{QSize(70, 8)});
    }
};

VYR_TEST_MAIN(TstPictures)
#include "tst_pictures.moc"
