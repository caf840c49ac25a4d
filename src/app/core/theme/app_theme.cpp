/*
 * Builds the light look from the brand's colours, applies it to the program and offers colours and
 * fonts to QML. apply() first makes the reduced font list current, then registers the icon font,
 * then sets font and palette. The theme, the icon family and the ThemeColors instance are each
 * created once, on first use. With fontconfig, prepareOneCjkFace() may build the font list on a
 * thread ahead of time; useOneCjkFace() collects it, or builds it itself if no thread was started.
 */
#include "app_theme.h"

#include <QStyleHints>

#include "brand/brand_manager.h"

#include <QResource>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QJSEngine>

#if VYR_FONTCONFIG
#include <fontconfig/fontconfig.h>

#include <system_error>
#include <thread>
#include <utility>
#endif

namespace {
// The CJK face leading the font stack away from Windows.
constexpr char kCjkFamily[] = "Noto Sans CJK SC";

// A light scheme from the seed colour: the accent leads, grounds stay light,
// text stays dark; tones of the seed fill the roles between.
QPalette seededPalette(const QColor &seed)
{
    const QColor onSeed = BrandManager::theme().onAccent;
    // Saturation and lightness run from 0 to 255, so 250 is almost white and 235 a little darker.
    // The caps keep a vivid accent from colouring large areas: a saturation of 200 becomes 60 here
    // and 120 for containers, while 40 stays 40 in both.
    const QColor ground = QColor::fromHsl(seed.hslHue(), std::min(seed.hslSaturation(), 60), 250);
    const QColor container = QColor::fromHsl(seed.hslHue(), std::min(seed.hslSaturation(), 120), 235);
    const QColor text = QColor::fromHsl(seed.hslHue(), 30, 30);
    QPalette p;
    p.setColor(QPalette::Window, ground);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, container);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::PlaceholderText, text.lighter(220));
    p.setColor(QPalette::Button, container);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Highlight, seed);
    p.setColor(QPalette::HighlightedText, onSeed);
    p.setColor(QPalette::Link, seed.darker(140));
    p.setColor(QPalette::ToolTipBase, container);
    p.setColor(QPalette::ToolTipText, text);
    return p;
}
}  // namespace

// The palette is fixed at the first call, so the brand's theme has to be in place by then. The
// returned reference stays valid until the program ends.
const AppTheme::Theme &AppTheme::light()
{
    static const Theme theme = [] {
        Theme t;
        t.palette = seededPalette(BrandManager::theme().accent);
        t.fontFamilies = {QStringLiteral("Microsoft YaHei"), QStringLiteral("Segoe UI"), QStringLiteral("sans-serif")};
#ifndef Q_OS_WIN
        // Away from Windows the stack's faces are missing; asking for them
        // costs a font lookup each at start. Lead with the CJK face we ship.
        t.fontFamilies.prepend(QString::fromLatin1(kCjkFamily));
#endif
        t.font.setFamilies(t.fontFamilies);
        return t;
    }();
    return theme;
}

QString AppTheme::iconFamily()
{
    static const QString family = [] {
        // Renamed at build time (tools/fontrename): a system copy of the
        // family would otherwise be chosen instead. Read where it lies in
        // the program, not copied.
        QResource resource(QStringLiteral(":/Vyr/assets/fonts/VyrIconGlyph.ttf"));
        // fromRawData() does not copy, which works because uncompressed resource data stays in
        // memory with the program. Compressed data has to be unpacked into a buffer first.
        const QByteArray data =
            resource.compressionAlgorithm() == QResource::NoCompression
                ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), qsizetype(resource.size()))
                : resource.uncompressedData();
        // A font that cannot be loaded gives the id -1 and no families, and the fixed name below
        // is used instead.
        const int id = QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        return families.isEmpty() ? QStringLiteral("Material Icons") : families.first();
    }();
    return family;
}

#if VYR_FONTCONFIG
namespace {
// The system's configuration with the heavier weights of the family left
// out of the list.
FcConfig *oneCjkFaceConfig()
{
    // One pattern for each heavier weight. The regular face matches none of them and stays listed.
    QByteArray rules = "<fontconfig><selectfont><rejectfont>";
    for (const char *weight : {"medium", "demibold", "bold", "extrabold", "black"})
        rules += QByteArray("<pattern><patelt name=\"family\"><string>") + kCjkFamily +
                 "</string></patelt><patelt name=\"weight\"><const>" + weight + "</const></patelt></pattern>";
    rules += "</rejectfont></selectfont></fontconfig>";
    // Loads the configuration without its fonts, so the extra rules can be added before
    // FcConfigBuildFonts() applies them. A null result leaves the system's own configuration in
    // use.
    FcConfig *config = FcInitLoadConfig();
    if (!config)
        return nullptr;
    if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8 *>(rules.constData()), FcFalse) ||
        !FcConfigBuildFonts(config)) {
        FcConfigDestroy(config);
        return nullptr;
    }
    return config;
}

// Hands the finished list from the builder thread to useOneCjkFace(). There is no lock: config
// belongs to the thread until join() returns, and the other members are for the calling thread
// alone.
struct PendingFontList {
    std::thread builder;
    FcConfig *config = nullptr;
    bool used = false;
    // A program that ends before its first screen never waited for it.
    ~PendingFontList()
    {
        // The join has to come first: the thread may still be writing config, and destroying a
        // joinable std::thread terminates the program.
        if (builder.joinable())
            builder.join();
        if (config)
            FcConfigDestroy(config);
    }
};

PendingFontList &pendingFontList()
{
    static PendingFontList pending;
    return pending;
}
}  // namespace
#endif

void AppTheme::prepareOneCjkFace()
{
#if VYR_FONTCONFIG
    PendingFontList &pending = pendingFontList();
    // Assigning to a thread that is still joinable would terminate the program, so a second call
    // must stop here. After the list has been used, a new one would serve nothing.
    if (pending.used || pending.builder.joinable())
        return;
    try {
        pending.builder = std::thread([&pending] { pending.config = oneCjkFaceConfig(); });
    } catch (const std::system_error &) {
        // No thread: useOneCjkFace() builds it.
    }
#endif
}

void AppTheme::useOneCjkFace()
{
#if VYR_FONTCONFIG
    PendingFontList &pending = pendingFontList();
    // Sets the mark and tests its old value in one step, so the list is installed at most once and
    // a late prepareOneCjkFace() does nothing.
    if (std::exchange(pending.used, true))
        return;
    if (pending.builder.joinable())
        pending.builder.join();
    else
        pending.config = oneCjkFaceConfig();
    // Taking the pointer out leaves null behind, so the destructor does not release the
    // configuration a second time.
    if (FcConfig *config = std::exchange(pending.config, nullptr)) {
        FcConfigSetCurrent(config);  // holds its own reference
        FcConfigDestroy(config);
    }
#endif
}

void AppTheme::apply(QGuiApplication &app)
{
    useOneCjkFace();
    (void)iconFamily();
    // Starts from the program's current font so that only the families change and its size is
    // kept.
    QFont font = app.font();
    font.setFamilies(light().fontFamilies);
    app.setFont(font);
    app.setPalette(light().palette);
}

ThemeColors *ThemeColors::create(QQmlEngine *, QJSEngine *)
{
    static ThemeColors instance;
    // Without this the engine could delete a static object.
    QJSEngine::setObjectOwnership(&instance, QJSEngine::CppOwnership);
    return &instance;
}

QColor ThemeColors::accent() const { return BrandManager::theme().accent; }
QColor ThemeColors::surface() const { return BrandManager::theme().surface; }
QColor ThemeColors::onAccent() const { return BrandManager::theme().onAccent; }
QColor ThemeColors::background() const { return BrandManager::theme().background; }
QColor ThemeColors::card() const { return BrandManager::theme().card; }
QColor ThemeColors::inputFill() const { return BrandManager::theme().inputFill; }
QColor ThemeColors::border() const { return BrandManager::theme().border; }
QColor ThemeColors::primaryText() const { return BrandManager::theme().primaryText; }
QColor ThemeColors::secondaryText() const { return BrandManager::theme().secondaryText; }
QColor ThemeColors::mutedText() const { return BrandManager::theme().mutedText; }
QColor ThemeColors::hint() const { return BrandManager::theme().hint; }
// Only the head of the stack: the CJK face away from Windows, "Microsoft YaHei" on it.
QString ThemeColors::fontFamily() const { return AppTheme::light().fontFamilies.first(); }
QString ThemeColors::iconFamily() const { return AppTheme::iconFamily(); }
QString ThemeColors::appName() const { return BrandManager::config().appName; }

// Scales the alpha the colour already has: 0.5 at opacity 0.5 gives 0.25. Opacity is expected
// within 0 to 1.
QColor ThemeColors::alpha(const QColor &color, qreal opacity) const
{
    QColor c = color;
    c.setAlphaF(float(c.alphaF() * opacity));
    return c;
}

int ThemeColors::doubleClickMs() { return QGuiApplication::styleHints()->mouseDoubleClickInterval(); }
