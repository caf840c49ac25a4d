/*
 * Runs the application's QML shell in a test process and checks fonts, tray pictures, page
 * navigation, toasts and the loading layer against it. One engine and one window are set up before
 * the first test and shared by the rest, so the navigator and the overlay services keep their
 * state from test to test. Two probe controllers append to a common event log, which is emptied
 * before each test and compared as a whole list to prove the order of lifecycle calls. Work that
 * ends through the event loop is awaited with the QTRY macros, while plain checks right after a
 * call assert that the effect is immediate.
 */
#include "common/test_main.h"

#include "async/clock.h"
#include "core/overlays/loading_scope.h"
#include "common/started_controllers.h"
#include "core/shell/tray_utils.h"
#include "core/theme/app_theme.h"
#include "core/theme/font_names.h"
#include "core/network/app_utils.h"
#include "core/overlays/overlay_services.h"
#include "modules_desk/desk_dashboard/controllers/desk_dashboard_controller.h"
#include "modules_desk/desk_login/controllers/desk_login_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_pages.h"
#include "startup/app_startup.h"

#include <memory>

#if VYR_FONTCONFIG
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

#include <QDir>
#include <QFile>
#include <QTemporaryFile>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QQmlApplicationEngine>
#include <QRawFont>
#include <QQuickItem>
#include <QQuickWindow>

namespace {
// One log for both probes, so a comparison also proves the order between controllers. The static
// is built on first use and handed out by reference, so init() can clear it.
QStringList &events()
{
    static QStringList e;
    return e;
}

class ProbeA : public Controller {
    Q_OBJECT
public:
    void onInit() override { events() << "A init"; }
    void onReady() override { events() << "A ready"; }
    void onClose() override { events() << "A close"; }
};

// Does not record onReady, so the expected lists hold whether or not that call has arrived by the
// time they are compared.
class ProbeB : public Controller {
    Q_OBJECT
public:
    void onInit() override { events() << "B init"; }
    void onClose() override { events() << "B close"; }
};

// Searches the whole tree below root by objectName. The result is null when nothing has that name
// or the match is not a T.
template<typename T>
T *findItem(QObject *root, const QString &name)
{
    return root->findChild<T *>(name);
}

#if VYR_FONTCONFIG
// The file fontconfig gives for a family, or "" without one.
QString systemFontFile(const QString &family)
{
    // The temporary UTF-8 bytes live until this call returns. The text is parsed as a fontconfig
    // pattern, in which '-' and ':' start a size and properties.
    FcPattern *pattern = FcNameParse(reinterpret_cast<const FcChar8 *>(family.toUtf8().constData()));
    // Both substitutions have to come before FcFontMatch, which expects the configuration's rules
    // and the defaults to be filled in already.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Matching yields the nearest font, so for a family that is not installed the path can belong
    // to a substitute.
    FcPattern *match = FcFontMatch(nullptr, pattern, &result);
    FcChar8 *file = nullptr;
    QString path;
    // The string belongs to match, so it is copied into path before match is destroyed.
    if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch)
        path = QFile::decodeName(reinterpret_cast<const char *>(file));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return path;
}

// A temporary file holding data, kept until the test ends.
QString writtenFile(const QByteArray &data)
{
    // A QTemporaryFile removes its file when destroyed, so the static list keeps the paths valid.
    // It cannot be copied or moved, hence the pointers, which let the vector grow.
    static std::vector<std::unique_ptr<QTemporaryFile>> files;
    files.push_back(std::make_unique<QTemporaryFile>());
    QTemporaryFile &f = *files.back();
    if (!f.open())
        return {};
    f.write(data);
    // Closing flushes the buffer, so a reader that opens the path sees every byte. The file itself
    // stays until the object goes.
    f.close();
    return f.fileName();
}
#endif
}  // namespace

class TstShell : public QObject {
    Q_OBJECT
    std::unique_ptr<QQmlApplicationEngine> engine;
    // Owned by the engine as its root object, so it is valid only while the engine lives.
    QQuickWindow *window = nullptr;

    // Looks the page up anew on each call because navigation replaces it. Gives null when there is
    // no host or no current item yet.
    QQuickItem *currentPage()
    {
        auto *host = findItem<QQuickItem>(window, QStringLiteral("routeHost"));
        return host ? host->property("currentItem").value<QQuickItem *>() : nullptr;
    }

private slots:
    void initTestCase()
    {
        // Set before the engine loads, so nothing in the shell starts at full speed. At 0.05 a 200
        // ms fade takes 10 ms and a two-second toast 100 ms.
        Clock::setTimeScale(0.05);
        engine = std::make_unique<QQmlApplicationEngine>();
        AppStartup::prepareEngine(*engine);
        engine->load(QUrl(QStringLiteral("qrc:/Vyr/qml/Main.qml")));
        // A QML error does not throw; it leaves the list of root objects empty. This check catches
        // that and guards first() below.
        QCOMPARE(engine->rootObjects().size(), 1);
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        window->show();
    }

    // The shipped icon font is registered under a family of its own, still a
    // sound font; input it cannot read is refused, not half rewritten.
    void iconFontFamily()
    {
        QFile file(QStringLiteral(VYR_ICON_FONT_SOURCE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray shipped = file.readAll();
        QVERIFY(font_names::checksumsHold(shipped));

        // Both names have 14 characters, so the new one fits in the old one's place and the file
        // size stays the same.
        const QByteArray own =
            font_names::renamed(shipped, QStringLiteral("Material Icons"), QStringLiteral("Vyr Icon Glyph"));
        QCOMPARE(own.size(), shipped.size());
        QVERIFY(font_names::checksumsHold(own));
        // QRawFont reads the name from the font data itself, independent of which families are
        // registered.
        QCOMPARE(QRawFont(own, 24).familyName(), QStringLiteral("Vyr Icon Glyph"));
        QVERIFY(QRawFont(own, 24).supportsCharacter(QChar(0xe88a)));

        // The program carries the copy renamed at build time.
        QFile carried(QStringLiteral(":/Vyr/assets/fonts/VyrIconGlyph.ttf"));
        QVERIFY(carried.open(QIODevice::ReadOnly));
        QVERIFY(carried.readAll() == own);
        QCOMPARE(AppTheme::iconFamily(), QStringLiteral("Vyr Icon Glyph"));
        QVERIFY(QFontDatabase::families().contains(AppTheme::iconFamily()));

        QByteArray damaged = own;
        // XOR with a nonzero mask is certain to change the byte while the length stays the same,
        // so only the checksums can reveal the damage.
        damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0x5a);
        QVERIFY(!font_names::checksumsHold(damaged));
        // Five characters against 14: a name of another length is refused with an empty result.
        QVERIFY(font_names::renamed(shipped, QStringLiteral("Material Icons"), QStringLiteral("Short")).isEmpty());
        // These two names are equally long, so the refusal can only come from the family not being
        // in the font.
        QVERIFY(
            font_names::renamed(shipped, QStringLiteral("No Such Family"), QStringLiteral("Any Other Name")).isEmpty());
        // 40 bytes end inside the table directory: a 12-byte header and one 16-byte record leave
        // only 12 bytes of the second record.
        QVERIFY(
            font_names::renamed(shipped.left(40), QStringLiteral("Material Icons"), QStringLiteral("Vyr Icon Glyph"))
                .isEmpty());
        QVERIFY(font_names::renamed(QByteArray(), QStringLiteral("Material Icons"), QStringLiteral("Vyr Icon Glyph"))
                    .isEmpty());
    }

    // One CJK face is listed and opened; bold text is still drawn bold (the
    // regular face emboldened), not as regular text.
    void boldTextFromTheOneCjkFace()
    {
        const QString family = AppTheme::light().fontFamilies.first();
        if (!QFontDatabase::families().contains(family))
            QSKIP("the CJK face is not installed (scripts/install-deps installs fonts-noto-cjk)");
        // No installed style may be heavier than Normal. With a real bold face present, the ink
        // comparison below would pass without any emboldening.
        for (const QString &style : QFontDatabase::styles(family))
            QVERIFY2(QFontDatabase::weight(family, style) <= QFont::Normal, qPrintable(style));

        // Sums the darkness of all pixels: white adds 0, black 255. Canvas, text and pixel size
        // are the same for each weight, so the sums can be compared.
        const auto ink = [&](QFont::Weight weight) {
            QFont font(family);
            font.setPixelSize(16);
            font.setWeight(weight);
            QImage image(120, 30, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter p(&image);
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("用户登录"));
            p.end();
            qint64 sum = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    sum += 255 - qGray(image.pixel(x, y));
            return sum;
        };
        const qint64 regular = ink(QFont::Normal);
        // With no regular ink the threshold below would be 0, and the slightest bold ink would
        // pass.
        QVERIFY(regular > 0);
        // Bold needs over a tenth more ink: 1000 for regular asks for more than 1100. Multiplying
        // first matters, since 11 / 10 alone is 1 in integers.
        QVERIFY2(ink(QFont::Bold) > regular * 11 / 10,
                 qPrintable(QStringLiteral("%1 against %2").arg(ink(QFont::Bold)).arg(regular)));

        // The face was read, not mapped: no font file is in the address space.
        QFile maps(QStringLiteral("/proc/self/maps"));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        // Read after the drawing above, when the face has been opened. readAll() is used because
        // files in /proc report a size of 0.
        for (const QByteArray &line : maps.readAll().split('\n'))
            QVERIFY2(!line.contains("/fonts/"), line.constData());
    }

#if VYR_FONTCONFIG
    // Font files opened through the stream: a good file gives a face with its
    // glyphs, a bad one an error; neither leaves a descriptor open.
    void fontFilesReadThroughAStream_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("opens");
        const QString cjk = systemFontFile(AppTheme::light().fontFamilies.first());
        if (!cjk.isEmpty())
            QTest::newRow("CJK collection") << cjk << true;
        QTest::newRow("TrueType") << QStringLiteral(VYR_ICON_FONT_SOURCE) << true;
        QTest::newRow("missing") << QStringLiteral("/nonexistent/font.ttf") << false;
        QTest::newRow("empty") << writtenFile(QByteArray()) << false;
        QTest::newRow("not a font") << writtenFile(QByteArray(5000, 'x')) << false;
        // Eleven bytes that begin like a TrueType header announcing 12 tables, one byte short of
        // the full 12-byte header.
        QTest::newRow("cut short") << writtenFile(QByteArray::fromHex("00010000000c0080000300")) << false;
    }

    void fontFilesReadThroughAStream()
    {
        QFETCH(QString, path);
        QFETCH(bool, opens);
        FT_Library library = nullptr;
        QCOMPARE(FT_Init_FreeType(&library), 0);
        // Counted the same way before and after, so any descriptor the listing itself uses cancels
        // out.
        const qsizetype descriptors = QDir(QStringLiteral("/proc/self/fd")).count();
        FT_Face face = nullptr;
        const FT_Error error = FT_New_Face(library, QFile::encodeName(path).constData(), 0, &face);
        QCOMPARE(error == 0, opens);
        if (opens) {
            // FreeType sets this flag only for a stream supplied by the caller, so it proves the
            // file was not opened by FreeType's own path handling.
            QVERIFY((face->face_flags & FT_FACE_FLAG_EXTERNAL_STREAM) != 0);
            // Also keeps the step of the glyph loop below at 10 or more; a step of 0 would never
            // end.
            QVERIFY(face->num_glyphs > 1000);
            // Glyphs from across the file, read in small pieces through the
            // stream, render as they do from the whole file in memory.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray bytes = file.readAll();
            FT_Face whole = nullptr;
            // FreeType does not copy this memory, so bytes has to outlive the face.
            QCOMPARE(FT_New_Memory_Face(library, reinterpret_cast<const FT_Byte *>(bytes.constData()),
                                        FT_Long(bytes.size()), 0, &whole),
                     0);
            QCOMPARE(face->num_glyphs, whole->num_glyphs);
            int drawn = 0;
            for (const FT_UInt pixels : {13u, 22u}) {
                QCOMPARE(FT_Set_Pixel_Sizes(face, 0, pixels), 0);
                QCOMPARE(FT_Set_Pixel_Sizes(whole, 0, pixels), 0);
                // Spreads the samples over the font: 2000 glyphs give a step of 20 and the glyphs
                // 1, 21 up to 1981, 100 at each size.
                for (FT_Long glyph = 1; glyph < face->num_glyphs; glyph += face->num_glyphs / 97) {
                    QCOMPARE(FT_Load_Glyph(face, FT_UInt(glyph), FT_LOAD_RENDER), 0);
                    QCOMPARE(FT_Load_Glyph(whole, FT_UInt(glyph), FT_LOAD_RENDER), 0);
                    const FT_Bitmap &a = face->glyph->bitmap;
                    const FT_Bitmap &b = whole->glyph->bitmap;
                    QCOMPARE(a.width, b.width);
                    QCOMPARE(a.rows, b.rows);
                    QCOMPARE(a.pitch, b.pitch);
                    // The pitch is negative for bitmaps stored bottom-up, so its absolute value
                    // gives the bytes in a row.
                    const auto length = qsizetype(a.rows) * std::abs(a.pitch);
                    QCOMPARE(QByteArrayView(a.buffer, length), QByteArrayView(b.buffer, length));
                    drawn += a.width > 0 ? 1 : 0;
                }
            }
            // At least 97 glyphs are loaded at each of two sizes. Over 100 must have a width, so
            // the comparison cannot pass on blank bitmaps alone.
            QVERIFY(drawn > 100);
            FT_Done_Face(whole);
            FT_Done_Face(face);
        }
        // Checked after the faces are closed but before the library is, so that shutting down
        // FreeType cannot hide a descriptor left open.
        QCOMPARE(QDir(QStringLiteral("/proc/self/fd")).count(), descriptors);
        FT_Done_FreeType(library);
    }
#endif

    // The tray gets the icon's pictures up to 64 px, the larger one left out.
    void trayIconPictures()
    {
        const QList<QSize> sizes = TrayUtils::iconPictures().availableSizes();
        QCOMPARE(sizes, (QList<QSize>{{16, 16}, {24, 24}, {32, 32}, {48, 48}, {64, 64}}));
    }

    // Qt Test calls this before each test function and each data row. It does not touch the
    // navigator, whose pages carry over.
    void init()
    {
        events().clear();
        testutil::StartedControllers::instance().reset();
    }

    // Pages own their controllers: started when pushed, closed and deleted
    // when they go; a page drawn with its opener's controller leaves it be.
    void pagesOwnTheirControllers()
    {
        AppNavigator &nav = AppNavigator::instance();
        const QUrl plain = DeskDashboardController::placeholderView();
        // A QPointer turns null when its object is deleted, which lets the test watch a deletion
        // it does not perform.
        QPointer<ProbeA> a = new ProbeA;
        QVERIFY(nav.pushPage(QStringLiteral("a"), QStringLiteral("A"), plain, a));
        // onInit has run by the time pushPage returns, but onReady has not; it comes later,
        // through the event loop.
        QCOMPARE(events(), QStringList{"A init"});
        QTRY_COMPARE(events(), (QStringList{"A init", "A ready"}));
        QCOMPARE(nav.find<ProbeA>(), a.data());

        QPointer<ProbeB> b = new ProbeB;
        // Started by hand, as an opener would, because the page pushed next does not own it.
        b->start();
        QVERIFY(nav.pushPage(QStringLiteral("b"), QStringLiteral("B"), plain, b, /*owned*/ false));
        nav.back();
        QVERIFY(b);  // the opener's
        nav.back();
        // The navigator stops finding the controller at once, while its deletion may follow later
        // and is waited for.
        QVERIFY(nav.find<ProbeA>() == nullptr);
        QTRY_VERIFY(!a);
        // There is no "B close": dropping the page neither closed nor deleted the borrowed
        // controller, so the test deletes it.
        QCOMPARE(events(), (QStringList{"A init", "A ready", "B init", "A close"}));
        delete b.data();
    }

    void navigatorMountsRoutes()
    {
        auto &nav = AppNavigator::instance();
        QVERIFY(nav.replaceRoot(AppPages::kLogin));
        // The page may not be mounted yet, so null is read as an empty name and the check is
        // retried.
        QTRY_COMPARE(currentPage() ? currentPage()->objectName() : QString(), QStringLiteral("deskLoginView"));
        QPointer<DeskLoginController> login = nav.find<DeskLoginController>();
        QVERIFY(login);
        QCOMPARE(currentPage()->property("controller").value<QObject *>(), login.data());

        // A new root: the old route's controller is closed at once (nothing
        // of it runs any more), stays while its page fades out and goes
        // with the page.
        QVERIFY(nav.replaceRoot(AppPages::kDashboard));
        QCOMPARE(nav.currentRoute(), AppPages::kDashboard);
        // Checked without waiting: the controller must be closed already and yet still exist,
        // because its page is fading out.
        QVERIFY(login && login->isClosed());
        QTRY_COMPARE(currentPage()->objectName(), QStringLiteral("deskDashboardView"));
        QTRY_VERIFY(!login);
        QVERIFY(nav.find<DeskDashboardController>());
        auto *host = findItem<QQuickItem>(window, QStringLiteral("routeHost"));
        // The depth falls back to 1 only when the old page has left the host, so this too is
        // waited for.
        QTRY_COMPARE(host->property("depth").toInt(), 1);
        // An unknown route is refused and leaves the current one in place.
        QVERIFY(!nav.replaceRoot(QStringLiteral("/nowhere")));
        QCOMPARE(nav.currentRoute(), AppPages::kDashboard);
        QCOMPARE(nav.fadeMs(), Clock::scaledMs(std::chrono::milliseconds(200)));
    }

    void toasts()
    {
        auto *bubble = findItem<QQuickItem>(window, QStringLiteral("toast"));
        auto *label = findItem<QQuickItem>(window, QStringLiteral("toastText"));
        QVERIFY(bubble && label);
        // An empty message shows nothing.
        AppUtils::showToasts(QString());
        QVERIFY(!ToastService::instance().shown());
        AppUtils::showToasts(QStringLiteral("保存失败"));
        QVERIFY(ToastService::instance().shown());
        QCOMPARE(label->property("text").toString(), QStringLiteral("保存失败"));
        QTRY_VERIFY(bubble->isVisible());
        // Centred across the window, at the top of the content just below
        // the title row, where no screen has a field.
        const QPointF centre = bubble->mapToScene(QPointF(bubble->width() / 2, bubble->height() / 2));
        // Allows less than a pixel of difference, as halving an odd width or aligning to whole
        // pixels moves the centre slightly.
        QVERIFY(qAbs(centre.x() - window->width() / 2.0) < 1);
        QCOMPARE(bubble->mapToScene(QPointF(0, 0)).y(), 44.0);
        // Gone after the (scaled) two seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!ToastService::instance().shown(), 2000);
        QTRY_VERIFY(!bubble->isVisible());
    }

    void loadingDialogBlocksInput()
    {
        auto *layer = findItem<QQuickItem>(window, QStringLiteral("loadingLayer"));
        auto *card = findItem<QQuickItem>(window, QStringLiteral("loadingCard"));
        QVERIFY(layer && card);
        QVERIFY(!layer->isVisible());
        // Held by pointer so that it can be ended before the inner scope, an order that plain
        // nested blocks could not produce.
        auto outer = std::make_unique<LoadingScope>();
        QVERIFY(layer->isVisible());
        QCOMPARE(card->width(), 80.0);
        QCOMPARE(card->height(), 80.0);
        QCOMPARE(card->property("radius").toReal(), 8.0);
        // A click lands on the layer, not on the page under it.
        QQuickItem *hit = window->contentItem()->childAt(10, 10);
        QVERIFY(hit);
        // childAt() looks only at direct visible children, so a second step is needed to reach the
        // layer. The point is the same if hit sits at the window's origin.
        QCOMPARE(hit->childAt(10, 10), layer);
        // Scopes nest: the layer stays until the last one ends.
        {
            LoadingScope inner;
            outer.reset();
            QVERIFY(layer->isVisible());
        }
        QVERIFY(!layer->isVisible());
        // A scope built with false leaves the layer hidden. It is named so that it is still alive
        // during the check.
        LoadingScope off(false);
        QVERIFY(!layer->isVisible());
    }
};

// The .moc include that follows is needed because the Q_OBJECT classes are defined in a .cpp file;
// without it their meta-object code would be missing at link time.
VYR_TEST_MAIN(TstShell)
#include "tst_shell.moc"
