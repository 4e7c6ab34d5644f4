// The updater's command-line grammar.
//
// The client starts the updater with its caller token somewhere on the line, and optionally
// /xml "<path of a local update configuration>". The whole line (program path included) is
// searched as one text with case-sensitive substring searches.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum UpdaterRunMode : int32_t {
  kModeNothing = 0,       // no token, or a switch without its closing quote
  kModeReleaseCheck = 1,  // ask the update-check service
  kModeLocalConfig = 2,   // run the configuration at configXml
};

struct UpdaterCommandLine {
  int32_t mode = kModeNothing;
  std::u16string configXml;  // meaningful in kModeLocalConfig only
};

UpdaterCommandLine ParseUpdaterCommandLine(std::u16string_view line, std::u16string_view token);
