#pragma once

#include <QString>

#include <functional>
#include <memory>

// A shared cancellation flag. Copies share one state; cancelling any copy
// cancels all, runs the subscribed callbacks once and then forgets them.
class CancelToken {
public:
    using Subscription = quint64;

    CancelToken();

    void cancel(const QString &reason = QString());
    bool isCancelled() const;
    QString reason() const;

    // Runs fn on cancellation (at once when already cancelled, returning 0).
    Subscription onCancel(std::function<void()> fn);
    void unsubscribe(Subscription id);

    bool operator==(const CancelToken &other) const { return d == other.d; }

private:
    struct State;
    std::shared_ptr<State> d;
};
