// Test entry: gives the main thread its ThreadContext (scratch arenas) before any test runs.
#include <gtest/gtest.h>
#include <stdio.h>
#include "qor_core/base/base_inc.h"
#if defined(_WIN32)
#include <windows.h>
#endif

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  testing::InitGoogleTest(&argc, argv);
  int result = RUN_ALL_TESTS();
#if defined(_WIN32)
  // The verdict is in once the tests have run. Under a loaded Wine the unloading
  // of DirectWrite and COM after them crashed a passing font test once at exit;
  // the process ends here with the tests' own result instead.
  fflush(stdout);
  fflush(stderr);
  TerminateProcess(GetCurrentProcess(), (UINT)result);
#endif
  return result;
}
