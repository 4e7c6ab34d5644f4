// The operating system's version, as six numbers.
//
// The numbers are the ones the update-check service has always received: major, minor, build,
// platform id, service-pack major, service-pack minor. On Windows they are the system's own.
// Here they come from the kernel release (uname), which reads "<major>.<minor>.<patch>" and
// often carries a distribution revision after a hyphen ("6.1.0-18-amd64"):
//   major, minor  the first two numbers of the release;
//   build         the third number (the patch level), 0 when absent;
//   platform id   kPlatformIdLinux, so the service can tell these from Windows ids (0-3);
//   service pack  major = the first number after the hyphen (the distribution's revision of
//                 that kernel, 18 above), minor = 0; both 0 when absent.
// Safe from any thread.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform {

inline constexpr uint32_t kPlatformIdLinux = 100;

struct OsVersion {
  uint32_t major = 0;
  uint32_t minor = 0;
  uint32_t build = 0;
  uint32_t platformId = 0;
  uint32_t servicePackMajor = 0;
  uint32_t servicePackMinor = 0;
};

// False, with the reason in LastError(), when the system does not say.
bool GetOsVersion(OsVersion& version);

// The mapping above applied to a kernel release text; false when it does not start with a
// number. Exposed so that the mapping can be checked on any release text.
bool OsVersionFromKernelRelease(std::string_view release, OsVersion& version);

}  // namespace platform
