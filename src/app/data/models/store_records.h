#pragma once

#include "json_read.h"

#include <QList>
#include <QMetaType>
#include <QString>

// Records of the store (packages, payment methods, coupons, orders). They
// read their JSON leniently: a value of another type is converted, never an
// error, and the snake_case form of a key is read before its camelCase form.

// Money travels in cents; shown in yuan with 2 decimals only when the cents
// are not whole yuan: 3000 -> "30", 2990 -> "29.90", 5 -> "0.05".
QString yuanText(qint64 cents);

// One package of the catalogue.
struct VipItem {
    qint64 id = 0;
    QString name;
    qint64 money = 0;      // price, cents
    qint64 realMoney = 0;  // list price, cents
    qint64 day = 0;
    qint64 addDay = 0;  // bonus days
    double priceDiscount = 1.0;
    qint64 isShow = 1;  // listed only when exactly 1
    bool isUseCoupon = false;

    // Any failure (a non-object, "is_use_coupon" not a boolean) gives the
    // fallback record: id 0, empty name, zero amounts, discount 1.0, shown, no coupons.
    static VipItem fromJson(const Json &json);
    // Absent or null: 0.0; numbers as they are; anything else parsed from its text, 0.0 when that fails.
    static double safeDouble(const Json &value);

    QString priceYuan() const { return yuanText(money); }
    QString realPriceYuan() const { return yuanText(realMoney); }
    // "<day>天套餐" when the name is empty.
    QString title() const;
    // priceDiscount × 10 with 2 decimals and "折" (0.75 -> "7.50折"; in
    // English "25% off").
    QString discountTag() const;
    bool operator==(const VipItem &) const = default;
};
Q_DECLARE_METATYPE(VipItem)

// The catalogue: both tiers, only the items with isShow 1, in the server's order.
struct PostageInfo {
    QList<VipItem> vipList;
    QList<VipItem> svipList;

    // A list that is not an array is empty; an element that is not an object
    // empties both lists.
    static PostageInfo fromJson(const Json &data);
    static QList<VipItem> parseList(const Json &value);
};

// One payment method.
struct PayType {
    QString payment;  // the method's code, sent as "pay_type"
    QString name;
    QString icon;  // picture address; empty: none

    static PayType fromJson(const Json &json);
    bool operator==(const PayType &) const = default;
};

struct PayListModel {
    QList<PayType> newList;
    static PayListModel fromJson(const Json &data);
};

// One coupon of the user.
struct CouponItem {
    qint64 id = 0;
    qint64 type = 0;   // 0 cash, otherwise discount
    qint64 value = 0;  // cash: cents; discount: percent of the price to pay
    QString desc;
    qint64 state = 0;       // 0 usable, 1 used, 2 expired
    qint64 expireTime = 0;  // seconds since the epoch; below 1: none

    static CouponItem fromJson(const Json &json);
    // Absent or null: 0; integers as they are; floating point truncated
    // toward zero; anything else parsed from its text as a decimal integer, 0 when that fails.
    static qint64 safeInt(const Json &value);

    bool isCash() const { return type == 0; }
    // Discount: value / 10 with 1 decimal and "折" (85 -> "8.5折"; in English
    // the share off, "15% off"); cash: "¥" and yuan (550 -> "¥5.50").
    QString displayText() const;
    // The coupon card's face value: discount as above without "折" (85 ->
    // "8.5", in English "15"); cash in whole yuan, truncated (550 -> "5").
    QString faceValue() const;
    // "yyyy-MM-dd" in local time; empty without an expiry.
    QString expireDateStr() const;
    // Two digits with a leading zero.
    static QString twoDigits(qint64 n);
    bool operator==(const CouponItem &) const = default;
};

struct CouponInfo {
    QList<CouponItem> couponList;
    static CouponInfo fromJson(const Json &data);
};

// One order, as created and as listed.
struct OrderModel {
    QString orderId;
    qint64 postageType = 0;  // 1 SVIP, otherwise VIP
    qint64 day = 0;
    qint64 giveDay = 0;
    qint64 realMoney = 0;  // amount to pay, cents
    QString payType;       // the payment method's label
    QString payUrl;        // the payment page, encoded in the QR code
    qint64 state = 0;      // 9 paid
    qint64 created = 0;    // seconds since the epoch

    static OrderModel fromJson(const Json &json);
    // Absent or null: empty; a text as it is; anything else its JSON text.
    static QString safeStr(const Json &value);

    QString realMoneyYuan() const { return yuanText(realMoney); }
    bool isPaid() const { return state == 9; }
    // "yyyy-MM-dd HH:mm:ss" in local time; empty when created is below 1.
    QString dateStr() const;
    // Unpaid and created at most 300 seconds before `nowSeconds`.
    bool isProcessing(qint64 nowSeconds) const;
    bool operator==(const OrderModel &) const = default;
};
