// POSIX backend: this file may hold only POSIX code.
#include "platform/error.h"

#include <cerrno>
#include <cstring>

#include "platform/text.h"

namespace platform {

uint32_t LastError() { return static_cast<uint32_t>(errno); }

void SetLastError(uint32_t code) { errno = static_cast<int>(code); }

std::u16string ErrorText(uint32_t code) {
  char buffer[256];
  // The GNU strerror_r returns a pointer that may or may not be our buffer.
  const char* text = strerror_r(static_cast<int>(code), buffer, sizeof buffer);
  return FromUtf8(text);
}

}  // namespace platform
