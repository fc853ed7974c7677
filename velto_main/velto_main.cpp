// The program's main function. For now it brings up the run log, records the
// start-up and returns; the window and the frame loop build on this.
#include "qor_core/base/base_inc.h"

void app_main(CommandLine *cmdline) {
  log_setup(cmdline);
  log_printf("[Velto] started (%d arguments)\n", (int)cmdline->argc);
  log_shutdown();
}
