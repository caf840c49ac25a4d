#pragma once

#include "cancel_token.h"
#include "deferred.h"

#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

namespace async {

// Runs a task without awaiting it. Any exception it raises is logged as an
// uncaught asynchronous error instead of being lost.
void detach(QCoro::Task<> task);
void reportUncaught(const char *what);

// A single-shot timer on the current thread that calls fn unless stopped first.
class OneShot {
public:
    OneShot(std::chrono::milliseconds after, std::function<void()> fn);
    ~OneShot();
    OneShot(const OneShot &) = delete;
    OneShot &operator=(const OneShot &) = delete;

private:
    QTimer *m_timer;
};

// Waits for `after` (real time: pass a scaled duration).
QCoro::Task<> sleep(std::chrono::milliseconds after);

namespace detail {
template<typename T>
QCoro::Task<> forward(Deferred<std::optional<T>> out, QCoro::Task<T> task)
{
    try {
        T value = co_await task;
        out.resolve(std::optional<T>(std::move(value)));
    } catch (...) {
        out.fail(std::current_exception());
    }
}
}  // namespace detail

// Races a task against a time limit: its value when it finishes first, none
// when the limit comes first. The slower one keeps running; its result is
// dropped. An exception of the task before the limit reaches the caller.
template<typename T>
QCoro::Task<std::optional<T>> withTimeout(QCoro::Task<T> task, std::chrono::milliseconds limit)
{
    Deferred<std::optional<T>> out;
    auto timer = std::make_shared<OneShot>(limit, [out]() mutable { out.resolve(std::nullopt); });
    QCoro::Task<> runner = detail::forward<T>(out, std::move(task));
    std::optional<T> result = co_await out;
    co_return result;
}

namespace detail {
template<typename T>
struct RaceState {
    Deferred<std::optional<T>> out;
    std::vector<CancelToken> tokens;
    std::function<bool(const T &)> accept;
    size_t pending = 0;
};

template<typename T>
QCoro::Task<> raceOne(std::shared_ptr<RaceState<T>> st, size_t index, std::function<QCoro::Task<T>(CancelToken)> make)
{
    std::optional<T> value;
    try {
        value = co_await make(st->tokens[index]);
    } catch (...) {
        value.reset();
    }
    --st->pending;
    if (st->out.isDone())
        co_return;
    if (value && (!st->accept || st->accept(*value))) {
        for (size_t i = 0; i < st->tokens.size(); ++i) {
            if (i != index)
                st->tokens[i].cancel(QStringLiteral("lost the race"));
        }
        st->out.resolve(std::move(value));
    } else if (st->pending == 0) {
        st->out.resolve(std::nullopt);
    }
}
}  // namespace detail

// Starts every task at once, each with its own cancel token. The first result
// that `accept` takes wins and is delivered exactly once; the other tokens are
// then cancelled. None when every task failed or gave an unaccepted result,
// or when `outer` is cancelled first.
template<typename T>
QCoro::Task<std::optional<T>> firstAcceptable(std::vector<std::function<QCoro::Task<T>(CancelToken)>> makers,
                                              std::function<bool(const T &)> accept,
                                              std::optional<CancelToken> outer = std::nullopt)
{
    if (makers.empty())
        co_return std::nullopt;
    auto st = std::make_shared<detail::RaceState<T>>();
    st->accept = std::move(accept);
    st->pending = makers.size();
    st->tokens.resize(makers.size());
    CancelToken::Subscription sub = 0;
    if (outer) {
        sub = outer->onCancel([st]() {
            for (auto &t : st->tokens)
                t.cancel(QStringLiteral("cancelled"));
            st->out.resolve(std::nullopt);
        });
    }
    for (size_t i = 0; i < makers.size() && !st->out.isDone(); ++i)
        QCoro::Task<> runner = detail::raceOne<T>(st, i, std::move(makers[i]));
    std::optional<T> result = co_await st->out;
    if (outer && sub)
        outer->unsubscribe(sub);
    co_return result;
}

template<typename T>
struct AllResult {
    std::vector<std::optional<T>> values;  // none for a task unfinished or failed
    bool timedOut = false;
};

namespace detail {
template<typename T>
struct AllState {
    Deferred<bool> out;
    AllResult<T> result;
    size_t pending = 0;
};

template<typename T>
QCoro::Task<> allOne(std::shared_ptr<AllState<T>> st, size_t index, QCoro::Task<T> task)
{
    try {
        T value = co_await task;
        if (!st->out.isDone())
            st->result.values[index] = std::move(value);
    } catch (...) {}
    if (--st->pending == 0)
        st->out.resolve(true);
}
}  // namespace detail

// Waits until every task has finished or the limit has passed, whichever
// comes first. Tasks still running then go on; their results are dropped.
template<typename T>
QCoro::Task<AllResult<T>> allOrTimeout(std::vector<QCoro::Task<T>> tasks, std::chrono::milliseconds limit)
{
    auto st = std::make_shared<detail::AllState<T>>();
    st->result.values.resize(tasks.size());
    st->pending = tasks.size();
    if (tasks.empty())
        co_return st->result;
    OneShot timer(limit, [st]() {
        st->result.timedOut = true;
        st->out.resolve(false);
    });
    for (size_t i = 0; i < tasks.size(); ++i)
        QCoro::Task<> runner = detail::allOne<T>(st, i, std::move(tasks[i]));
    co_await st->out;
    co_return st->result;
}

}  // namespace async
