// The tests of this binary re-run the binary itself as the processes they stop and start.
#include <gtest/gtest.h>

#include "operations/child_process.h"

int main(int argc, char** argv) {
  if (const int code = childproc::RunChildRole(argc, argv); code >= 0) return code;
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
