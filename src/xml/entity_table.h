// The 252 character entities of HTML 4.01 and "apos", with their code points.
//
// Stored as 130 hash buckets, each one UTF-16 string of entries: the name's length as one
// decimal digit, the code point as four, then the name. A name's bucket is the sum of its
// code units modulo 130. Names are case-sensitive ("Eacute" and "eacute" differ).
#pragma once

#include <cstdint>
#include <string_view>

namespace EntityTable {
inline constexpr int kBucketCount = 130;
inline constexpr size_t kLongestName = 8;
extern const char16_t* const kBuckets[kBucketCount];
// Code point of the name; -1 when it is not listed.
int32_t Find(std::u16string_view name);
}  // namespace EntityTable
