/*
 * Turns the store's JSON into packages, payment methods, coupons and orders, and formats their
 * amounts, discounts and dates for display. The parsers look fields up with pick() and convert
 * them with safeInt(), safeDouble() or textOf(), which mostly turn an unexpected type into a
 * usable value instead of an error. Structural errors cost more: a list element that is not an
 * object empties the whole result it belongs to, not just that entry.
 */
#include "store_records.h"

#include "texts/interface_text.h"

#include <QDateTime>

#include <cmath>
#include <limits>

namespace {

// The value under the snake_case key, else under the camelCase one; null when neither holds one.
const Json &pick(const Json &obj, std::initializer_list<const char *> keys)
{
    // Static, so the reference returned for a miss stays valid. A hit refers into `obj` and must
    // not outlive it.
    static const Json null;
    for (const char *key : keys) {
        auto it = obj.find(key);
        // An explicit null counts as missing: {"real_money": null, "realMoney": 990} gives 990.
        if (it != obj.end() && !it->is_null())
            return *it;
    }
    return null;
}

QString textOf(const Json &value)
{
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Other types become their JSON text, so an order id sent as the number 12 reads as "12" and
    // true reads as "true".
    return QString::fromStdString(value.dump());
}

const Json &requireObject(const Json &json)
{
    if (!json.is_object())
        throw jsonread::JsonReadError("not an object");
    return json;
}

}  // namespace

QString yuanText(qint64 cents)
{
    // In C++ the remainder takes the sign of the dividend: -150 % 100 is -50, which this brings to
    // 50. Only the test for zero uses it; -300 leaves 0 and prints as "-3".
    const qint64 rest = ((cents % 100) + 100) % 100;
    if (rest == 0)
        return QString::number(cents / 100);
    const bool negative = cents < 0;
    // Unsigned, so the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? 0 - quint64(cents) : quint64(cents);
    // For -150 the magnitude is 150, so whole is 1 and fraction is 50, giving "-1.50". The
    // fraction is padded to two digits, so 1005 gives "10.05" and not "10.5".
    const quint64 whole = magnitude / 100;
    const quint64 fraction = magnitude % 100;
    return (negative ? QStringLiteral("-") : QString()) + QString::number(whole) + QLatin1Char('.') +
           QStringLiteral("%1").arg(fraction, 2, 10, QLatin1Char('0'));
}

// ---- converters ----

qint64 CouponItem::safeInt(const Json &value)
{
    if (value.is_null())
        return 0;
    // Numbers beyond the 64-bit range saturate.
    if (value.is_number_unsigned())
        return qint64(std::min(value.get<quint64>(), quint64(std::numeric_limits<qint64>::max())));
    // is_number_integer() also holds for unsigned numbers, so the unsigned case has to come first;
    // otherwise a value above the signed maximum would be converted here without saturating.
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (!std::isfinite(d))
            return 0;
        // The limit is 2^63, which a double holds exactly, while the largest qint64 (2^63 - 1) has
        // no exact double. Values at or past it must not reach the cast below, whose result would
        // be undefined.
        if (d >= 9223372036854775808.0)
            return std::numeric_limits<qint64>::max();
        if (d < -9223372036854775808.0)
            return std::numeric_limits<qint64>::min();
        return qint64(std::trunc(d));
    }
    // Texts are parsed as integers, so "12" gives 12. Booleans, arrays and objects arrive as their
    // JSON text, do not parse and give 0.
    return jsonread::parseInt(textOf(value)).value_or(0);
}

double VipItem::safeDouble(const Json &value)
{
    if (value.is_null())
        return 0.0;
    if (value.is_number())
        return value.get<double>();
    bool ok = false;
    const double d = textOf(value).toDouble(&ok);
    return ok ? d : 0.0;
}

QString OrderModel::safeStr(const Json &value) { return textOf(value); }

// ---- packages ----

VipItem VipItem::fromJson(const Json &json)
{
    try {
        const Json &o = requireObject(json);
        VipItem v;
        v.id = CouponItem::safeInt(pick(o, {"id"}));
        v.name = OrderModel::safeStr(pick(o, {"name"}));
        v.money = CouponItem::safeInt(pick(o, {"money"}));
        v.realMoney = CouponItem::safeInt(pick(o, {"real_money", "realMoney"}));
        v.day = CouponItem::safeInt(pick(o, {"day"}));
        v.addDay = CouponItem::safeInt(pick(o, {"add_day", "addDay"}));
        v.priceDiscount = safeDouble(pick(o, {"price_discount", "priceDiscount"}));
        v.isShow = CouponItem::safeInt(pick(o, {"is_show", "isShow"}));
        const Json &coupon = pick(o, {"is_use_coupon", "isUseCoupon"});
        // Stricter than the other fields: a 1 or "true" here throws, and the catch below replaces
        // the whole package with a default one. A missing or null flag reads as false.
        if (!coupon.is_null() && !coupon.is_boolean())
            throw jsonread::JsonReadError("is_use_coupon is not a boolean");
        v.isUseCoupon = coupon.is_boolean() && coupon.get<bool>();
        return v;
    } catch (const std::exception &) {
        return VipItem{};
    }
}

QString VipItem::title() const { return name.isEmpty() ? uiText("%1天套餐").arg(day) : name; }

// Rounding matters in the English form: for 0.9 the product (1.0 - 0.9) * 100 falls just under 10,
// and cutting it off would show 9.
QString VipItem::discountTag() const
{
    // "%1折" reads as the share paid (7.50折); English as the share off (25% off).
    return uiText("%1折").arg(interfaceInEnglish() ? QString::number(qRound((1.0 - priceDiscount) * 100))
                                                   : QString::number(priceDiscount * 10, 'f', 2));
}

QList<VipItem> PostageInfo::parseList(const Json &value)
{
    QList<VipItem> out;
    if (!value.is_array())
        return out;
    for (const Json &element : value) {
        // The exception leaves this method and is caught in PostageInfo::fromJson, which then
        // returns both lists at their defaults, even if the other list was read without trouble.
        if (!element.is_object())
            throw jsonread::JsonReadError("a package is not an object");
        VipItem item = VipItem::fromJson(element);
        // Packages with any other value are left out, including those without the key, which read
        // as 0.
        if (item.isShow == 1)
            out << item;
    }
    return out;
}

PostageInfo PostageInfo::fromJson(const Json &data)
{
    try {
        const Json &o = requireObject(data);
        PostageInfo p;
        p.vipList = parseList(pick(o, {"vip_list", "vipList"}));
        p.svipList = parseList(pick(o, {"svip_list", "svipList"}));
        return p;
    } catch (const std::exception &) {
        return PostageInfo{};
    }
}

// ---- payment methods ----

PayType PayType::fromJson(const Json &json)
{
    if (!json.is_object())
        return PayType{};
    return PayType{textOf(pick(json, {"payment"})), textOf(pick(json, {"name"})), textOf(pick(json, {"icon"}))};
}

PayListModel PayListModel::fromJson(const Json &data)
{
    PayListModel m;
    if (!data.is_object())
        return m;
    const Json &list = pick(data, {"new_list", "newList"});
    if (!list.is_array())
        return m;
    for (const Json &element : list) {
        // One bad element discards the methods already collected; a missing or non-array list
        // gives the same empty model.
        if (!element.is_object())
            return PayListModel{};
        m.newList << PayType::fromJson(element);
    }
    return m;
}

// ---- coupons ----

CouponItem CouponItem::fromJson(const Json &json)
{
    if (!json.is_object())
        return CouponItem{};
    CouponItem c;
    c.id = safeInt(pick(json, {"id"}));
    c.type = safeInt(pick(json, {"type"}));
    c.value = safeInt(pick(json, {"value"}));
    c.desc = textOf(pick(json, {"desc"}));
    c.state = safeInt(pick(json, {"state"}));
    c.expireTime = safeInt(pick(json, {"expire_time", "expireTime"}));
    return c;
}

QString CouponItem::displayText() const
{
    if (isCash())
        return QStringLiteral("¥") + yuanText(value);
    // `value` is the percentage paid: 85 shows as 8.5 in the Chinese form and as 100 - 85 = 15 in
    // the English one.
    return uiText("%1折").arg(interfaceInEnglish() ? QString::number(100 - value)
                                                   : QString::number(double(value) / 10.0, 'f', 1));
}

QString CouponItem::faceValue() const
{
    // Whole yuan only, by integer division: 1500 gives "15".
    if (isCash())
        return QString::number(value / 100);
    // The card's big number: the share paid in Chinese, the share off in English.
    if (interfaceInEnglish())
        return QString::number(100 - value);
    return QString::number(double(value) / 10.0, 'f', 1);
}

// Pads but does not cut: 7 gives "07" and 123 stays "123".
QString CouponItem::twoDigits(qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

QString CouponItem::expireDateStr() const
{
    // A missing or unreadable time was read as 0 and gives an empty text instead of a date in
    // 1970. Later times are shown in the local time zone.
    if (expireTime < 1)
        return {};
    const QDate d = QDateTime::fromSecsSinceEpoch(expireTime).date();
    return QStringLiteral("%1-%2-%3").arg(d.year()).arg(twoDigits(d.month()), twoDigits(d.day()));
}

CouponInfo CouponInfo::fromJson(const Json &data)
{
    CouponInfo info;
    if (!data.is_object())
        return info;
    const Json &list = pick(data, {"coupon_list", "couponList"});
    if (!list.is_array())
        return info;
    for (const Json &element : list) {
        if (!element.is_object())
            return CouponInfo{};
        info.couponList << CouponItem::fromJson(element);
    }
    return info;
}

// ---- orders ----

OrderModel OrderModel::fromJson(const Json &json)
{
    if (!json.is_object())
        return OrderModel{};
    OrderModel m;
    m.orderId = safeStr(pick(json, {"order_id", "orderId"}));
    m.postageType = CouponItem::safeInt(pick(json, {"postage_type", "postageType"}));
    m.day = CouponItem::safeInt(pick(json, {"day"}));
    m.giveDay = CouponItem::safeInt(pick(json, {"give_day", "giveDay"}));
    m.realMoney = CouponItem::safeInt(pick(json, {"real_money", "realMoney"}));
    // "payment" is the last choice, used when neither spelling of the pay type holds a value.
    m.payType = safeStr(pick(json, {"pay_type", "payType", "payment"}));
    m.payUrl = safeStr(pick(json, {"pay_url", "payUrl"}));
    m.state = CouponItem::safeInt(pick(json, {"state"}));
    m.created = CouponItem::safeInt(pick(json, {"created"}));
    return m;
}

QString OrderModel::dateStr() const
{
    if (created < 1)
        return {};
    const QDateTime t = QDateTime::fromSecsSinceEpoch(created);
    const QDate d = t.date();
    const QTime h = t.time();
    // The first arg() puts the year in %1; the five-text call then fills %2 to %6 together.
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(CouponItem::twoDigits(d.month()), CouponItem::twoDigits(d.day()), CouponItem::twoDigits(h.hour()),
             CouponItem::twoDigits(h.minute()), CouponItem::twoDigits(h.second()));
}

bool OrderModel::isProcessing(qint64 nowSeconds) const
{
    if (isPaid())
        return false;
    // An unpaid order counts as processing up to and including 300 seconds after its creation:
    // created at 1000, it still does at 1300 and no longer at 1301. A creation time ahead of
    // `nowSeconds` gives a negative difference and also counts; an order without a creation time
    // does not.
    return created > 0 && nowSeconds - created <= 300;
}
