// Encoding names and the code pages they stand for (365 names of 110 code pages).
//
// Stored as 155 hash buckets, each one UTF-16 string of entries: the name's length as two
// decimal digits, the code page as five, then the lower-case name. A name's bucket is the sum
// of its code units modulo 155, so a lookup scans one short string.
#pragma once

#include <cstdint>
#include <string_view>

namespace CharsetTable {
inline constexpr int kBucketCount = 155;
extern const char16_t* const kBuckets[kBucketCount];
// Code page of a lower-case name; -1 when it is not listed.
int32_t Find(std::u16string_view lowerCaseName);
}  // namespace CharsetTable
