// Failures a native test can make the POSIX file layer meet, as a full disk or
// a file held by another process would: the nth next use of a step fails. A
// failed write leaves the first half of its bytes behind, as a disk that
// filled up midway does. Nothing but a test sets them.
#pragma once
#include "qor_core/base/base_inc.h"

enum PosixFileStep : u32 {
  PosixFileStep_Write,   // opening and writing a file's bytes
  PosixFileStep_Flush,   // flushing them to the disk and checking the size
  PosixFileStep_Move,    // moving a file over another
  PosixFileStep_COUNT,
};

// The nth next use of step fails (1: the next one); 0 lets every use pass.
void posix_file_fail_at(PosixFileStep step, u32 nth);
// The uses of step so far (a test counts the uses of a save this way).
u32 posix_file_step_uses(PosixFileStep step);
// Every write, move and delete of path, or of anything under it, fails until
// this is called again (0 or "" ends it), as a read-only or immutable file or
// folder refuses them whoever runs the process.
void posix_file_refuse(const char *path);
// Reads of exactly `path` fail with EBUSY until this is called again (0 or ""
// ends it), as a file that another program holds open without sharing refuses
// them on Windows; with `moves_too` a move to or from it fails the same way
// (the holder shares no delete either), otherwise moves pass.
void posix_file_hold(const char *path, b32 moves_too);
