// The process faces under Windows (ctl_main_win32.cpp): the console around the
// controller and the daemon, and the controller's entry.
#pragma once
#include "server/ctl.h"

// The face of this process: by its executable's file name and its arguments.
CtlFace ctl_face_of_process(int argc, char **argv);
b32 ctl_exe_name_contains(const char *word);
void ctl_console_attach(void);
void ctl_console_detach(void);
b32 ctl_color_enabled(void);
void ctl_print_help(const char *program_path);
// argv[0] is the program; "ctl" already taken out. Returns the exit code.
int ctl_main(int argc, char **argv);
