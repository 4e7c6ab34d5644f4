// Encoding names, code pages and conversion of document text.
//
// Code pages carry the system's numbers. Besides the legacy ones: 0 is the user's default
// ("ANSI") code page, 65001 UTF-8, 1200 UTF-16 (the document's own form), and 65005 is UTF-32
// held as 32-bit units, an internal code. -1 means unknown; callers take it as 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr int32_t kCodePageAnsi = 0;
inline constexpr int32_t kCodePageUtf16 = 1200;
inline constexpr int32_t kCodePageUtf8 = 65001;
inline constexpr int32_t kCodePageUtf32Units = 65005;

// One conversion request. count is in source units: bytes for byte encodings, 16-bit units
// for UTF-16, 32-bit units for the internal UTF-32 code. capacity is the room in the output in
// target units; 0 asks only for the length. After Convert it holds the result.
struct EncodingConverter {
  std::u16string target;
  std::u16string source;
  const void* data = nullptr;
  int64_t count = 0;
  int64_t capacity = 0;
  bool lossFlag = false;  // a character had no equivalent (writing to a byte encoding only)
};

// 0 for an empty name; 65005 for a name that begins with "UTF-32" in capitals; otherwise the
// charset table's code page for the name ignoring ASCII case, or -1.
int32_t CodePageFromName(std::u16string_view name);

// Converts (or with a null output only counts) the source into the target encoding; a given
// targetName replaces the converter's target. Returns the number of target units, 0 when the
// pair cannot be converted. Conversion into byte encodings is not provided: nothing here
// writes documents.
int64_t Convert(EncodingConverter& converter, void* output, const char16_t* targetName);

// Encoding named by an XML declaration at offset 0 or by an HTML meta element before the end
// of the head; empty when there is none.
std::u16string DetectDeclaredEncoding(const char16_t* text);

// The lenient check: every byte of 0x80 and above starts a sequence whose continuation bytes
// (one to three, by the lead byte) have their top bit set. Stops at count or a zero byte.
bool IsValidUtf8(const uint8_t* bytes, size_t count);

// Decodes UTF-8 with the same sequence rules; what cannot be decoded becomes '?'. out may
// share memory with in as long as it starts at least `count` bytes before in: every sequence
// is read before its units are written, and no sequence yields more units than bytes. With a
// null out only counts.
size_t DecodeUtf8(const uint8_t* in, size_t count, char16_t* out);
