#include "common/await.h"
#include "common/log_capture.h"
#include "common/test_main.h"

#include "duskway.h"
#include "embedding/plugin_host.h"

using namespace vyrcodec;

namespace {
class VerifiedPlatform : public DuskwayPlatform {
public:
    VerifiedPlatform() : DuskwayPlatform(token()) {}
    QCoro::Task<bool> initialize() override { co_return false; }
    QCoro::Task<> listen() override { co_return; }
};
}  // namespace

class TstPlugin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(PluginHost::instance().loadPlugin(QStringLiteral(DUSKWAY_PLUGIN_PATH),
                                                  "DuskwayPluginCApiRegisterWithRegistrar"));
        QVERIFY(PluginHost::instance().hasHandler("duskway"));
    }

    void methodCalls()
    {
        MethodChannel channel("duskway");
        const MethodResult version = testutil::await(channel.invokeMethod("getPlatformVersion"));
        QCOMPARE(int(version.kind), int(MethodResult::success));
        QVERIFY(std::holds_alternative<std::string>(version.value.v));
        QVERIFY(!std::get<std::string>(version.value.v).empty());
        const MethodResult other = testutil::await(channel.invokeMethod("connectTunnel", Value(int32_t(1))));
        QCOMPARE(int(other.kind), int(MethodResult::notImplemented));
        // A channel nobody registered answers nothing: not implemented.
        QCOMPARE(int(testutil::await(MethodChannel("nobody").invokeMethod("x")).kind),
                 int(MethodResult::notImplemented));
    }

    void codecRoundTrip_data()
    {
        QTest::addColumn<int>("which");
        for (int i = 0; i < 11; ++i)
            QTest::newRow(QByteArray::number(i).constData()) << i;
    }
    void codecRoundTrip()
    {
        QFETCH(int, which);
        const std::vector<Value> values{Value(),
                                        Value(true),
                                        Value(false),
                                        Value(int32_t(-7)),
                                        Value(int64_t(1) << 40),
                                        Value(3.25),
                                        Value(std::string("中文 text")),
                                        Value(Bytes{0, 1, 255}),
                                        Value(std::string(300, 'x')),
                                        Value(List{Value(int32_t(1)), Value("two"), Value(List{})}),
                                        Value(Map{{Value("k"), Value(2.5)}, {Value(int32_t(1)), Value(Map{})}})};
        const Value &v = values[size_t(which)];
        QVERIFY(decode(encode(v)) == v);
        // A double after a one-byte type tag is aligned to 8 inside a list.
        const auto bytes = encode(Value(List{Value(1.0)}));
        QCOMPARE(bytes.size(), size_t(16));
    }

    void malformedMessages()
    {
        for (const std::vector<uint8_t> &bad :
             {std::vector<uint8_t>{7, 5, 'a'}, std::vector<uint8_t>{99},
              std::vector<uint8_t>{12, 255, 255, 255, 255, 0}, std::vector<uint8_t>{}}) {
            bool failed = false;
            try {
                decode(bad);
            } catch (const DecodeError &) {
                failed = true;
            }
            QVERIFY(failed);
        }
    }

    void platformInstance()
    {
        QVERIFY(testutil::await(Duskway().initialize()));
        testutil::await(Duskway().listen());
        QVERIFY(!DuskwayPlatform::setInstance(nullptr));
        QVERIFY(DuskwayPlatform::setInstance(std::make_unique<VerifiedPlatform>()));
        QVERIFY(!testutil::await(Duskway().initialize()));
    }

    void teardownDestroysThePlugin()
    {
        PluginHost::instance().teardown();
        QVERIFY(!PluginHost::instance().hasHandler("duskway"));
        // The same registrar can take the plugin again.
        QVERIFY(PluginHost::instance().loadPlugin(QStringLiteral(DUSKWAY_PLUGIN_PATH),
                                                  "DuskwayPluginCApiRegisterWithRegistrar"));
        QVERIFY(PluginHost::instance().hasHandler("duskway"));
    }

    void missingLibraryIsLogged()
    {
        LogCapture log;
        QVERIFY(!PluginHost::instance().loadPlugin(QStringLiteral("/nonexistent/duskway_plugin"),
                                                   "DuskwayPluginCApiRegisterWithRegistrar"));
        QCOMPARE(log.count(QStringLiteral("not loaded")), 1);
    }
};

VYR_TEST_MAIN(TstPlugin)
#include "tst_plugin.moc"
