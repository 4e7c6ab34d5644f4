/*
 * Wraps platform queries for the updater's own path, path existence, folder creation and special
 * folders, and turns empty platform answers into false.
 */
#include "support/system_helpers.h"

#include "platform/fs.h"
#include "support/text_util.h"

bool GetModulePath(std::u16string& path) {
  std::u16string found = platform::ExecutablePath();
  if (found.empty()) return false;
  path = std::move(found);
  return true;
}

bool GetModuleDirectory(std::u16string& folder) {
  std::u16string path;
  if (!GetModulePath(path)) return false;
  const size_t slash = FindLastPathSeparator(path);
  // A path with no separator yields an empty folder, and the call still succeeds.
  folder = slash == std::u16string::npos ? std::u16string() : path.substr(0, slash);
  return true;
}

bool FileExists(std::u16string_view path) { return platform::FileExists(path); }

bool CreateDirectories(std::u16string_view path) {
  if (path.empty()) return false;
  // An empty path fails, and a folder that already exists needs no work.
  if (FileExists(path)) return true;
  size_t p = path.find_first_of(u"\\/");
  // A bare name with no separator is not created here and fails.
  if (p == std::u16string_view::npos) return false;
  bool checking = true;
  // For C:\a\b the candidates are C:\a and then C:\a\b; C:, which comes before the first
  // separator, is never tried. A doubled separator gives a candidate of length p+1, which the test
  // below skips.
  while (p != std::u16string_view::npos) {
    const size_t q = path.find_first_of(u"\\/", p + 1);
    const std::u16string_view candidate = path.substr(0, q);
    // The candidate ends at q, so a root prefix ("" before a leading '/') is never created.
    if (candidate.size() > p + 1 || q == std::u16string_view::npos) {
      // Testing stops at the first missing level, and every level after it is created directly.
      if (!(checking && FileExists(candidate))) {
        checking = false;
        if (!platform::CreateDirectory(candidate)) return false;
      }
    }
    p = q;
  }
  return true;
}

bool GetFolderPath(std::u16string& folder, int32_t kind) {
  std::u16string found;
  switch (kind) {
    case 1:
      if (!GetModuleDirectory(found)) return false;
      break;
    case 2:
      found = platform::SpecialFolderPath(platform::SpecialFolder::Windows);
      break;
    case 3:
      found = platform::SpecialFolderPath(platform::SpecialFolder::System);
      break;
    case 4:
      found = platform::TempFolder();
      break;
    case 5:
      found = platform::SpecialFolderPath(platform::SpecialFolder::Desktop);
      break;
    case 6:
      // The platform gives the whole quick-launch folder: where it lives below the shared
      // application data is the platform's own affair.
      found = platform::SpecialFolderPath(platform::SpecialFolder::QuickLaunch);
      break;
    default:
      return false;
  }
  if (found.empty()) return false;
  if (found.size() > 1 && (found.back() == u'\\' || found.back() == u'/')) found.pop_back();
  folder = std::move(found);
  return true;
}
