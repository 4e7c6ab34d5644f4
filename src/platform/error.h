// The system's error codes.
//
// Failing platform calls leave a numeric error code for the calling thread, the way the
// system's own "last error" works: read it with LastError() right after the call that failed.
// Codes are the system's own numbers (errno values here); ErrorText turns one into a sentence
// for the log.
#pragma once

#include <cstdint>
#include <string>

namespace platform {

// The general failure code, used where there is no more precise one.
inline constexpr uint32_t kErrorGeneralFailure = 0x80004005u;

uint32_t LastError();
void SetLastError(uint32_t code);
std::u16string ErrorText(uint32_t code);

}  // namespace platform
