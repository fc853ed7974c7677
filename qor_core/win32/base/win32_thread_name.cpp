// Thread names for debuggers and tools: SetThreadDescription where the system
// has it, and the classic naming exception only while a debugger is attached.
// Without a debugger nothing would catch that exception (GCC has no __try), so
// it would reach the crash filter and end the process.
#include "qor_core/base/base_inc.h"
#include <windows.h>

// The C runtime's start-up code asks for wWinMain only after the libraries have
// been searched. Every executable of the program names its threads, so this
// reference takes the start-up object (and its wWinMain) along from the library.
int os_winmain(void);
[[maybe_unused]] __attribute__((used)) static int (*const win32_start_up_anchor)(void) = &os_winmain;

typedef HRESULT WINAPI SetThreadDescriptionFunction(HANDLE thread, PCWSTR description);

static SetThreadDescriptionFunction *win32_set_thread_description_lookup(void) {
  static SetThreadDescriptionFunction *fn;
  static b32 looked_up;
  if (!__atomic_load_n(&looked_up, __ATOMIC_ACQUIRE)) {
    HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
    SetThreadDescriptionFunction *found =
        kernel32 ? (SetThreadDescriptionFunction *)(void *)GetProcAddress(kernel32, "SetThreadDescription") : 0;
    __atomic_store_n(&fn, found, __ATOMIC_RELEASE);
    __atomic_store_n(&looked_up, 1, __ATOMIC_RELEASE);
  }
  return __atomic_load_n(&fn, __ATOMIC_ACQUIRE);
}

#pragma pack(push, 8)
struct Win32ThreadNameInfo {
  DWORD type;          // 0x1000
  LPCSTR name;
  DWORD thread_id;
  DWORD flags;
};
#pragma pack(pop)

// Names are converted on the stack, so threads without a ThreadContext (the
// reader and writer threads) can name themselves too; longer names are cut.
enum : u32 { WIN32_THREAD_NAME_MAX = 255 };

void os_thread_set_name(String8 name) {
  char narrow[WIN32_THREAD_NAME_MAX + 1];
  u64 size = min_of(name.size, (u64)WIN32_THREAD_NAME_MAX);
  if (size) memcpy(narrow, name.str, size);
  narrow[size] = 0;
  SetThreadDescriptionFunction *set_description = win32_set_thread_description_lookup();
  if (set_description) {
    WCHAR wide[WIN32_THREAD_NAME_MAX + 1];
    int n = size ? MultiByteToWideChar(CP_UTF8, 0, narrow, (int)size, wide, WIN32_THREAD_NAME_MAX) : 0;
    wide[n > 0 ? n : 0] = 0;
    set_description(GetCurrentThread(), wide);
  }
  if (IsDebuggerPresent()) {
    Win32ThreadNameInfo info = {0x1000, narrow, GetCurrentThreadId(), 0};
    RaiseException(0x406D1388, 0, sizeof(info) / sizeof(ULONG_PTR), (const ULONG_PTR *)&info);
  }
}
