// Random identifiers and the client identifier kept between runs.
#pragma once

#include <cstddef>
#include <string>

// count characters from 0-9 and A-Z (a-z when lowerCase), drawn from the system's
// cryptographic generator, or from the C library's generator when that is unavailable.
std::u16string RandomString(size_t count, bool lowerCase);

// The stored client identifier ("ClientSN" under "Orvanta\Pallisto" in the per-user value
// store). False when there is none, or the stored value is not text.
bool ReadClientSN(std::u16string& identifier);
bool WriteClientSN(std::u16string_view identifier);
// The stored identifier, or a new random one of 16 characters that is stored for later runs.
// Never fails: when it cannot be stored, each run uses a fresh one.
std::u16string GetClientSN();
