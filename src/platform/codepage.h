// Code-page conversion: bytes in a numbered legacy encoding to UTF-16.
//
// Code pages carry the system's numbers (936 simplified Chinese, 1252 Western, 65001 UTF-8...);
// 0 is the user's default ("ANSI") code page, which here is the codeset of the environment's
// locale. What callers rely on:
//  - A code page this system cannot convert is reported as -1, before anything is written.
//  - Conversion never fails on bad input: a byte sequence that is not valid in the code page
//    becomes U+FFFD, and the conversion goes on with the next byte.
//  - Nothing is written beyond `capacity` units; the result counts the units written, or with a
//    null output the units the whole conversion needs.
//  - Safe to call from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Whether the code page can be converted here.
bool IsCodePageSupported(uint32_t codePage);

// Converts bytes in codePage to UTF-16 into out (room for capacity units), or with a null out
// only counts. Returns the number of units, or -1 for an unsupported code page.
int64_t MultiByteToWide(uint32_t codePage, std::string_view bytes, char16_t* out,
                        size_t capacity);

}  // namespace platform
