// libFuzzer target for the readers of the service's records. The input is
// JSON text; every reader of one group takes the parsed value (and, where
// the service nests it, its "data" and "list"). Exceptions are the readers'
// own error reports; crashes and undefined behaviour are the findings.
#include "data/models/config_info.h"
#include "data/models/line.h"
#include "data/models/line_info.h"
#include "data/models/marquee.h"
#include "data/models/route_allot.h"
#include "data/models/store_records.h"
#include "data/models/support_records.h"
#include "data/models/user.h"
#include "data/models/version_check.h"
#include "media/html_fragment.h"

#include <QRegularExpression>

#include <cstddef>
#include <cstdint>

namespace {

template<typename F>
void guarded(F &&f)
{
    try {
        f();
    } catch (const std::exception &) {}
}

void readAll(const Json &j)
{
#if defined(FUZZ_GROUP_ACCOUNT)
    guarded([&] { (void)User::fromJson(j); });
    guarded([&] { (void)ConfigInfo::fromJson(j).toJson(); });
    guarded([&] { (void)ConfigInfo::readIntList(j); });
    guarded([&] { (void)VersionCheck::fromJson(j); });
    guarded([&] { (void)Marquees::fromJson(j); });
    guarded([&] { (void)BoradcastLast::fromJson(j); });
    guarded([&] { (void)FeedbackLast::fromJson(j); });
    guarded([&] { (void)RouteAllot::fromJson(j); });
#elif defined(FUZZ_GROUP_LINES)
    guarded([&] {
        const Line l = Line::fromJson(j);
        if (!(Line::fromJson(l.toJson()) == l))
            __builtin_trap();  // a stored line must read back as written
    });
    guarded([&] {
        const Lines l = Lines::fromJson(j);
        if (!(Lines::fromJson(l.toJson()) == l))
            __builtin_trap();
        (void)l.allLines();
    });
    guarded([&] { (void)LineInfo::fromJson(j); });
#elif defined(FUZZ_GROUP_STORE)
    guarded([&] { (void)VipItem::fromJson(j); });
    guarded([&] { (void)PostageInfo::fromJson(j); });
    guarded([&] { (void)PayListModel::fromJson(j); });
    guarded([&] { (void)PayType::fromJson(j); });
    guarded([&] { (void)CouponInfo::fromJson(j); });
    guarded([&] {
        const CouponItem c = CouponItem::fromJson(j);
        (void)c.expireDateStr();
        (void)c.faceValue();
    });
    guarded([&] {
        const OrderModel o = OrderModel::fromJson(j);
        (void)o.dateStr();
        (void)o.isProcessing(0);
    });
    guarded([&] { (void)VipItem::safeDouble(j); });
    guarded([&] { (void)CouponItem::safeInt(j); });
    guarded([&] { (void)OrderModel::safeStr(j); });
#elif defined(FUZZ_GROUP_SUPPORT)
    guarded([&] { (void)NoticeItem::fromJson(j).dateStr(); });
    guarded([&] { (void)QaItem::fromJson(j); });
    guarded([&] { (void)FeedbackReply::fromJson(j).dateStr(); });
    guarded([&] { (void)Upload::fromJson(j).toJson(); });
#else
#error "FUZZ_GROUP_* not set"
#endif
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Json j = Json::parse(data, data + size, nullptr, false);
#if defined(FUZZ_GROUP_SUPPORT)
    // The service's HTML fragments, as text.
    const QString html = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString safe = HtmlFragment::sanitize(html, 500);
    // Nothing that runs or reads local files may pass. Every "<" left must
    // start one of the forms the sanitizer writes: a bare tag, a link to a web
    // address, or a picture from the picture cache (values quoted, no quote
    // inside). A stray "<" in text comes out escaped; "file:" as text is harmless.
    static const QRegularExpression allowedTag(
        QStringLiteral(
            "<(?:/?[a-z][a-z0-9]*|a href=\"https?://[^\"<>]*\"|img src=\"image://net/[^\"<>]*\" width=\"[0-9]+\")>"),
        QRegularExpression::CaseInsensitiveOption);
    if (safe.contains(QLatin1String("<script"), Qt::CaseInsensitive))
        __builtin_trap();
    for (qsizetype at = safe.indexOf(QLatin1Char('<')); at >= 0; at = safe.indexOf(QLatin1Char('<'), at + 1)) {
        if (!allowedTag.match(safe, at, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption)
                 .hasMatch())
            __builtin_trap();
    }
#endif
    if (j.is_discarded())
        return 0;
    readAll(j);
    for (const char *key : {"data", "list"}) {
        if (j.is_object() && j.contains(key))
            readAll(j[key]);
    }
    if (j.is_array()) {
        for (const auto &e : j)
            readAll(e);
    }
    return 0;
}
