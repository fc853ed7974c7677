// Process start-up on Windows: the path from wWinMain to the program's main
// function, and the process-wide state it leaves behind for the other layers.
#pragma once
#include "qor_core/base/base_inc.h"

// The program's main function (velto_main). Called once on the main thread with
// the parsed command line; when it returns the process ends with exit code 0.
// Test executables that never take this start-up path need not define it.
void app_main(CommandLine *cmdline) __attribute__((weak));

// Unicode GUI entry: COM for an apartment-threaded main thread, then the start-up.
int os_winmain(void);
// Start-up with the runtime's wide arguments: crash filter, Winsock, arena
// defaults, the main ThreadContext, then os_main_thread_entry.
void os_process_entry(int argc, wchar_t **argv);
// Names the thread "main_thread", parses the CommandLine, starts the core layers
// (window manager, font provider, renderer, font cache) and runs app_main.
void os_main_thread_entry(int argc, char **argv);

// Exact, ASCII case-insensitive test of the start-up switches that act before
// the command line is parsed.
b32 win32_arg_is_quiet(String8 arg);
b32 win32_arg_is_large_pages(String8 arg);

