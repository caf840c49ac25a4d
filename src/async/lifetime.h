#pragma once

#include "cancel_token.h"

#include <QObject>
#include <QPointer>

// The check a member coroutine makes after each co_await: its object still
// exists and has not been closed. Take it before the first co_await and test
// it before touching any member afterwards.
template<typename T>
class LifeGuard {
public:
    LifeGuard(T *object, CancelToken token) : m_object(object), m_token(std::move(token)) {}

    bool alive() const { return m_object && !m_token.isCancelled(); }
    explicit operator bool() const { return alive(); }
    T *get() const { return m_object.data(); }

private:
    QPointer<T> m_object;
    CancelToken m_token;
};
