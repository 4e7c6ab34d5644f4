// POSIX backend: this file may hold only POSIX code.
#include "platform/system_info.h"

#include <sys/utsname.h>

#include <cerrno>

namespace platform {

namespace {

// Reads the digits at pos (saturating at the 32-bit limit); false when there are none.
bool ReadNumber(std::string_view text, size_t& pos, uint32_t& number) {
  const size_t start = pos;
  uint64_t value = 0;
  while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
    value = value * 10 + static_cast<uint64_t>(text[pos] - '0');
    if (value > 0xFFFFFFFFu) value = 0xFFFFFFFFu;
    ++pos;
  }
  number = static_cast<uint32_t>(value);
  return pos > start;
}

}  // namespace

bool OsVersionFromKernelRelease(std::string_view release, OsVersion& version) {
  OsVersion found;
  found.platformId = kPlatformIdLinux;
  size_t pos = 0;
  if (!ReadNumber(release, pos, found.major)) return false;
  uint32_t* const rest[] = {&found.minor, &found.build};
  for (uint32_t* field : rest) {
    if (pos >= release.size() || release[pos] != '.') break;
    ++pos;
    if (!ReadNumber(release, pos, *field)) break;
  }
  // The distribution revision, if the release has one right after its numbers.
  while (pos < release.size() && release[pos] != '-') {
    if (release[pos] != '.' && (release[pos] < '0' || release[pos] > '9')) break;
    ++pos;
  }
  if (pos < release.size() && release[pos] == '-') {
    ++pos;
    ReadNumber(release, pos, found.servicePackMajor);
  }
  version = found;
  return true;
}

bool GetOsVersion(OsVersion& version) {
  utsname names{};
  if (uname(&names) != 0) return false;
  if (!OsVersionFromKernelRelease(names.release, version)) {
    errno = EINVAL;
    return false;
  }
  return true;
}

}  // namespace platform
