// Entry of the Windows tests with real ConPTY sessions (the terminal tests and
// the workspace test). Sessions under Wine start their shell through the console
// shim, which is this same executable behind the shim argument.
#include <gtest/gtest.h>
#include "terminal/conpty_session.h"
#include <shellapi.h>

int main(int argc, char **argv) {
  int wargc = 0;
  wchar_t **wargv = CommandLineToArgvW(GetCommandLineW(), &wargc);
  if (wargv && wargc >= 2 && lstrcmpW(wargv[1], CONPTY_SHIM_ARG) == 0) return conpty_shim_main(wargc, wargv);
  tctx_set(tctx_create());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
