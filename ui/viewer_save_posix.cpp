// Saving the viewer's text in the native build: a new temporary file beside
// the file, written, synced and closed with every step checked, then renamed
// over it. A file without write permission is refused as Windows refuses a
// read-only file (rename alone would replace it).
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include "ui/viewer.h"

static void viewer_reason(int error, char *out, u32 capacity) {
  if (error == EACCES || error == EPERM || error == EROFS) snprintf(out, capacity, "access denied (the file or its folder is read-only)");
  else if (error == ENOSPC) snprintf(out, capacity, "the disk is full");
  else if (error == ENOENT) snprintf(out, capacity, "the folder is gone");
  else snprintf(out, capacity, "error %d", error);
}

b32 viewer_file_is_read_only(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR);
}

b32 viewer_write_file(const char *path, const u8 *bytes, u64 size, char *reason, u32 reason_capacity) {
  struct stat st;
  if (viewer_file_is_read_only(path)) {
    viewer_reason(EACCES, reason, reason_capacity);
    return 0;
  }
  u64 n = strlen(path);
  u64 folder = n;
  while (folder > 0 && path[folder - 1] != '/') folder -= 1;
  char temp[4096];
  int fd = -1;
  static u32 counter;
  for (u32 attempt = 0; attempt < 16 && fd < 0; attempt += 1) {
    snprintf(temp, sizeof(temp), "%.*s.velto-%d-%u.tmp", (int)folder, path, (int)getpid(), ++counter);
    fd = open(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) {
    viewer_reason(errno, reason, reason_capacity);
    return 0;
  }
  int error = 0;
  for (u64 at = 0; !error && at < size;) {
    ssize_t w = write(fd, bytes + at, size - at);
    if (w <= 0) error = w < 0 ? errno : EIO;
    else at += (u64)w;
  }
  if (!error && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && !error) error = errno;
  if (!error && (stat(temp, &st) != 0 || (u64)st.st_size != size)) error = EIO;
  if (!error && rename(temp, path) != 0) error = errno;
  if (error) {
    unlink(temp);
    viewer_reason(error, reason, reason_capacity);
    return 0;
  }
  return 1;
}
