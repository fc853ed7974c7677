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

void os_thread_set_name(String8 name) {
  ArenaScope scratch = scratch_begin(0, 0);
  SetThreadDescriptionFunction *set_description = win32_set_thread_description_lookup();
  if (set_description) {
    String16 wide = utf16_from_str8(scratch.arena, name);
    set_description(GetCurrentThread(), wide.size ? (PCWSTR)wide.str : L"");
  }
  if (IsDebuggerPresent()) {
    String8 copy = str8_copy(scratch.arena, name);
    Win32ThreadNameInfo info = {0x1000, (LPCSTR)copy.str, GetCurrentThreadId(), 0};
    RaiseException(0x406D1388, 0, sizeof(info) / sizeof(ULONG_PTR), (const ULONG_PTR *)&info);
  }
  scratch_end(scratch);
}
