// A private X server for one test binary, and a way to run the X tools (xdotool, import)
// against it.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace testutil {

// Starts Xvfb on a display number of its own choosing before the first test and points
// DISPLAY at it; stops it after the last test. Register it with
// ::testing::AddGlobalTestEnvironment.
class XvfbEnvironment : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

 private:
  int pid_ = -1;
};

// Runs a command through the shell and returns its standard output without trailing line
// ends. Only for commands the tests build themselves.
std::string Shell(const std::string& command);

}  // namespace testutil
