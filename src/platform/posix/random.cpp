// POSIX backend: this file may hold only POSIX code.
#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>

namespace platform {

bool CryptoRandomBytes(void* buffer, size_t count) {
  auto* out = static_cast<unsigned char*>(buffer);
  while (count > 0) {
    // GRND_NONBLOCK: an unseeded generator is a failure to report, not a reason to hang.
    const ssize_t n = getrandom(out, count, GRND_NONBLOCK);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool CryptoRandom32(uint32_t& value) {
  uint32_t number = 0;
  if (!CryptoRandomBytes(&number, sizeof number)) return false;
  value = number;
  return true;
}

}  // namespace platform
