// Cryptographic random numbers.
//
// Numbers come from the system's cryptographic generator and nowhere else. When it cannot
// give them (an old kernel, a generator not yet seeded at boot), the call reports failure and
// hands out nothing, so that each caller decides for itself what a weaker fallback is worth.
// Safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// Fills count bytes; false, with the reason in LastError(), when the generator cannot.
bool CryptoRandomBytes(void* buffer, size_t count);
// One 32-bit number; value is untouched on failure.
bool CryptoRandom32(uint32_t& value);

}  // namespace platform
