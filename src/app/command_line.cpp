/*
 * Picks the run mode from the whole command line. Without the caller token, or with an empty
 * token, there is nothing to do. With the token but no /xml switch, the updater does a release
 * check. Otherwise the trimmed text between the switch's quote and the next quote becomes the
 * local configuration path.
 */
#include "app/command_line.h"

#include "support/text_util.h"

UpdaterCommandLine ParseUpdaterCommandLine(std::u16string_view line, std::u16string_view token) {
  UpdaterCommandLine result;
  if (token.empty() || line.find(token) == std::u16string_view::npos) return result;
  static constexpr std::u16string_view kSwitch = u"/xml \"";
  const size_t at = line.find(kSwitch);
  if (at == std::u16string_view::npos) {
    result.mode = kModeReleaseCheck;
    return result;
  }
  const size_t start = at + kSwitch.size();
  // Only the first /xml switch counts. For example, the line `app TOKEN /xml " a.xml " /xml "b"`
  // yields configXml "a.xml".
  const size_t end = line.find(u'"', start);
  // A path without its closing quote is a malformed request, not a release check.
  if (end == std::u16string_view::npos) return result;
  result.configXml = std::u16string(TrimWhiteSpace(line.substr(start, end - start)));
  result.mode = kModeLocalConfig;
  return result;
}
