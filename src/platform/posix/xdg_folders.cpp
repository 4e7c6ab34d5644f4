// POSIX backend: this file may hold only POSIX code.
#include "platform/posix/xdg_folders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::posix {

// A non-empty HOME wins. Otherwise the account entry of the real user id is used, read into a
// 4096-byte buffer; the result is empty when the lookup fails or finds no entry.
std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0') return home;
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    return found->pw_dir;
  }
  return {};
}

// With home /home/u and fallback ".config", an unset or relative variable gives "/home/u/.config",
// while "/data/cfg" is returned as is.
std::string XdgBaseFolder(const char* variable, const char* fallbackBelowHome) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const std::string home = HomeFolder();
  if (home.empty()) return {};
  return home + "/" + fallbackBelowHome;
}

}  // namespace platform::posix
