/*
 * Exercises the cancel token, the coroutine combinators, the adjustable clock and the reporting of
 * uncaught errors, using short real timers. Small coroutines finish or throw after a set delay and
 * record their results in a shared probe, so a test can tell what the combinator returned from
 * what its tasks did afterwards. Tests block on a combinator, check its answer, then keep the
 * event loop turning until leftover tasks have ended. The clock settings and the debug sink are
 * global, so tests that change them put them back.
 */
#include "common/test_main.h"

#include "async/clock.h"
#include "async/combinators.h"
#include "log/debug_print.h"
#include "startup/vyr_application.h"

#include <QCoro/QCoroTask>

using namespace std::chrono_literals;

namespace {
// Held by shared_ptr because a losing or late task can still write to it after the combinator has
// returned.
struct Probe {
    int finished = 0;
    QList<int> order;
};

// Gives value after ms; records that it finished. Stops early when cancelled.
QCoro::Task<int> delayed(std::shared_ptr<Probe> probe, int ms, int value, CancelToken token)
{
    // The token is read once, after the sleep: a cancelled task wakes at its usual time, then
    // throws without touching the probe.
    co_await async::sleep(std::chrono::milliseconds(ms));
    if (token.isCancelled())
        throw std::runtime_error("cancelled");
    probe->finished++;
    probe->order << value;
    co_return value;
}

QCoro::Task<int> failing(int ms)
{
    co_await async::sleep(std::chrono::milliseconds(ms));
    throw std::runtime_error("boom");
}

// The error text of an awaited task, empty when it succeeded.
QCoro::Task<QString> errorOf(QCoro::Task<std::optional<int>> task)
{
    // Turns the exception into text inside the coroutine. The value is dropped, so a run that hit
    // its time limit also gives an empty string.
    try {
        co_await task;
    } catch (const std::exception &e) {
        co_return QString::fromUtf8(e.what());
    }
    co_return QString();
}

template<typename T>
T run(QCoro::Task<T> task)
{
    // Spins a nested event loop until the task ends, so the timers behind the sleeps can fire
    // while the test blocks.
    return QCoro::waitFor(std::move(task));
}

void waitMs(int ms) { QTest::qWait(ms); }
}  // namespace

class TstAsync : public QObject {
    Q_OBJECT
private slots:
    void cancelTokenRunsSubscribersOnce()
    {
        CancelToken token;
        // Copies share one state: a subscription made through either is reached by a cancel
        // through the other, and the first reason stays.
        CancelToken copy = token;
        int calls = 0, removed = 0;
        token.onCancel([&] { ++calls; });
        const auto sub = copy.onCancel([&] { ++removed; });
        copy.unsubscribe(sub);
        copy.cancel(QStringLiteral("stop"));
        token.cancel(QStringLiteral("again"));
        QCOMPARE(calls, 1);
        QCOMPARE(removed, 0);
        QVERIFY(token.isCancelled());
        QCOMPARE(token.reason(), QStringLiteral("stop"));
        int late = 0;
        // Subscribing after the cancel runs the callback at once and returns 0, as nothing is left
        // to unsubscribe.
        QCOMPARE(token.onCancel([&] { ++late; }), CancelToken::Subscription(0));
        QCOMPARE(late, 1);
    }

    void withTimeout_data()
    {
        QTest::addColumn<int>("taskMs");
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("expectValue");
        QTest::newRow("task first") << 5 << 500 << true;
        QTest::newRow("limit first") << 300 << 10 << false;
    }
    void withTimeout()
    {
        QFETCH(int, taskMs);
        QFETCH(int, limitMs);
        QFETCH(bool, expectValue);
        auto probe = std::make_shared<Probe>();
        const auto result =
            run(async::withTimeout(delayed(probe, taskMs, 7, CancelToken()), std::chrono::milliseconds(limitMs)));
        QCOMPARE(result.has_value(), expectValue);
        if (expectValue)
            QCOMPARE(*result, 7);
        // The slower task keeps running and finishes on its own.
        QTRY_COMPARE_WITH_TIMEOUT(probe->finished, 1, 5000);
    }

    void withTimeoutPassesTheTaskError()
    {
        QCOMPARE(run(errorOf(async::withTimeout(failing(1), 1000ms))), QStringLiteral("boom"));
        // After the limit, a late error is dropped.
        const auto late = run(async::withTimeout(failing(200), 5ms));
        QVERIFY(!late);
        // The failing task throws about 200 ms in, so this wait keeps the loop running past that
        // point.
        waitMs(250);
    }

    void firstAcceptableDeliversTheWinnerOnce()
    {
        // The answer -1 arrives at 5 ms and is rejected, 2 wins at 30 ms, and the third task wakes
        // at 200 ms to find its token cancelled.
        auto probe = std::make_shared<Probe>();
        std::vector<CancelToken> seen;
        std::vector<std::function<QCoro::Task<int>(CancelToken)>> makers;
        // 1: fast but rejected; 2: the winner; 3: a loser that would finish later.
        for (const auto &[delay, answer] : {std::pair{5, -1}, std::pair{30, 2}, std::pair{200, 3}}) {
            const int ms = delay;
            const int value = answer;
            // Delay and value are copied because the maker runs after its loop pass has ended.
            // Tokens are stored in call order, so seen[1] belongs to the winner.
            makers.emplace_back([probe, ms, value, &seen](CancelToken t) {
                seen.push_back(t);
                return delayed(probe, ms, value, t);
            });
        }
        int accepted = 0;
        // Counts approvals: a late 3 offered to this check would raise the count to 2.
        const auto result = run(async::firstAcceptable<int>(std::move(makers), [&accepted](const int &v) {
            if (v > 0)
                ++accepted;
            return v > 0;
        }));
        QCOMPARE(result, std::optional<int>(2));
        QCOMPARE(int(seen.size()), 3);
        QVERIFY(!seen[1].isCancelled());
        QVERIFY(seen[2].isCancelled());
        waitMs(300);
        // The loser saw its cancellation and never produced a second result.
        QCOMPARE(accepted, 1);
        QCOMPARE(probe->order, (QList<int>{-1, 2}));
    }

    void firstAcceptableLoserFinishingLateIsDropped()
    {
        // A loser that ignores its token and finishes after the winner.
        auto probe = std::make_shared<Probe>();
        // Each task gets a fresh token in place of the one offered, so cancelling the loser cannot
        // stop it and both reach the probe.
        std::vector<std::function<QCoro::Task<int>(CancelToken)>> makers{
            [probe](CancelToken) { return delayed(probe, 10, 1, CancelToken()); },
            [probe](CancelToken) { return delayed(probe, 80, 9, CancelToken()); },
        };
        const auto result = run(async::firstAcceptable<int>(std::move(makers), {}));
        QCOMPARE(result, std::optional<int>(1));
        QTRY_COMPARE_WITH_TIMEOUT(probe->finished, 2, 5000);
        QCOMPARE(result, std::optional<int>(1));
    }

    void firstAcceptableWithoutWinner_data()
    {
        QTest::addColumn<int>("tasks");
        QTest::addColumn<bool>("cancelOuter");
        QTest::newRow("no tasks") << 0 << false;
        QTest::newRow("all rejected or failing") << 3 << false;
        QTest::newRow("outer cancelled") << 2 << true;
    }
    void firstAcceptableWithoutWinner()
    {
        QFETCH(int, tasks);
        QFETCH(bool, cancelOuter);
        auto probe = std::make_shared<Probe>();
        std::vector<std::function<QCoro::Task<int>(CancelToken)>> makers;
        for (int i = 0; i < tasks; ++i) {
            // The first task throws at 5 ms; the others return -1 at 20 ms and -2 at 40 ms, which
            // the check rejects.
            if (i == 0)
                makers.emplace_back([](CancelToken) { return failing(5); });
            else
                makers.emplace_back([probe, i](CancelToken t) { return delayed(probe, 20 * i, -i, t); });
        }
        CancelToken outer;
        // Fires at 2 ms, before either task is done, and only once run() turns the event loop. The
        // captured copy cancels the same token.
        if (cancelOuter)
            QTimer::singleShot(2, [outer]() mutable { outer.cancel(); });
        const auto result = run(async::firstAcceptable<int>(
            std::move(makers), [](const int &v) { return v > 0; }, outer));
        QVERIFY(!result);
        waitMs(100);
    }

    void allOrTimeout_data()
    {
        QTest::addColumn<int>("limitMs");
        QTest::addColumn<bool>("timedOut");
        QTest::addColumn<QList<int>>("values");  // 0 = none
        // The third task fails at 10 ms, so its slot stays empty in both rows, yet a failure alone
        // does not count as a timeout. With a 60 ms limit the 300 ms task is missing too.
        QTest::newRow("all in time") << 2000 << false << QList<int>{1, 2, 0};
        QTest::newRow("deadline first") << 60 << true << QList<int>{1, 0, 0};
    }
    void allOrTimeout()
    {
        QFETCH(int, limitMs);
        QFETCH(bool, timedOut);
        QFETCH(QList<int>, values);
        auto probe = std::make_shared<Probe>();
        std::vector<QCoro::Task<int>> tasks;
        tasks.push_back(delayed(probe, 5, 1, CancelToken()));
        tasks.push_back(delayed(probe, 300, 2, CancelToken()));
        tasks.push_back(failing(10));
        const auto result = run(async::allOrTimeout(std::move(tasks), std::chrono::milliseconds(limitMs)));
        QCOMPARE(result.timedOut, timedOut);
        // There is one slot per task, in the order given, whether it succeeded, failed or ran
        // late.
        QCOMPARE(int(result.values.size()), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(result.values[size_t(i)].value_or(0), values[i]);
        // The deadline does not stop the 300 ms task. The count ends at 2 because the failing task
        // never touches the probe.
        QTRY_COMPARE_WITH_TIMEOUT(probe->finished, 2, 5000);
    }

    void clockShiftsAndScales()
    {
        const qint64 before = Clock::nowMs();
        Clock::shift(std::chrono::hours(1));
        QVERIFY(Clock::nowMs() - before >= qint64(3600) * 1000);
        Clock::resetShift();
        QVERIFY(Clock::nowMs() - before < qint64(3600) * 1000);
        QCOMPARE(Clock::scaled(Durations::toast), Durations::toast);
        Clock::setTimeScale(0.01);
        QCOMPARE(Clock::scaled(Durations::hostHubCheck), std::chrono::milliseconds(1200));
        // 10 ms at 0.01 would be 0.1 ms; the result is held at 1 ms instead of dropping to zero.
        QCOMPARE(Clock::scaled(std::chrono::milliseconds(10)), std::chrono::milliseconds(1));
        Clock::setTimeScale(1.0);
    }

    void eventHandlerErrorsAreReported()
    {
        QStringList lines;
        setDebugPrintSink([&lines](const QString &m) { lines << m; });
        auto *app = dynamic_cast<VyrApplication *>(QCoreApplication::instance());
        QVERIFY(app);
        // The throw happens inside event delivery, while the check below turns the loop, so the
        // application object has to catch it.
        QTimer::singleShot(0, [] { throw std::runtime_error("slot failed"); });
        QTRY_COMPARE(lines.size(), 1);
        // The sink refers to the local list, so it must be removed before the test returns.
        setDebugPrintSink({});
        QVERIFY(lines.first().startsWith(QStringLiteral("PlatformError: slot failed")));
    }

    void detachedErrorsAreReported()
    {
        QStringList lines;
        setDebugPrintSink([&lines](const QString &m) { lines << m; });
        // The lambda object is destroyed while its coroutine is still asleep. That works because
        // it captures nothing; a capture used after the sleep would dangle.
        async::detach([]() -> QCoro::Task<> {
            co_await async::sleep(1ms);
            throw std::runtime_error("lost work");
        }());
        QTRY_COMPARE(lines.size(), 1);
        setDebugPrintSink({});
        QVERIFY(lines.first().startsWith(QStringLiteral("PlatformError: lost work\nStack: ")));
    }
};

VYR_TEST_MAIN(TstAsync)
#include "tst_async.moc"
