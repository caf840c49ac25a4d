#include "win_instance_mutex.h"

#ifdef _WIN32
#include <windows.h>

namespace winmutex {
Result acquire(const wchar_t *name, void **handle)
{
    *handle = nullptr;
    HANDLE h = CreateMutexW(nullptr, TRUE, name);
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED ? Result::HeldElsewhere : Result::Failed;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        CloseHandle(h);
        return Result::HeldElsewhere;
    }
    *handle = h;
    return Result::Owned;
}

void release(void *handle)
{
    if (handle) {
        ReleaseMutex(static_cast<HANDLE>(handle));
        CloseHandle(static_cast<HANDLE>(handle));
    }
}
} // namespace winmutex
#endif
