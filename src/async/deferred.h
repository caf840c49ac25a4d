/*
 * Passes one result or error from a producer to several coroutines through a shared State. Copies
 * of a Deferred refer to that same State and each awaiter holds it too, so a result can outlive
 * the object it was set on. There is no locking, so calls on one State must not overlap across
 * threads.
 */
#pragma once

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

// A one-shot result that coroutines can await. The first resolve or fail
// wins; later ones are ignored. Waiters are resumed inside that call.
template<typename T>
class Deferred {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    Deferred() : s(std::make_shared<State>()) {}

    bool isDone() const { return s->done; }

    bool resolve(T value)
    {
        if (s->done)
            return false;
        s->value = std::move(value);
        finish();
        return true;
    }

    bool fail(std::exception_ptr error)
    {
        if (s->done)
            return false;
        s->error = std::move(error);
        finish();
        return true;
    }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<State> s;
            bool await_ready() const noexcept { return s->done; }
            void await_suspend(std::coroutine_handle<> h) { s->waiters.push_back(h); }
            T await_resume()
            {
                if (s->error)
                    std::rethrow_exception(s->error);
                // Copied, not moved, because several waiters may read the same State.
                return *s->value;
            }
        };
        return Awaiter{s};
    }

private:
    void finish()
    {
        s->done = true;
        // A resumed coroutine may destroy this Deferred, so keep holds the State and the loop
        // walks a local list. done is already true, so a coroutine that awaits again does not
        // suspend.
        auto keep = s;
        auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto h : waiters)
            h.resume();
    }

    std::shared_ptr<State> s;
};
