#include "common/test_main.h"

#include "data/models/config_info.h"
#include "data/models/line.h"
#include "data/models/route_allot.h"
#include "data/models/user.h"

using Json = Json;

namespace {
QStringList keysOf(const Json &obj)
{
    QStringList out;
    for (auto it = obj.begin(); it != obj.end(); ++it)
        out << QString::fromStdString(it.key());
    return out;
}

template<typename Fn>
bool fails(Fn fn)
{
    try {
        fn();
    } catch (const jsonread::JsonReadError &) {
        return true;
    }
    return false;
}
}  // namespace

class TstModels : public QObject {
    Q_OBJECT
private slots:
    void userDefaults()
    {
        const User u = User::fromJson(Json::object());
        QCOMPARE(u.uid, 0);
        QCOMPARE(u.token, QString());
        QCOMPARE(u.expire_time, 0);
        QCOMPARE(u.vip_expire_time, 0);
        QVERIFY(!u.username && !u.phone && !u.email && !u.type && !u.created && !u.spread_num);
        QCOMPARE(User::fromJson(Json::parse(R"({"token":null,"uid":null})")).token, QString());
    }

    void userWrittenBackWithEveryKey()
    {
        const User u = User::fromJson(Json::parse(R"({"uid":5})"));
        const Json out = u.toJson();
        QCOMPARE(keysOf(out),
                 (QStringList{"uid",          "token",        "username",    "phone",           "email",
                              "password",     "type",         "state",       "user_level",      "white_level",
                              "whitelist",    "company_id",   "expire_time", "vip_expire_time", "use_device_num",
                              "coupon_count", "spread_count", "spread_num",  "channel",         "wallet_count",
                              "jewel_count",  "point_count",  "qr_state",    "check_in_time",   "created"}));
        QVERIFY(out["uid"] == Json(5));
        QVERIFY(out["token"] == Json(""));
        QVERIFY(out["expire_time"] == Json(0));
        QVERIFY(out["phone"].is_null() && out["created"].is_null());
        QCOMPARE(User::fromJson(out), u);
    }

    void strictTypesFailTheRead_data()
    {
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("json");
        QTest::newRow("uid as text") << "User" << QByteArray(R"({"uid":"12"})");
        QTest::newRow("uid as real") << "User" << QByteArray(R"({"uid":3.0})");
        QTest::newRow("token as number") << "User" << QByteArray(R"({"token":1})");
        QTest::newRow("expire_time as list") << "User" << QByteArray(R"({"expire_time":[1]})");
        QTest::newRow("not an object") << "User" << QByteArray(R"([1])");
        QTest::newRow("activity as list") << "ConfigInfo" << QByteArray(R"({"activity_info":[]})");
        QTest::newRow("activity field type") << "ConfigInfo" << QByteArray(R"({"activity_info":{"expire_time":"4"}})");
        QTest::newRow("share_info not a list") << "ConfigInfo" << QByteArray(R"({"share_info":{}})");
        QTest::newRow("share_info item") << "ConfigInfo" << QByteArray(R"({"share_info":[1]})");
        QTest::newRow("route_control as text") << "ConfigInfo" << QByteArray(R"({"route_control":"1"})");
        QTest::newRow("line id as text") << "Line" << QByteArray(R"({"id":"1"})");
        QTest::newRow("line vip_state real") << "Line" << QByteArray(R"({"vip_state":1.5})");
        QTest::newRow("lines vip not a list") << "Lines" << QByteArray(R"({"vip":{}})");
        QTest::newRow("lines bad item") << "Lines" << QByteArray(R"({"route_list":[{"name":1}]})");
        QTest::newRow("allot chn as text") << "RouteAllot" << QByteArray(R"({"chn":"x"})");
        QTest::newRow("allot id as text") << "RouteAllot" << QByteArray(R"({"chn":{"id":"1"}})");
    }
    void strictTypesFailTheRead()
    {
        QFETCH(QString, record);
        QFETCH(QByteArray, json);
        const Json j = Json::parse(json.toStdString());
        bool failed = false;
        if (record == "User")
            failed = fails([&] { User::fromJson(j); });
        else if (record == "ConfigInfo")
            failed = fails([&] { ConfigInfo::fromJson(j); });
        else if (record == "Line")
            failed = fails([&] { Line::fromJson(j); });
        else if (record == "Lines")
            failed = fails([&] { Lines::fromJson(j); });
        else
            failed = fails([&] { RouteAllot::fromJson(j); });
        QVERIFY(failed);
    }

    void lenientIntList_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QList<qint64>>("expected");
        QTest::newRow("mixed") << QByteArray(R"([1, "2", "x", 3.0, null])") << true << QList<qint64>{1, 2};
        QTest::newRow("signs and nesting")
            << QByteArray(R"(["-4", "+5", " 6", [7], true])") << true << QList<qint64>{-4, 5, 6};
        QTest::newRow("empty list") << QByteArray("[]") << true << QList<qint64>{};
        QTest::newRow("a text") << QByteArray(R"("1,2")") << false << QList<qint64>{};
        QTest::newRow("null") << QByteArray("null") << false << QList<qint64>{};
    }
    void lenientIntList()
    {
        QFETCH(QByteArray, value);
        QFETCH(bool, present);
        QFETCH(QList<qint64>, expected);
        const Json v = Json::parse(value.toStdString());
        const auto list = ConfigInfo::readIntList(v);
        QCOMPARE(list.has_value(), present);
        if (present)
            QCOMPARE(*list, expected);
        Json obj = Json::object();
        obj["log_white_list"] = v;
        obj["tun_status_white_list"] = v;
        const ConfigInfo c = ConfigInfo::fromJson(obj);
        QCOMPARE(c.log_white_list, list);
        QCOMPARE(c.tun_status_white_list, list);
    }

    void configInfoRoundTrip()
    {
        const Json in = Json::parse(R"({
            "route_control": -1, "is_Check": 1, "official_website": "https:\/\/www.tovasi.test",
            "contact_us_image_url": "https:\/\/x.test/qr.png", "log_white_list": ["7", 8],
            "activity_info": {"id": 1, "image_url": "https:\/\/x.test/a.png", "expire_time": 0},
            "share_info": [{"title": "t", "qrcode_base64": "AAAA"}], "unknown_key": 1})");
        const ConfigInfo c = ConfigInfo::fromJson(in);
        QCOMPARE(c.route_control, std::optional<qint64>(-1));
        QCOMPARE(c.is_Check, std::optional<qint64>(1));
        QCOMPARE(c.log_white_list, std::optional<QList<qint64>>(QList<qint64>{7, 8}));
        QVERIFY(c.activity_info);
        QCOMPARE(c.activity_info->expire_time, std::optional<qint64>(0));
        QCOMPARE(c.share_info->size(), 1);
        const Json out = c.toJson();
        QCOMPARE(out.size(), size_t(33));
        QCOMPARE(keysOf(out).first(), QStringLiteral("vpn_interval_time"));
        QCOMPARE(keysOf(out).last(), QStringLiteral("share_info"));
        QCOMPARE(keysOf(out["activity_info"]), (QStringList{"id", "title", "desc", "image_url", "link_url", "skip_type",
                                                            "expire_time", "btn_title"}));
        QCOMPARE(keysOf(out["share_info"][0]), (QStringList{"title", "content", "link_url", "qrcode_base64"}));
        QVERIFY(out["log_white_list"] == Json::parse("[7, 8]"));
        QCOMPARE(ConfigInfo::fromJson(out), c);
        QVERIFY(!ConfigInfo::fromJson(Json::parse(R"({"activity_info": null})")).activity_info);
    }

    void lines_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("vip");  // -1 = absent
        QTest::addColumn<int>("svip");
        QTest::newRow("tiers") << QByteArray(R"({"vip":[{"id":1}],"svip":null})") << 1 << -1;
        QTest::newRow("only svip") << QByteArray(R"({"svip":[{"id":1},{"id":2}]})") << -1 << 2;
        QTest::newRow("route_list split")
            << QByteArray(R"({"route_list":[{"id":1,"type":0},{"id":2,"type":1},{"id":3,"type":2},{"id":4}]})") << 2
            << 1;
        QTest::newRow("tiers win over route_list") << QByteArray(R"({"vip":[],"route_list":[{"id":1}]})") << 0 << -1;
        QTest::newRow("nothing") << QByteArray(R"({"other":1})") << -1 << -1;
    }
    void lines()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, vip);
        QFETCH(int, svip);
        const Lines l = Lines::fromJson(Json::parse(json.toStdString()));
        QCOMPARE(l.vip ? int(l.vip->size()) : -1, vip);
        QCOMPARE(l.svip ? int(l.svip->size()) : -1, svip);
        QCOMPARE(l.allLines().size(), qMax(vip, 0) + qMax(svip, 0));
        const Json out = l.toJson();
        QCOMPARE(keysOf(out), (QStringList{"vip", "svip"}));
        QCOMPARE(Lines::fromJson(out), l);
    }

    void lineKeysAndDefaults()
    {
        const Line l = Line::fromJson(
            Json::parse(R"({"name":"东京","type_name":"CN2 GIA","image_url":"https:\/\/x.test/jp.png"})"));
        QCOMPARE(l.id, 0);
        QCOMPARE(l.type, 0);
        QCOMPARE(l.ip, QString());
        QCOMPARE(l.typeName, std::optional<QString>(QStringLiteral("CN2 GIA")));
        const Json out = l.toJson();
        QCOMPARE(keysOf(out), (QStringList{"id", "type", "name", "type_name", "group_name", "flag_name", "desc", "ip",
                                           "label", "image_url", "vip_state", "is_block"}));
        QVERIFY(out["label"].is_null());
        QVERIFY(out["ip"] == Json(""));
        QCOMPARE(Line::fromJson(out), l);
    }

    void routeAllot()
    {
        const RouteAllot a =
            RouteAllot::fromJson(Json::parse(R"({"chn":{"id":9,"url":"https:\/\/x.test/cn.txt"},"nochn":null})"));
        QCOMPARE(a.chn.id, 9);
        QCOMPARE(a.nochn, RouteAllotItem{});
        QCOMPARE(QString::fromStdString(a.toJson().dump()),
                 QStringLiteral("{\"chn\":{\"id\":9,\"url\":\"https:/"
                                "/x.test/cn.txt\"},\"nochn\":{\"id\":0,\"url\":\"\"}}"));
        QCOMPARE(RouteAllot::fromJson(a.toJson()), a);
    }
};

VYR_TEST_MAIN(TstModels)
#include "tst_models.moc"
