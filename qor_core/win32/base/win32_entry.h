// Process start-up on Windows: the path from wWinMain to the program's main
// function, and the process-wide state it leaves behind for the other layers.
#pragma once
#include "qor_core/base/base_inc.h"

// The program's main function (velto_main). Called once on the main thread with
// the parsed command line; when it returns the process ends with exit code 0.
void app_main(CommandLine *cmdline);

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

// The C runtime's start-up code looks for wWinMain only after the libraries have
// been searched, so an executable that includes this header names the start-up
// object here and takes it (and its wWinMain) from the library.
#if !defined(WIN32_ENTRY_NO_LINK_ANCHOR)
[[maybe_unused]] __attribute__((used)) static int (*const win32_entry_link_anchor)(void) = &os_winmain;
#endif
