// Resume lookups outside Windows (native tests and tools): files have no
// sharing modes, so no presence lock is ever held; a process is its own tree and
// its start comes from /proc.
#include "agents/resume.h"
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

b32 resume_file_held(String8 path) { return 0; }

u32 resume_process_tree(u32 root_pid, u32 out_ids[RESUME_TREE_MAX]) {
  if (!root_pid) return 0;
  out_ids[0] = root_pid;
  return 1;
}

u64 resume_process_created_ms(u32 pid) {
  char path[64];
  snprintf(path, sizeof(path), "/proc/%u/stat", pid);
  FILE *f = fopen(path, "r");
  if (!f) return 0;
  char line[1024];
  size_t n = fread(line, 1, sizeof(line) - 1, f);
  fclose(f);
  line[n] = 0;
  // Field 22 (start time in clock ticks after boot) counts from after the
  // command's closing parenthesis, which may itself hold blanks.
  char *p = strrchr(line, ')');
  if (!p) return 0;
  unsigned long long start_ticks = 0;
  u32 field = 2;
  for (char *q = p + 1; *q && field < 22; q += 1) {
    if (*q == ' ') {
      field += 1;
      if (field == 22) start_ticks = strtoull(q + 1, 0, 10);
    }
  }
  u64 boot = 0;
  if (FILE *s = fopen("/proc/stat", "r")) {
    char l[256];
    while (fgets(l, sizeof(l), s)) {
      if (!strncmp(l, "btime ", 6)) boot = strtoull(l + 6, 0, 10);
    }
    fclose(s);
  }
  long hz = sysconf(_SC_CLK_TCK);
  if (!boot || hz <= 0) return 0;
  return boot * 1000 + (u64)start_ticks * 1000 / (u64)hz;
}

void resume_local_date(u32 *year, u32 *month, u32 *day) {
  time_t now = time(0);
  struct tm tm;
  localtime_r(&now, &tm);
  *year = (u32)tm.tm_year + 1900;
  *month = (u32)tm.tm_mon + 1;
  *day = (u32)tm.tm_mday;
}
