/*
 * Wraps the Win32 calls for the instance mutex, the session number and the system folder; a handle
 * from acquire() goes back through release().
 */
#include "win_instance_mutex.h"

#include <windows.h>

namespace winmutex {
Result acquire(const wchar_t *name, void **handle)
{
    *handle = nullptr;
    HANDLE h = CreateMutexW(nullptr, TRUE, name);
    // Access denied means the name exists but belongs to someone else.
    if (!h)
        return GetLastError() == ERROR_ACCESS_DENIED ? Result::HeldElsewhere : Result::Failed;
    // An existing mutex also yields a valid handle; only the last error tells.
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

unsigned long sessionId()
{
    DWORD session = 0;
    if (!ProcessIdToSessionId(GetCurrentProcessId(), &session))
        return 0;
    return session;
}

std::wstring systemDirectory()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
    // A result of MAX_PATH or more is the size needed, not a length written.
    if (length == 0 || length >= MAX_PATH)
        return L"C:\\Windows\\System32";
    return std::wstring(folder, length);
}
}  // namespace winmutex
