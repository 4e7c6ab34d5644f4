#include "app/self_copies.h"

#include <string>

#include "platform/fs.h"
#include "support/system_helpers.h"
#include "support/text_util.h"

namespace {

constexpr std::u16string_view kBaseName = u"Velorin";

std::u16string OwnName() { return std::u16string(kBaseName) + platform::kExecutableSuffix; }

// The running executable's path when it runs under another name than its own; empty otherwise.
std::u16string RunningCopyPath() {
  std::u16string path;
  if (!GetModulePath(path)) return {};
  if (EqualsNoCase(FileNamePart(path), OwnName())) return {};
  return path;
}

// The five characters after the last underscore, then the suffix (exact case). On a system
// without a suffix the five characters must end the name.
bool IsCopyPath(std::u16string_view path) {
  const size_t underscore = path.rfind(u'_');
  if (underscore == std::u16string_view::npos) return false;
  const std::u16string_view suffix = platform::kExecutableSuffix;
  const size_t at = suffix.empty() ? (path.size() == underscore + 6 ? underscore + 6
                                                                     : std::u16string_view::npos)
                                   : path.find(suffix, underscore);
  if (at != underscore + 6) return false;
  for (size_t i = underscore + 1; i < at; ++i) {
    const char16_t c = path[i];
    if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))) return false;
  }
  return true;
}

}  // namespace

void HideRunningCopy() {
  const std::u16string path = RunningCopyPath();
  if (!path.empty()) platform::SetHiddenAttribute(path);
}

void ScheduleRunningCopyDeletion() {
  const std::u16string path = RunningCopyPath();
  if (!path.empty()) platform::DeleteAtRestart(path);
}

void DeleteStaleCopies() {
  std::u16string folder, self;
  if (!GetModuleDirectory(folder) || !GetModulePath(self)) return;
  const std::u16string pattern = std::u16string(kBaseName) + u"_*" + platform::kExecutableSuffix;
  for (const platform::FoundEntry& entry : platform::FindFiles(folder, pattern)) {
    if (entry.isDirectory || entry.name == u"." || entry.name == u"..") continue;
    const std::u16string path = JoinPath(folder, entry.name);
    if (EqualsNoCase(path, self)) continue;
    if (!IsCopyPath(path)) continue;
    platform::DeleteFile(path);
  }
}
