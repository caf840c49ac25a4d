/*
 * Keeps the flag, the reason and the callbacks in one state shared by all copies of a token, which
 * goes from live to cancelled and not back.
 */
#include "cancel_token.h"

#include <utility>
#include <vector>

struct CancelToken::State {
    bool cancelled = false;
    QString reason;
    // Starts at 1, because onCancel() returns 0 when it has subscribed nothing.
    Subscription nextId = 1;
    std::vector<std::pair<Subscription, std::function<void()>>> subscribers;
};

CancelToken::CancelToken() : d(std::make_shared<State>()) {}

void CancelToken::cancel(const QString &reason)
{
    if (d->cancelled)
        return;
    d->cancelled = true;
    d->reason = reason;
    // Moved out first, so a callback that calls unsubscribe() cannot disturb the loop below.
    auto subscribers = std::move(d->subscribers);
    d->subscribers.clear();
    auto keep = d;  // a callback may drop the last other copy
    for (auto &entry : subscribers)
        entry.second();
}

bool CancelToken::isCancelled() const { return d->cancelled; }

QString CancelToken::reason() const { return d->reason; }

CancelToken::Subscription CancelToken::onCancel(std::function<void()> fn)
{
    if (d->cancelled) {
        fn();
        return 0;
    }
    const Subscription id = d->nextId++;
    d->subscribers.emplace_back(id, std::move(fn));
    return id;
}

// An id that is unknown or whose callback was already taken is ignored.
void CancelToken::unsubscribe(Subscription id)
{
    auto &subs = d->subscribers;
    for (auto it = subs.begin(); it != subs.end(); ++it) {
        if (it->first == id) {
            subs.erase(it);
            return;
        }
    }
}
