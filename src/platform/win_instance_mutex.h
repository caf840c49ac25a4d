#pragma once

#include <string>

// The Windows side of the single-instance guard: a named mutex owned by the
// running copy for its lifetime (the system releases it when the process
// ends, also on a crash). No Qt here, so the cross-build compiles it alone.
namespace winmutex {
enum class Result { Owned, HeldElsewhere, Failed };
// Creates and owns the mutex `name`; *handle receives it when owned.
Result acquire(const wchar_t *name, void **handle);
void release(void *handle);
// The Terminal Services session of this process (0 when unknown).
unsigned long sessionId();
// The system folder (e.g. C:\Windows\System32), without a final separator.
std::wstring systemDirectory();
}  // namespace winmutex
