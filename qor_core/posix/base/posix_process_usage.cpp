// This process's memory and CPU time for native tools: resident and data pages
// from /proc/self/statm, CPU time from getrusage.
#include "qor_core/base/base_inc.h"
#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

// Fills one zeroed record from two independent sources, each with its own ok flag, so a failed
// read leaves that half at zero and the other half usable.
OsProcessUsage os_process_usage(void) {
  OsProcessUsage usage = {};
  FILE *f = fopen("/proc/self/statm", "r");
  if (f) {
    unsigned long long size = 0, resident = 0, shared = 0, text = 0, lib = 0, data = 0;
    if (fscanf(f, "%llu %llu %llu %llu %llu %llu", &size, &resident, &shared, &text, &lib, &data) == 6) {
      u64 page = (u64)sysconf(_SC_PAGESIZE);
      usage.memory_ok = 1;
      usage.working_set = resident * page;
      usage.private_commit = data * page;
    }
    fclose(f);
  }
  struct rusage r;
  if (getrusage(RUSAGE_SELF, &r) == 0) {
    usage.times_ok = 1;
    // Seconds and microseconds join into one count: 2 s and 500000 us give 2500000.
    usage.kernel_us = (u64)r.ru_stime.tv_sec * 1000000ull + (u64)r.ru_stime.tv_usec;
    usage.user_us = (u64)r.ru_utime.tv_sec * 1000000ull + (u64)r.ru_utime.tv_usec;
  }
  long n = sysconf(_SC_NPROCESSORS_ONLN);
  // A failed count (-1) becomes 1, so processors is at least 1.
  usage.processors = n > 0 ? (u32)n : 1;
  return usage;
}
