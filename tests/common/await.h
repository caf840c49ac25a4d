#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

// Runs a task to its end on a nested event loop. An exception of the task is
// rethrown here (QCoro's waitFor does not finish when the task throws).
namespace testutil {

template<typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr *error)
{
    try {
        co_return co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

template<typename T>
requires(!std::is_void_v<T>) T await(QCoro::Task<T> task)
{
    std::exception_ptr error;
    std::optional<T> value = QCoro::waitFor(capture<T>(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<> task, std::exception_ptr *error)
{
    try {
        co_await task;
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

inline void await(QCoro::Task<> task)
{
    std::exception_ptr error;
    QCoro::waitFor(captureVoid(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

}  // namespace testutil
