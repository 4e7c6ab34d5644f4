/*
 * Reads the system's version numbers and joins all six, in a fixed order, as dotted unsigned
 * decimal numbers.
 */
#include "support/os_version.h"

#include "platform/system_info.h"
#include "support/format.h"

bool GetOSVersionString(std::u16string& text) {
  platform::OsVersion v;
  if (!platform::GetOsVersion(v)) return false;
  text = Format(u"%I32u.%I32u.%I32u.%I32u.%I32u.%I32u", v.major, v.minor, v.build, v.platformId,
                v.servicePackMajor, v.servicePackMinor);
  return true;
}
