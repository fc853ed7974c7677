// Test entry: gives the main thread its ThreadContext (scratch arenas) before any test runs.
#include <gtest/gtest.h>
#include "qor_core/base/base_inc.h"

int main(int argc, char **argv) {
  tctx_set(tctx_create());
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
