// The program a new pane's command starts, found before the pane is made: a
// spawn or split of a program that is not there is refused with its cause,
// as the daemon refuses one, instead of a pane that only says so. Only a
// command that cmd.exe runs (or that is a program line itself) is checked:
// cmd's own commands, variables and operators are the shell's to decide.
#pragma once
#include "qor_core/base/base_inc.h"

// The first word of `command` when it names a program to look for; empty when
// there is nothing to check: no command, one of cmd's internal commands
// ("dir", "echo.", "cd\"), a drive switch, or a word holding a variable or an
// operator (% ! ^ & | < > ( ) @).
String8 spawn_program_word(Arena *arena, String8 command);

// Windows only (spawn_program_win32.cpp). 1 when `program` is found the way
// cmd.exe finds it: a path (relative ones against `folder`) as it is or with
// each extension of PATHEXT; a name in `folder`, then in each folder of PATH,
// the same way. Otherwise 0 and `why` says "program not found: <program>".
b32 spawn_program_find(String8 program, String8 folder, char *why, u32 capacity);
